// The table of the opcodes both SPIR-V writer roads pick for conversions and products.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_CONVERSIONS_AND_PRODUCTS_H_
#define SRC_KEST_LANG_SPIRV_WRITER_CONVERSIONS_AND_PRODUCTS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "kest/lang/spirv/builtin_fn.h"
#include "kest/lang/spirv/writer/spirv_enums.h"

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::spirv::writer {

/// The class of a conversion's value or result, as conversions_and_products.def names it.
enum class ConversionClass : uint8_t { kFloat, kSigned, kUnsigned, kBool };
/// The last class's value plus one.
inline constexpr size_t kConversionClassCount = static_cast<size_t>(ConversionClass::kBool) + 1;

/// The class of `type`, a scalar or a vector of one; nullopt for a type of no class.
std::optional<ConversionClass> ConversionClassOf(const core::type::Type* type);

/// One line of conversions_and_products.def. An opcode is 0 where the road writes none.
struct ConversionRow {
    ConversionClass from;
    ConversionClass to;
    const char* syntax_tree_name;
    uint32_t syntax_tree;
    const char* ir_name;
    uint32_t ir;
};

namespace conversions_detail {
/// The opcode of a road that has none, for the lines' None.
inline constexpr uint32_t OpNone = 0;
}  // namespace conversions_detail

inline constexpr auto kConversionRows = [] {
    using conversions_detail::OpNone;
    return std::array{
#define KEST_SPIRV_CONVERSION(from_class, to_class, syntax_tree_op, ir_op) \
    ConversionRow{.from = ConversionClass::k##from_class,                  \
                  .to = ConversionClass::k##to_class,                      \
                  .syntax_tree_name = #syntax_tree_op,                     \
                  .syntax_tree = Op##syntax_tree_op,                       \
                  .ir_name = #ir_op,                                       \
                  .ir = Op##ir_op},
#define KEST_SPIRV_PRODUCT(lhs, rhs, opcode, order)
#include "kest/lang/spirv/writer/conversions_and_products.def"
#undef KEST_SPIRV_CONVERSION
#undef KEST_SPIRV_PRODUCT
    };
}();

/// Whether the lines are the pairs of classes in order, so that a pair indexes its line.
constexpr bool ConversionRowsAreInOrder() {
    if (std::size(kConversionRows) != kConversionClassCount * kConversionClassCount) {
        return false;
    }
    for (size_t i = 0; i < std::size(kConversionRows); i++) {
        if (static_cast<size_t>(kConversionRows[i].from) != i / kConversionClassCount ||
            static_cast<size_t>(kConversionRows[i].to) != i % kConversionClassCount) {
            return false;
        }
    }
    return true;
}

/// The line of a conversion from class `from` to class `to`.
constexpr const ConversionRow& ConversionRowOf(ConversionClass from, ConversionClass to) {
    static_assert(ConversionRowsAreInOrder(),
                  "conversions_and_products.def has one line per pair of classes, in order");
    return kConversionRows[static_cast<size_t>(from) * kConversionClassCount +
                           static_cast<size_t>(to)];
}

/// The shape of a product's float operand, as conversions_and_products.def names it.
enum class OperandShape : uint8_t { kScalar, kVector, kMatrix };

/// Whether SPIR-V takes a product's operands as WGSL writes them or the other way round.
enum class ProductOrder : uint8_t { kInOrder, kSwapped };

/// One product line of conversions_and_products.def.
struct ProductRow {
    OperandShape lhs;
    OperandShape rhs;
    const char* name;
    uint32_t opcode;
    /// The IR road's SPIR-V builtin function for the product.
    spirv::BuiltinFn builtin;
    ProductOrder order;
};

inline constexpr ProductRow kProductRows[] = {
#define KEST_SPIRV_CONVERSION(from, to, syntax_tree, ir)
#define KEST_SPIRV_PRODUCT(lhs_shape, rhs_shape, product, product_order) \
    ProductRow{.lhs = OperandShape::k##lhs_shape,                        \
               .rhs = OperandShape::k##rhs_shape,                        \
               .name = #product,                                         \
               .opcode = Op##product,                                    \
               .builtin = spirv::BuiltinFn::k##product,                  \
               .order = ProductOrder::k##product_order},
#include "kest/lang/spirv/writer/conversions_and_products.def"
#undef KEST_SPIRV_CONVERSION
#undef KEST_SPIRV_PRODUCT
};

/// The line of the product of a `lhs` and a `rhs` float operand; nullptr for a component-wise
/// product (two scalars, two vectors).
constexpr const ProductRow* ProductRowOf(OperandShape lhs, OperandShape rhs) {
    for (const ProductRow& row : kProductRows) {
        if (row.lhs == lhs && row.rhs == rhs) {
            return &row;
        }
    }
    return nullptr;
}

/// The first line whose product the IR road names with `builtin` (the in-order and swapped lines
/// of one product share it); nullptr for any other builtin.
constexpr const ProductRow* ProductRowOf(spirv::BuiltinFn builtin) {
    for (const ProductRow& row : kProductRows) {
        if (row.builtin == builtin) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_CONVERSIONS_AND_PRODUCTS_H_
