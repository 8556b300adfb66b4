// raise::HandleMatrixArithmetic: matrix products become SPIR-V's matrix instructions, and matrix
// sums, differences and conversions are done column by column.

#include "kest/lang/spirv/writer/raise/handle_matrix_arithmetic.h"

#include <optional>

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/transform/instruction_census.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/spirv/builtin_fn.h"
#include "kest/lang/spirv/ir/builtin_call.h"
#include "kest/lang/spirv/writer/conversions_and_products.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer::raise {
namespace {

// Gathers the binaries, conversions and constructs that deal with matrices, then rewrites them
// list by list. A product becomes one builtin call, chosen by the shapes of its operands; a sum,
// difference or conversion is taken apart into columns, which are worked on singly and put
// together by a construct. A matrix made of scalars gets its columns built first. Every
// replacement takes over the old instruction's result, so the users of that result need no change.
// The small type helpers accept null, which lets the checks be chained without testing each value
// first.
const core::type::Type* TypeOf(const core::ir::Value* value) {
    return value != nullptr ? value->Type() : nullptr;
}

// Null in gives null out, so one comparison covers a missing value, a missing type and a type that
// is not a matrix.
const core::type::Matrix* AsMatrix(const core::type::Type* type) {
    return type != nullptr && core::ir::IsExactly<core::type::Matrix>(type)
               ? type->As<core::type::Matrix>()
               : nullptr;
}

bool IsScalar(const core::type::Type* type) {
    return type != nullptr && type->Is<core::type::Scalar>();
}

bool IsVector(const core::type::Type* type) {
    return type != nullptr && type->Is<core::type::Vector>();
}

/// The shape of a product's operand; nullopt for a type of none.
std::optional<OperandShape> ShapeOf(const core::type::Type* type) {
    if (AsMatrix(type) != nullptr) {
        return OperandShape::kMatrix;
    }
    if (IsScalar(type)) {
        return OperandShape::kScalar;
    }
    if (IsVector(type)) {
        return OperandShape::kVector;
    }
    // Also reached for a null type. RewriteBinary then finds no product row and leaves the
    // multiply as it is.
    return std::nullopt;
}

/// Whether the module's types hold a matrix: without one there is nothing to rewrite, and the
/// instructions need not be walked. Asks for each shape of matrix without making any type.
bool HoldsMatrixType(const core::type::Manager& ty) {
    // Find gives null for a type the module does not have. The search goes from element to column
    // to matrix, so a missing element or column rules out all matrices built on it. With
    // mat3x2<f32> it ends at f32, 2 rows, 3 columns. A matrix of an element type not listed here
    // would make the whole pass do nothing.
    const core::type::Type* elements[] = {ty.Find<core::type::F32>(), ty.Find<core::type::F16>(),
                                          ty.Find<core::type::AbstractFloat>()};
    for (const core::type::Type* element : elements) {
        if (element == nullptr) {
            continue;
        }
        for (uint32_t rows = 2; rows <= 4; rows++) {
            const core::type::Vector* column = ty.Find<core::type::Vector>(element, rows);
            if (column == nullptr) {
                continue;
            }
            for (uint32_t columns = 2; columns <= 4; columns++) {
                if (ty.Find<core::type::Matrix>(column, columns) != nullptr) {
                    return true;
                }
            }
        }
    }
    return false;
}

struct State {
    core::ir::Module& ir;
    core::ir::transform::InstructionCensus& census;
    core::ir::Builder b{ir};

