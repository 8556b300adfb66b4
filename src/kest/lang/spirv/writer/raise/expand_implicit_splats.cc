// raise::ExpandImplicitSplats: scalars that stand for vectors are widened, or met by
// spirv.vector_times_scalar, as SPIR-V's instructions need operands of one shape.

#include "kest/lang/spirv/writer/raise/expand_implicit_splats.h"

#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/module.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/transform/instruction_census.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/spirv/builtin_fn.h"
#include "kest/lang/spirv/ir/builtin_call.h"
#include "kest/lang/spirv/writer/conversions_and_products.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer::raise {
namespace {

bool IsScalar(const core::ir::Value* value) {
    return value != nullptr && value->Type() != nullptr && value->Type()->Is<core::type::Scalar>();
}

/// The shape of an operand of a product of a scalar and a vector.
OperandShape ShapeOf(const core::ir::Value* value) {
    return IsScalar(value) ? OperandShape::kScalar : OperandShape::kVector;
}

/// The vector type of the result of `inst`, of the final class T, whose own Result() is read
/// without a look at its class.
template <typename T>
const core::type::Vector* VectorResult(const T* inst) {
    const core::ir::InstructionResult* result = inst->T::Result();
    return result != nullptr && result->Type() != nullptr ? result->Type()->As<core::type::Vector>()
                                                          : nullptr;
}

struct State {
    core::ir::Module& ir;
    core::ir::transform::InstructionCensus& census;
    const MixCalls* mix_calls;
    core::ir::Builder b{ir};
    core::type::Manager& ty{ir.Types()};

    void Process() {
        Vector<core::ir::Binary*, 4> arithmetic;
        Vector<core::ir::CoreBuiltinCall*, 4> builtins;
        // A construct is widened where it is met; the others are gathered first and rewritten
        // class by class. Widening makes no instruction, so no class's list sees another's.
        census.ForEach<core::ir::Construct>([&](core::ir::Construct* construct) {
            if (construct->Operands().Length() != 1) {
                return;
            }
            const core::type::Vector* vec = VectorResult(construct);
            if (vec != nullptr && IsScalar(construct->Operands()[0])) {
                core::ir::Value* scalar = construct->Operands()[0];
                while (construct->Operands().Length() < vec->Width()) {
                    construct->AddOperand(construct->Operands().Length(), scalar);
                }
            }
        });
        census.ForEach<core::ir::Binary>([&](core::ir::Binary* binary) {
            const core::type::Vector* vec = VectorResult(binary);
            if (vec == nullptr) {
                return;
            }
            // Most vector arithmetic takes two operands of the result's type, neither a scalar.
            const core::ir::Value* lhs = binary->LHS();
            const core::ir::Value* rhs = binary->RHS();
            if (lhs != nullptr && rhs != nullptr && lhs->Type() == vec && rhs->Type() == vec) {
                return;
            }
            if (IsScalar(lhs) || IsScalar(rhs)) {
                arithmetic.Push(binary);
            }
        });
        const auto select_mix = [&](core::ir::CoreBuiltinCall* call) {
            if (call->Func() == core::BuiltinFn::kMix && VectorResult(call) != nullptr &&
                call->Args().Length() == 3 && IsScalar(call->Args()[2])) {
                builtins.Push(call);
            }
        };
        if (mix_calls != nullptr) {
            for (core::ir::CoreBuiltinCall* call : *mix_calls) {
                if (call->Alive()) {
                    select_mix(call);
                }
            }
        } else {
            census.ForEach<core::ir::CoreBuiltinCall>(select_mix);
        }

        for (core::ir::Binary* binary : arithmetic) {
            const core::type::Vector* vec = VectorResult(binary);
            if (vec->ElementType()->IsFloatScalar() &&
                binary->Operation() == core::ir::Binary::Operation::kMultiply) {
                // One operand is a scalar, the other a vector.
                const ProductRow* product =
                    ProductRowOf(ShapeOf(binary->LHS()), ShapeOf(binary->RHS()));
                if (product == nullptr) {
                    KEST_UNREACHABLE << "a product of a scalar and a vector without a line";
                    continue;
                }
                const bool swapped = product->order == ProductOrder::kSwapped;
                // The product takes the multiply's place and its result as they are.
                core::ir::transform::ReplaceTakingResult<spirv::ir::BuiltinCall>(
                    ir, binary, product->builtin,
                    Vector<core::ir::Value*, 2>{swapped ? binary->RHS() : binary->LHS(),
                                                swapped ? binary->LHS() : binary->RHS()});
            } else if (IsScalar(binary->LHS())) {
                Expand(binary, core::ir::Binary::kLhsOperandOffset, vec->Width());
            } else {
                Expand(binary, core::ir::Binary::kRhsOperandOffset, vec->Width());
            }
        }
        for (core::ir::CoreBuiltinCall* call : builtins) {
            if (call->Func() != core::BuiltinFn::kMix) {
                KEST_UNREACHABLE << "unhandled builtin call";
                continue;
            }
            Expand(call, 2, VectorResult(call)->Width());
        }
    }

    /// Replaces operand `index` of `inst`, a scalar, by a vector of `width` copies of it.
    void Expand(core::ir::Instruction* inst, size_t index, uint32_t width) {
        core::ir::Value* scalar = inst->Operands()[index];
        Vector<core::ir::Value*, 4> copies;
        for (uint32_t i = 0; i < width; i++) {
            copies.Push(scalar);
        }
        core::ir::Construct* construct = b.Construct(ty.GetVec(scalar->Type(), width), copies);
        construct->InsertBefore(inst);
        inst->SetOperand(index, construct->Result());
    }
};

}  // namespace

Result<SuccessType> ExpandImplicitSplats(core::ir::Module& mod,
                                         core::ir::transform::InstructionCensus* census,
                                         const MixCalls* mix_calls) {
    return core::ir::transform::RunCensusTransform(
        mod, "ExpandImplicitSplats transform", census,
        [&](core::ir::transform::InstructionCensus& instructions) {
            State state{mod, instructions, mix_calls};
            state.Process();
        });
}

}  // namespace kest::spirv::writer::raise
