// type::Manager: owns the types of one program and hands out the unique node of each.

#ifndef SRC_KEST_LANG_CORE_TYPE_MANAGER_H_
#define SRC_KEST_LANG_CORE_TYPE_MANAGER_H_

#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/type/array_count.h"
#include "kest/lang/core/type/node.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/type.h"
#include "kest/lang/core/type/unique_node.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/memory/block_allocator.h"
#include "kest/utils/memory/unique_allocator.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::core::type {

class AbstractFloat;
class AbstractInt;
class Array;
class Atomic;
class Bool;
class F16;
class F32;
class I32;
class Matrix;
class Pointer;
class U32;
class Vector;
class Void;

/// Owns every type of one program and hands out the unique node of each type, so that types
/// compare by pointer. Used by one thread at a time.
class Manager {
  public:
    /// One member of a structure made by `GetStruct`.
    struct StructMemberDescriptor {
        Symbol name;
        const type::Type* type = nullptr;
        StructMemberAttributes attributes = {};
    };

    Manager();
    Manager(Manager&& other);
    Manager& operator=(Manager&& other);
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;
    ~Manager();

    /// A manager that finds the types of `inner` and creates only new ones in itself. `inner`
    /// must outlive it and must not change meanwhile.
    static Manager Wrap(const Manager& inner);

    /// The unique T made from `args`: a type or an array count, interned; a structure member, new
    /// on every call.
    template <typename T, typename... ARGS>
    auto* Get(ARGS&&... args) {
        if constexpr (std::is_base_of_v<UniqueNode, T>) {
            return unique_nodes_.template GetUnrecorded<T>(nodes_, std::forward<ARGS>(args)...);
        } else if constexpr (kSkipsDestructor<T>) {
            static_assert(std::is_base_of_v<Node, T>, "a manager holds only type nodes");
            return nodes_.template CreateUnrecorded<T>(std::forward<ARGS>(args)...);
        } else {
            static_assert(std::is_base_of_v<Node, T>, "a manager holds only type nodes");
            return nodes_.template Create<T>(std::forward<ARGS>(args)...);
        }
    }

    /// The existing type equal to a T made from `args`, or null; creates nothing.
    template <typename T, typename... ARGS>
    const T* Find(ARGS&&... args) const {
        static_assert(std::is_base_of_v<type::Type, T>, "Find looks up types");
        return unique_nodes_.template Find<T>(std::forward<ARGS>(args)...);
    }

    /// The arena of the manager's nodes, destroyed with it, the nodes in creation order. The
    /// owner of a manager keeps there what lives as long as the types and refers to them (the
    /// constant values of a program), so that a small program fills one arena's blocks instead
    /// of starting one arena for each kind of node. Nothing visits the arena's objects: those
    /// whose destructor does nothing are not recorded (see BlockAllocator::CreateUnrecorded), and
    /// the arena records only those it must destroy.
    BlockAllocator<CastableBase>& Arena() { return nodes_; }

    const Void* GetVoid() { return scalars_.void_type ? scalars_.void_type : MakeVoid(); }
    const Bool* GetBool() { return scalars_.bool_type ? scalars_.bool_type : MakeBool(); }
    const I32* GetI32() { return scalars_.i32 ? scalars_.i32 : MakeI32(); }
    const U32* GetU32() { return scalars_.u32 ? scalars_.u32 : MakeU32(); }
    const F32* GetF32() { return scalars_.f32 ? scalars_.f32 : MakeF32(); }
    const F16* GetF16() { return scalars_.f16 ? scalars_.f16 : MakeF16(); }
    const AbstractFloat* GetAFloat() {
        return scalars_.abstract_float ? scalars_.abstract_float : MakeAFloat();
    }
    const AbstractInt* GetAInt() {
        return scalars_.abstract_int ? scalars_.abstract_int : MakeAInt();
    }

    const Atomic* GetAtomic(const type::Type* element);

    const Vector* GetVec(const type::Type* element, uint32_t width);
    const Vector* GetPackedVec(const type::Type* element, uint32_t width);
    const Vector* GetVec2(const type::Type* element) { return GetVec(element, 2); }
    const Vector* GetVec3(const type::Type* element) { return GetVec(element, 3); }
    const Vector* GetVec4(const type::Type* element) { return GetVec(element, 4); }