    void Process() {
        // All three lists are complete before the first rewrite, because the rewrites make
        // binaries, conversions and constructs of their own. Those work on columns or join
        // columns, and need no rewriting.
        Vector<core::ir::Binary*, 4> arithmetic;
        Vector<core::ir::Convert*, 4> conversions;
        Vector<core::ir::Construct*, 4> from_scalars;
        census.ForEach<core::ir::Binary>([&](core::ir::Binary* binary) {
            if (binary->Operands().Length() != 2) {
                KEST_ASSERT(binary->Operands().Length() == 2);
                // Keeps LHS() and RHS() from being read on a binary of another form, should
                // control go on past the assertion.
                return;
            }
            // The operands are tested rather than the result, as a matrix times a vector gives a
            // vector. The result must exist because RewriteBinary reads its type.
            if (binary->Result() != nullptr && (AsMatrix(TypeOf(binary->LHS())) != nullptr ||
                                                AsMatrix(TypeOf(binary->RHS())) != nullptr)) {
                arithmetic.Push(binary);
            }
        });
        census.ForEach<core::ir::Convert>([&](core::ir::Convert* convert) {
            if (convert->Result() != nullptr && AsMatrix(convert->Result()->Type()) != nullptr) {
                conversions.Push(convert);
            }
        });
        census.ForEach<core::ir::Construct>([&](core::ir::Construct* construct) {
            if (BuiltFromScalars(construct)) {
                from_scalars.Push(construct);
            }
        });
        // For `(a + b) * v` the sum's result value passes to the new construct, so the product
        // still finds a matrix as its operand, whichever of the two is rewritten first.
        for (core::ir::Binary* binary : arithmetic) {
            RewriteBinary(binary);
        }
        for (core::ir::Convert* convert : conversions) {
            RewriteConvert(convert);
        }
        for (core::ir::Construct* construct : from_scalars) {
            RewriteConstruct(construct);
        }
    }

    /// Whether `construct` makes a matrix from one scalar per element, which SPIR-V cannot
    /// take: a matrix is made of its columns.
    static bool BuiltFromScalars(const core::ir::Construct* construct) {
        const core::type::Matrix* mat =
            construct->Result() != nullptr ? AsMatrix(construct->Result()->Type()) : nullptr;
        // A mat2x3 needs 2 * 3 = 6 scalars; made from its two columns it has 2 operands and is
        // left alone. The construct that RewriteConstruct leaves has one operand per column, so it
        // is not picked by a second run.
        if (mat == nullptr || construct->Operands().Length() != mat->Columns() * mat->Rows()) {
            return false;
        }
        for (const core::ir::Value* operand : construct->Operands()) {
            if (!IsScalar(TypeOf(operand))) {
                return false;
            }
        }
        return true;
    }

    void RewriteConstruct(core::ir::Construct* construct) {
        const core::type::Matrix* mat = AsMatrix(construct->Result()->Type());
        const auto scalars = construct->Operands();
        Vector<core::ir::Value*, 4> columns;
        b.InsertBefore(construct, [&] {
            for (uint32_t c = 0; c < mat->Columns(); c++) {
                Vector<core::ir::Value*, 4> elements;
                for (uint32_t r = 0; r < mat->Rows(); r++) {
                    // Scalars come column by column. For a mat2x3, column 0 takes scalars 0 to 2
                    // and column 1 takes 3 to 5: c = 1, r = 2 gives 1 * 3 + 2 = 5.
                    elements.Push(scalars[c * mat->Rows() + r]);
                }
                columns.Push(b.Construct(mat->ColumnType(), elements)->Result());
            }
        });
        core::ir::transform::ReplaceTakingResult<core::ir::Construct>(ir, construct, columns);
    }

