// ArrayCount and its constant and runtime forms: the interned element count of an array.

#ifndef SRC_KEST_LANG_CORE_TYPE_ARRAY_COUNT_H_
#define SRC_KEST_LANG_CORE_TYPE_ARRAY_COUNT_H_

#include <cstdint>
#include <string>

#include "kest/lang/core/type/clone_context.h"
#include "kest/lang/core/type/unique_node.h"

namespace kest::core::type {

/// The element count of an array: a constant, the runtime count, or an override expression.
/// Counts are interned, so arrays compare their counts by pointer.
class ArrayCount : public Castable<ArrayCount, UniqueNode> {
  public:
    KEST_CLASS_RECORD(kest::core::type::ArrayCount);

    ~ArrayCount() override;

    /// The count as written in an array's name; empty for the runtime count.
    virtual std::string FriendlyName() const = 0;

    /// The equal count in the destination manager of `ctx`.
    virtual const ArrayCount* Clone(CloneContext& ctx) const = 0;

  protected:
    explicit ArrayCount(uint64_t hash);
};

/// A count known when the shader is created. Every constant count has the same hash, so only
/// `Equals` tells two of them apart.
class ConstantArrayCount final : public Castable<ConstantArrayCount, ArrayCount> {
  public:
    KEST_CLASS_RECORD(kest::core::type::ConstantArrayCount);
    using SkipsDestructor = ConstantArrayCount;

    explicit ConstantArrayCount(uint32_t value);
    ~ConstantArrayCount() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const ConstantArrayCount* Clone(CloneContext& ctx) const override;

    const uint32_t value;
};

/// The count of a runtime-sized array.
class RuntimeArrayCount final : public Castable<RuntimeArrayCount, ArrayCount> {
  public:
    KEST_CLASS_RECORD(kest::core::type::RuntimeArrayCount);
    using SkipsDestructor = RuntimeArrayCount;

    RuntimeArrayCount();
    ~RuntimeArrayCount() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const RuntimeArrayCount* Clone(CloneContext& ctx) const override;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_ARRAY_COUNT_H_
