// The GLSL.std.450 instruction numbers and the table between them and the WGSL builtins.

#ifndef SRC_KEST_LANG_SPIRV_GLSL_STD450_H_
#define SRC_KEST_LANG_SPIRV_GLSL_STD450_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace kest::spirv {

// Plain numbers, as they end up as an operand word of OpExtInst. The list is data: see
// glsl_std450.def.
#define KEST_GLSL_STD450(name, number, builtin, read, syntax_tree, ir) \
    inline constexpr uint32_t GLSLstd450##name = number;
#include "kest/lang/spirv/glsl_std450.def"
#undef KEST_GLSL_STD450

/// How the SPIR-V reader takes an instruction.
enum class GlslStd450Read : uint8_t {
    kPlain,
    /// The operands are bitcast to signed first.
    kSigned,
    /// The operands are bitcast to unsigned first.
    kUnsigned,
    /// WGSL has no builtin for it: the reader writes it as other builtins and operators.
    kExpanded,
    /// The reader fails on the instruction.
    kRefused,
};

/// The classes of result type a writer tells apart when it picks an instruction, as bits.
enum GlslStd450Types : uint8_t {
    kGlslStd450Never = 0,
    kGlslStd450Float = 1 << 0,
    kGlslStd450Signed = 1 << 1,
    kGlslStd450Unsigned = 1 << 2,
    /// Bool, and types of no scalar class.
    kGlslStd450Other = 1 << 3,
    kGlslStd450SignedOrOther = kGlslStd450Signed | kGlslStd450Other,
    kGlslStd450NotSigned = kGlslStd450Float | kGlslStd450Unsigned | kGlslStd450Other,
    kGlslStd450Any = kGlslStd450Float | kGlslStd450Signed | kGlslStd450Unsigned | kGlslStd450Other,
};

/// One line of glsl_std450.def, with the builtin in the enumeration of the road that reads it
/// (wgsl::BuiltinFn or core::BuiltinFn: their names are the same).
template <typename BuiltinFn>
struct GlslStd450Row {
    const char* name;
    uint32_t number;
    BuiltinFn builtin;
    GlslStd450Read read;
    /// GlslStd450Types bits.
    uint8_t syntax_tree_types;
    uint8_t ir_types;
};

template <typename BuiltinFn>
inline constexpr GlslStd450Row<BuiltinFn> kGlslStd450Rows[] = {
#define KEST_GLSL_STD450(name, number, builtin, read, syntax_tree, ir) \
    {#name,                                                            \
     number,                                                           \
     BuiltinFn::k##builtin,                                            \
     GlslStd450Read::k##read,                                          \
     kGlslStd450##syntax_tree,                                         \
     kGlslStd450##ir},
#include "kest/lang/spirv/glsl_std450.def"
#undef KEST_GLSL_STD450
};

/// Whether the lines are numbered 1, 2, 3, ... in order, so that a number is its line's index
/// plus one.
template <typename BuiltinFn>
constexpr bool GlslStd450RowsAreNumberedInOrder() {
    uint32_t expected = 1;
    for (const GlslStd450Row<BuiltinFn>& row : kGlslStd450Rows<BuiltinFn>) {
        if (row.number != expected++) {
            return false;
        }
    }
    return true;
}

/// The line of instruction `number`; nullptr for a number outside the set. The reader asks it
/// for every extended instruction, so it indexes the lines rather than searching them.
template <typename BuiltinFn>
constexpr const GlslStd450Row<BuiltinFn>* GlslStd450RowOf(uint32_t number) {
    static_assert(GlslStd450RowsAreNumberedInOrder<BuiltinFn>(),
                  "glsl_std450.def lists every instruction of the set, in number order");
    if (number == 0 || number > std::size(kGlslStd450Rows<BuiltinFn>)) {
        return nullptr;
    }
    return &kGlslStd450Rows<BuiltinFn>[number - 1];
}

/// The two roads of the SPIR-V writer, which pick their instructions each by its own column.
enum class GlslStd450Road : uint8_t { kSyntaxTree, kIr };

/// A road's choices as a look-up by builtin and result class (Float, Signed, Unsigned, Other in
/// bit order), built once from the lines: the writers ask it for every builtin call. 0 where the
/// road writes no instruction.
template <GlslStd450Road kRoad, typename BuiltinFn>
inline constexpr auto kGlslStd450Choices = [] {
    static_assert(sizeof(BuiltinFn) == 1, "the look-up has a line per builtin value");
    std::array<std::array<uint8_t, 4>, 256> choices{};
    for (const GlslStd450Row<BuiltinFn>& row : kGlslStd450Rows<BuiltinFn>) {
        const uint8_t types =
            kRoad == GlslStd450Road::kSyntaxTree ? row.syntax_tree_types : row.ir_types;
        for (size_t type_class = 0; type_class < 4; type_class++) {
            if ((types & (1u << type_class)) != 0) {
                choices[static_cast<size_t>(row.builtin)][type_class] =
                    static_cast<uint8_t>(row.number);
            }
        }
    }
    return choices;
}();

/// The instruction `kRoad` writes for `builtin` with a result of class `type_class` (one bit);
/// 0 when it writes none.
template <GlslStd450Road kRoad, typename BuiltinFn>
constexpr uint32_t GlslStd450InstructionOf(BuiltinFn builtin, GlslStd450Types type_class) {
    const auto& choices = kGlslStd450Choices<kRoad, BuiltinFn>[static_cast<size_t>(builtin)];
    switch (type_class) {
        case kGlslStd450Float:
            return choices[0];
        case kGlslStd450Signed:
            return choices[1];
        case kGlslStd450Unsigned:
            return choices[2];
        default:
            return choices[3];
    }
}

/// Whether `kRoad` writes `builtin` as a GLSL.std.450 instruction for some result type.
template <GlslStd450Road kRoad, typename BuiltinFn>
constexpr bool GlslStd450Writes(BuiltinFn builtin) {
    for (uint8_t number : kGlslStd450Choices<kRoad, BuiltinFn>[static_cast<size_t>(builtin)]) {
        if (number != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace kest::spirv

#endif  // SRC_KEST_LANG_SPIRV_GLSL_STD450_H_