    const Matrix* GetMat(const Vector* column_type, uint32_t columns);
    const Matrix* GetMat(const type::Type* element, uint32_t columns, uint32_t rows);
    const Matrix* GetMat2x2(const type::Type* element) { return GetMat(element, 2, 2); }
    const Matrix* GetMat2x3(const type::Type* element) { return GetMat(element, 2, 3); }
    const Matrix* GetMat2x4(const type::Type* element) { return GetMat(element, 2, 4); }
    const Matrix* GetMat3x2(const type::Type* element) { return GetMat(element, 3, 2); }
    const Matrix* GetMat3x3(const type::Type* element) { return GetMat(element, 3, 3); }
    const Matrix* GetMat3x4(const type::Type* element) { return GetMat(element, 3, 4); }
    const Matrix* GetMat4x2(const type::Type* element) { return GetMat(element, 4, 2); }
    const Matrix* GetMat4x3(const type::Type* element) { return GetMat(element, 4, 3); }
    const Matrix* GetMat4x4(const type::Type* element) { return GetMat(element, 4, 4); }

    /// An array of `count` elements. A `stride` of 0 means the element's natural stride.
    const Array* array(const type::Type* element, uint32_t count, uint32_t stride = 0);

    /// A runtime-sized array, sized as one element. A `stride` of 0 means the natural stride.
    const Array* GetRuntimeArray(const type::Type* element, uint32_t stride = 0);

    const Pointer* GetPtr(core::AddressSpace address_space,
                          const type::Type* store_type,
                          core::Access access);

    /// The structure named `name`, laid out from `members` when it does not exist yet.
    const Struct* GetStruct(Symbol name, VectorRef<StructMemberDescriptor> members);
    const Struct* GetStruct(Symbol name, std::initializer_list<StructMemberDescriptor> members);

  private:
    /// The types without arguments, kept at hand by their getters once looked up; null until
    /// then.
    struct Scalars {
        const Void* void_type = nullptr;
        const Bool* bool_type = nullptr;
        const I32* i32 = nullptr;
        const U32* u32 = nullptr;
        const F32* f32 = nullptr;
        const F16* f16 = nullptr;
        const AbstractFloat* abstract_float = nullptr;
        const AbstractInt* abstract_int = nullptr;
    };

    [[gnu::noinline]] const Void* MakeVoid();
    [[gnu::noinline]] const Bool* MakeBool();
    [[gnu::noinline]] const I32* MakeI32();
    [[gnu::noinline]] const U32* MakeU32();
    [[gnu::noinline]] const F32* MakeF32();
    [[gnu::noinline]] const F16* MakeF16();
    [[gnu::noinline]] const AbstractFloat* MakeAFloat();
    [[gnu::noinline]] const AbstractInt* MakeAInt();

    // Types and array counts share one table; every class's Equals tells its own nodes apart.
    // Every constant count carries the same unique hash, so the table refines it with the value;
    // otherwise all counts would share one bucket and each new size would compare against every
    // size made before. So it refines an array's with its element, which the array's own hash
    // leaves out: the arrays of a nest of arrays of 1 all have one size, one alignment and one
    // stride, and each level of it would compare against every level made before. The table
    // hashes a key as built, so only a count's or an array's key takes those paths; a stored node
    // is hashed again by its class.
    struct UniqueNodeHasher {
        uint64_t operator()(const UniqueNode& node) const { return node.unique_hash; }
        uint64_t operator()(const ConstantArrayCount& count) const;
        uint64_t operator()(const Array& array) const;
        uint64_t Stored(const UniqueNode& node) const;
    };
    // Equals is reflexive, so it also covers a node compared with itself.
    struct UniqueNodeEquals {
        bool operator()(const UniqueNode& a, const UniqueNode& b) const { return a.Equals(b); }
    };

    /// Every node: types, array counts, structure members (and what the owner adds). Nodes of the
    /// classes that promise a destructor that does nothing are not recorded.
    BlockAllocator<CastableBase> nodes_;
    UniqueTable<UniqueNode, UniqueNodeHasher, UniqueNodeEquals> unique_nodes_;
    Scalars scalars_;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_MANAGER_H_