    void RewriteBinary(core::ir::Binary* binary) {
        core::ir::Value* lhs = binary->LHS();
        core::ir::Value* rhs = binary->RHS();
        const core::type::Type* lhs_type = TypeOf(lhs);
        const core::type::Type* rhs_type = TypeOf(rhs);
        const core::type::Type* type = binary->Result()->Type();
        switch (binary->Operation()) {
            case core::ir::Binary::Operation::kMultiply: {
                const std::optional<OperandShape> lhs_shape = ShapeOf(lhs_type);
                const std::optional<OperandShape> rhs_shape = ShapeOf(rhs_type);
                const ProductRow* product = lhs_shape.has_value() && rhs_shape.has_value()
                                                ? ProductRowOf(*lhs_shape, *rhs_shape)
                                                : nullptr;
                // A pair of shapes without a row leaves the multiply unchanged.
                if (product == nullptr) {
                    return;
                }
                // The row settles the operand order along with the builtin: with kSwapped, `lhs *
                // rhs` is passed as rhs, lhs.
                const bool swapped = product->order == ProductOrder::kSwapped;
                core::ir::transform::ReplaceTakingResult<spirv::ir::BuiltinCall>(
                    ir, binary, product->builtin,
                    Vector<core::ir::Value*, 2>{swapped ? rhs : lhs, swapped ? lhs : rhs});
                return;
            }
            case core::ir::Binary::Operation::kAdd:
            case core::ir::Binary::Operation::kSubtract: {
                // The column type and count come from the result and are used to read both
                // operands, so this relies on both having the result's matrix type.
                const core::type::Matrix* mat = AsMatrix(type);
                if (mat == nullptr) {
                    KEST_UNREACHABLE << "unhandled matrix arithmetic instruction";
                    return;
                }
                Vector<core::ir::Value*, 4> columns;
                b.InsertBefore(binary, [&] {
                    // A sum of two mat3x2 becomes three pairs of accesses, three vec2 additions
                    // and one construct of three columns. The left column stays first, which
                    // matters for a difference.
                    for (uint32_t i = 0; i < mat->Columns(); i++) {
                        core::ir::Access* l = b.Access(mat->ColumnType(), lhs, core::u32(i));
                        core::ir::Access* r = b.Access(mat->ColumnType(), rhs, core::u32(i));
                        columns.Push(
                            b.Binary(binary->Operation(), mat->ColumnType(), l, r)->Result());
                    }
                });
                core::ir::transform::ReplaceTakingResult<core::ir::Construct>(ir, binary, columns);
                return;
            }
            default:
                KEST_UNREACHABLE << "unhandled matrix arithmetic instruction";
                return;
        }
    }

    void RewriteConvert(core::ir::Convert* convert) {
        // A conversion without operands gives a null `arg`, which AsMatrix and TypeOf carry on to
        // a null `in`, caught by the check below.
        core::ir::Value* arg = convert->Operands().IsEmpty() ? nullptr : convert->Operands()[0];
        const core::type::Matrix* in = AsMatrix(TypeOf(arg));
        const core::type::Matrix* out = AsMatrix(convert->Result()->Type());
        if (in == nullptr || in->Columns() != out->Columns()) {
            KEST_ASSERT(in != nullptr && in->Columns() == out->Columns());
            return;
        }
        Vector<core::ir::Value*, 4> columns;
        b.InsertBefore(convert, [&] {
            for (uint32_t i = 0; i < out->Columns(); i++) {
                // The column is read with the source's type and converted to the target's. From
                // mat2x4<f32> to mat2x4<f16> this makes two vec4<f32> accesses and two conversions
                // to vec4<f16>.
                core::ir::Access* column = b.Access(in->ColumnType(), arg, core::u32(i));
                columns.Push(b.Convert(out->ColumnType(), column)->Result());
            }
        });
        core::ir::transform::ReplaceTakingResult<core::ir::Construct>(ir, convert, columns);
    }
};

}  // namespace

Result<SuccessType> HandleMatrixArithmetic(core::ir::Module& mod,
                                           core::ir::transform::InstructionCensus* census) {
    return core::ir::transform::RunCensusTransform(
        mod, "HandleMatrixArithmetic transform", census,
        [&](core::ir::transform::InstructionCensus& instructions) {
            // Type lookups alone decide this, at most 3 elements, 9 columns and 27 matrices, so a
            // module without matrices is never walked here.
            if (!HoldsMatrixType(mod.Types())) {
                return;
            }
            State state{mod, instructions};
            state.Process();
        });
}

}  // namespace kest::spirv::writer::raise
