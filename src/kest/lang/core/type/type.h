// type::Type: the base of every type, its flags, element queries and conversion ranks.

#ifndef SRC_KEST_LANG_CORE_TYPE_TYPE_H_
#define SRC_KEST_LANG_CORE_TYPE_TYPE_H_

#include <cstdint>
#include <string>

#include "kest/lang/core/type/clone_context.h"
#include "kest/lang/core/type/unique_node.h"
#include "kest/utils/containers/enum_set.h"
#include "kest/utils/containers/vector.h"

namespace kest::core::type {

/// Properties of a type; the enumerators are bit positions of a `Flags` mask. A type keeps them
/// in four bytes (Type::BitsOf names each one).
enum Flag {
    /// Values of the type can be constructed.
    kConstructible,
    /// The size is known when the shader is created.
    kCreationFixedFootprint,
    /// The size is known when the pipeline is created.
    kFixedFootprint,
};

using Flags = EnumSet<Flag>;

class Type;

/// The element type and element count of a composite type, or the fallbacks given to `Elements`.
struct ElementTypeAndCount {
    const Type* type = nullptr;
    uint32_t count = 0;
};

/// The conversion rank of two types between which no implicit conversion exists.
inline constexpr uint32_t kNoConversion = 0xffffffffu;

/// Base of every type. Types are immutable and unique per manager, so pointers compare them.
class Type : public Castable<Type, UniqueNode> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Type);

    ~Type() override;

    /// The type written as in WGSL source; the text diagnostics show.
    virtual std::string FriendlyName() const = 0;

    /// Byte size; 0 for types without a memory representation.
    virtual uint32_t Size() const;

    /// Byte alignment; 0 for types without a memory representation.
    virtual uint32_t Align() const;

    /// The equal type in the destination manager of `ctx`.
    virtual const Type* Clone(CloneContext& ctx) const = 0;

    /// The element type and count of a composite; the arguments for anything else.
    virtual ElementTypeAndCount Elements(const Type* type_if_invalid = nullptr,
                                         uint32_t count_if_invalid = 0) const;

    /// The type of element `index`, or null when there is no such element.
    virtual const Type* Element(uint32_t index) const;

    /// The innermost element type: the type itself when it has no elements.
    const Type* DeepestElement() const;

    Flags TypeFlags() const { return Flags::FromMask(own_bits_ & kFlagMask); }
    bool IsConstructible() const { return Has(kConstructible); }
    bool HasCreationFixedFootprint() const { return Has(kCreationFixedFootprint); }
    bool HasFixedFootprint() const { return Has(kFixedFootprint); }

    /// Steps through pointers to the first type that is not one.
    const Type* UnwrapPtr() const;

    /// The store type of a reference (one level only), or this type.
    const Type* UnwrapRef() const;

    bool IsFloatScalar() const;
    bool IsFloatMatrix() const;
    bool IsSquareFloatMatrix() const;
    bool IsFloatVector() const;
    bool IsFloatScalarOrVector() const;
    bool IsFloatScalarOrVectorOrMatrix() const;
    bool IsIntegerScalar() const;
    bool IsSignedIntegerScalar() const;
    bool IsUnsignedIntegerScalar() const;
    bool IsSignedIntegerVector() const;
    bool IsUnsignedIntegerVector() const;
    bool IsUnsignedIntegerScalarOrVector() const;
    bool IsSignedIntegerScalarOrVector() const;
    bool IsIntegerScalarOrVector() const;
    bool IsAbstractIntegerVector() const;
    bool IsAbstractFloatVector() const;
    bool IsAbstractIntegerScalarOrVector() const;
    bool IsAbstractFloatScalarOrVector() const;
    bool IsBoolVector() const;
    bool IsBoolScalarOrVector() const;
    bool IsNumericVector() const;
    bool IsScalarVector() const;
    bool IsNumericScalarOrVector() const;
    bool IsHandle() const;

    /// True when an abstract numeric appears anywhere in the type.
    bool HoldsAbstract() const;

    /// The cost of converting a value of type `from` to type `to`, or `kNoConversion`.
    static uint32_t ConversionRank(const Type* from, const Type* to);

    /// The type that every type of `types` converts to, or null when there is none.
    static const Type* Common(VectorRef<const Type*> types);

  protected:
    /// A class may keep small values of its own (enumerants) beside the flags, in four bytes that
    /// cost no room: `class_bits`, below 2^24, which ClassBits() gives back.
    Type(uint64_t hash, Flags flags, uint32_t class_bits = 0);

    /// The `class_bits` the class gave its constructor; 0 when it gave none.
    uint32_t ClassBits() const { return own_bits_ >> kClassBitsShift; }

  private:
    // The flags are the low byte of UniqueNode's own four bytes, the class's bits the rest.
    static constexpr uint32_t kClassBitsShift = 8;
    static constexpr uint32_t kFlagMask = (1u << kClassBitsShift) - 1;
    static_assert(kFixedFootprint < kClassBitsShift, "the flags fit their byte");
    bool Has(Flag flag) const { return (own_bits_ >> flag) & 1u; }
    static uint32_t BitsOf(Flags flags) {
        return uint32_t{flags.Contains(kConstructible)} << kConstructible |
               uint32_t{flags.Contains(kCreationFixedFootprint)} << kCreationFixedFootprint |
               uint32_t{flags.Contains(kFixedFootprint)} << kFixedFootprint;
    }
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_TYPE_H_
