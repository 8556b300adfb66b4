// constant::Manager: makes, interns and owns the constant values of one program or module.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_MANAGER_H_
#define SRC_KEST_LANG_CORE_CONSTANT_MANAGER_H_

#include <cstdint>
#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/number.h"
#include "kest/lang/core/type/manager.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/memory/unique_allocator.h"

namespace kest::core::constant {

class Composite;
class Splat;
template <typename T>
class Scalar;

/// Makes and owns the constant values of one program or IR module, together with its types.
/// Every value is interned, so asking twice for one value gives one object.
class Manager {
  public:
    Manager();
    Manager(Manager&& other);
    Manager& operator=(Manager&& other);
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    ~Manager();

    /// A manager that finds the values and types of `inner` and creates only new ones in itself.
    /// `inner` must outlive it and must not change meanwhile.
    static Manager Wrap(const Manager& inner);

    /// The unique value of class T made from `args`.
    template <typename T, typename... ARGS>
    const T* Get(ARGS&&... args) {
        return values_.template GetUnrecorded<T>(types.Arena(), std::forward<ARGS>(args)...);
    }

    const Scalar<i32>* Get(i32 value);
    const Scalar<u32>* Get(u32 value);
    const Scalar<f32>* Get(f32 value);
    const Scalar<f16>* Get(f16 value);
    const Scalar<AInt>* Get(AInt value);
    const Scalar<AFloat>* Get(AFloat value);
    const Scalar<bool>* Get(bool value);

    /// The value of `type` with `elements`: a splat when all elements are one object, else a
    /// composite. Null for no elements or a null element.
    const Value* Composite(const core::type::Type* type, VectorRef<const Value*> elements);

    const constant::Splat* Splat(const core::type::Type* type,
                                 const Value* element,
                                 uint64_t count);

    /// The zero value of `type`, or null when the type has none (runtime-sized arrays, pointers,
    /// handles, ...).
    const Value* Zero(const core::type::Type* type);

    /// The program's types; owned. The values live in its arena, and go with the types.
    core::type::Manager types;

  private:
    struct ValueHasher {
        uint64_t operator()(const Value& value) const { return value.Hash(); }
    };
    // The table only compares values whose hashes are equal.
    struct ValueEquals {
        bool operator()(const Value& a, const Value& b) const { return a.EqualWithSameHash(&b); }
    };

    UniqueTable<Value, ValueHasher, ValueEquals> values_;
    // The zero value of each structure asked for: structures may share member types, and without
    // the answers their zero values would be built once per path to each member.
    Hashmap<const core::type::Struct*, const Value*, 0> struct_zeros_;
    // And of each array of a constant count: a module may ask again and again for the zero of a
    // deep nest of arrays, which would otherwise be looked up again at every level.
    Hashmap<const core::type::Array*, const Value*, 0> array_zeros_;
};

}  // namespace kest::core::constant

#endif  // SRC_KEST_LANG_CORE_CONSTANT_MANAGER_H_
