// raise::HandleMatrixArithmetic: matrix products become SPIR-V's matrix instructions, and matrix
// sums, differences and conversions are done column by column.

#include "kest/lang/spirv/writer/raise/handle_matrix_arithmetic.h"

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/spirv/builtin_fn.h"
#include "kest/lang/spirv/ir/builtin_call.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer::raise {
namespace {

const core::type::Type* TypeOf(const core::ir::Value* value) {
    return value != nullptr ? value->Type() : nullptr;
}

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

struct State {
    core::ir::Module& ir;
    core::ir::Builder b{ir};

    void Process() {
        Vector<core::ir::Binary*, 4> arithmetic;
        Vector<core::ir::Convert*, 4> conversions;
        for (core::ir::Instruction* inst : ir.instruction_arena.Objects()) {
            if (!inst->Alive()) {
                continue;
            }
            if (auto* binary = inst->As<core::ir::Binary>()) {
                if (binary->Operands().Length() != 2) {
                    KEST_ASSERT(binary->Operands().Length() == 2);
                    continue;
                }
                if (AsMatrix(TypeOf(binary->LHS())) != nullptr ||
                    AsMatrix(TypeOf(binary->RHS())) != nullptr) {
                    arithmetic.Push(binary);
                }
            } else if (auto* convert = inst->As<core::ir::Convert>()) {
                if (convert->Result() != nullptr &&
                    AsMatrix(convert->Result()->Type()) != nullptr) {
                    conversions.Push(convert);
                }
            }
        }
        for (core::ir::Binary* binary : arithmetic) {
            RewriteBinary(binary);
        }
        for (core::ir::Convert* convert : conversions) {
            RewriteConvert(convert);
        }
    }

    /// Puts `replacement`, in no block yet, in the place of `inst`.
    void Replace(core::ir::Instruction* inst, core::ir::Instruction* replacement) {
        replacement->InsertBefore(inst);
        core::ir::transform::ReplaceResult(ir, inst, replacement->Result());
    }

    void RewriteBinary(core::ir::Binary* binary) {
        core::ir::Value* lhs = binary->LHS();
        core::ir::Value* rhs = binary->RHS();
        const core::type::Type* lhs_type = TypeOf(lhs);
        const core::type::Type* rhs_type = TypeOf(rhs);
        const core::type::Type* type = binary->Result()->Type();
        switch (binary->Operation()) {
            case core::ir::Binary::Operation::kMultiply: {
                spirv::BuiltinFn fn = spirv::BuiltinFn::kNone;
                core::ir::Value* first = lhs;
                core::ir::Value* second = rhs;
                if (AsMatrix(lhs_type) != nullptr) {
                    if (IsScalar(rhs_type)) {
                        fn = spirv::BuiltinFn::kMatrixTimesScalar;
                    } else if (IsVector(rhs_type)) {
                        fn = spirv::BuiltinFn::kMatrixTimesVector;
                    } else if (AsMatrix(rhs_type) != nullptr) {
                        fn = spirv::BuiltinFn::kMatrixTimesMatrix;
                    }
                } else if (IsScalar(lhs_type)) {
                    // SPIR-V takes the matrix first.
                    fn = spirv::BuiltinFn::kMatrixTimesScalar;
                    first = rhs;
                    second = lhs;
                } else if (IsVector(lhs_type)) {
                    fn = spirv::BuiltinFn::kVectorTimesMatrix;
                }
                if (fn == spirv::BuiltinFn::kNone) {
                    return;
                }
                Replace(binary, b.Call<spirv::ir::BuiltinCall>(type, fn, first, second));
                return;
            }
            case core::ir::Binary::Operation::kAdd:
            case core::ir::Binary::Operation::kSubtract: {
                const core::type::Matrix* mat = AsMatrix(type);
                if (mat == nullptr) {
                    KEST_UNREACHABLE << "unhandled matrix arithmetic instruction";
                    return;
                }
                Vector<core::ir::Value*, 4> columns;
                b.InsertBefore(binary, [&] {
                    for (uint32_t i = 0; i < mat->Columns(); i++) {
                        core::ir::Access* l = b.Access(mat->ColumnType(), lhs, core::u32(i));
                        core::ir::Access* r = b.Access(mat->ColumnType(), rhs, core::u32(i));
                        columns.Push(
                            b.Binary(binary->Operation(), mat->ColumnType(), l, r)->Result());
                    }
                });
                Replace(binary, b.Construct(type, columns));
                return;
            }
            default:
                KEST_UNREACHABLE << "unhandled matrix arithmetic instruction";
                return;
        }
    }

    void RewriteConvert(core::ir::Convert* convert) {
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
                core::ir::Access* column = b.Access(in->ColumnType(), arg, core::u32(i));
                columns.Push(b.Convert(out->ColumnType(), column)->Result());
            }
        });
        Replace(convert, b.Construct(out, columns));
    }
};

}  // namespace

Result<SuccessType> HandleMatrixArithmetic(core::ir::Module& mod) {
    return core::ir::transform::RunTransform(mod, "HandleMatrixArithmetic transform", [&] {
        State state{mod};
        state.Process();
    });
}

}  // namespace kest::spirv::writer::raise
