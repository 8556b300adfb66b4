// ir::transform::BinaryPolyfill: makes integer shifts, divisions and modulos defined for every
// operand value.

#include "kest/lang/core/ir/transform/binary_polyfill.h"

#include <cstdint>
#include <string>

#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir::transform {
namespace {

/// One run of the transform.
struct State {
    const BinaryPolyfillConfig& config;
    Module& ir;
    InstructionCensus& census;
    // Members are initialized in declaration order: ir must come before this builder, and the
    // builder before the constants that use it.
    Builder b{ir};
    U32Constants u32s{b};
    core::type::Manager& ty{ir.Types()};
    // One helper is kept per result type, with divisions and modulos apart, so that two i32
    // divisions in a module call the same function.
    Hashmap<const core::type::Type*, Function*, 4> div_helpers{};
    Hashmap<const core::type::Type*, Function*, 4> mod_helpers{};

    void Process() {
        // The worklist is gathered before anything is rewritten, so the divisions that MakeHelper
        // puts into the helpers are not guarded in their turn.
        auto worklist = GatherInstructions<Binary>(census, [&](Binary* binary) {
            if (!IsExactly<Binary>(binary)) {
                return false;
            }
            switch (binary->Operation()) {
                case Binary::Operation::kShiftLeft:
                case Binary::Operation::kShiftRight:
                    return config.mask_shift_amounts;
                case Binary::Operation::kDivide:
                case Binary::Operation::kModulo:
                    // Floating-point divisions are passed over; only integer ones get a helper.
                    return config.guard_int_div_mod &&
                           IsConcreteIntegerScalarOrVector(binary->Result()->Type());
                default:
                    return false;
            }
        });
        for (Binary* binary : worklist) {
            Value* replacement = nullptr;
            switch (binary->Operation()) {
                case Binary::Operation::kShiftLeft:
                case Binary::Operation::kShiftRight:
                    replacement = PolyfillShift(binary);
                    break;
                case Binary::Operation::kDivide:
                case Binary::Operation::kModulo:
                    replacement = PolyfillDivMod(binary);
                    break;
                default:
                    break;
            }
            // Null comes from a shift that lacks an operand. It is reported as an internal error,
            // and the rest of the worklist is left alone.
            if (replacement == nullptr) {
                KEST_ASSERT(replacement);
                return;
            }
            // A masked shift returns its own result and stays where it is, so there is nothing to
            // replace for it.
            if (binary->Alive() && replacement != binary->Result()) {
                ReplaceResult(ir, binary, replacement);
            }
        }
    }

    /// Masks the shift amount in place; the shift stays.
    Value* PolyfillShift(Binary* binary) {
        Value* lhs = binary->LHS();
        Value* rhs = binary->RHS();
        if (lhs == nullptr || rhs == nullptr) {
            return nullptr;
        }
        // The width comes from the value being shifted, not from the amount, whose type may
        // differ. For i32 the size is 4 bytes, so bits is 32 and the mask is 31: an amount of 33
        // becomes 1, and amounts from 0 to 31 stay as they are.
        const core::type::Type* element = lhs->Type()->DeepestElement();
        const uint32_t bits = element != nullptr ? element->Size() * 8 : 32;
        // For a vector of amounts the mask is widened to a vector too, so that every component is
        // masked.
        Constant* mask = WidenToMatch(b, u32s(bits - 1), rhs->Type());
        // A fresh builder has no insertion point, so the instruction is placed explicitly,
        // directly ahead of the shift that reads it.
        Binary* masked = Builder(ir).And(rhs->Type(), rhs, mask);
        masked->InsertBefore(binary);
        binary->SetOperand(Binary::kRhsOperandOffset, masked->Result());
        return binary->Result();
    }

    /// Replaces a division or modulo with a call of its guarded helper, which takes over its
    /// result.
    Value* PolyfillDivMod(Binary* binary) {
        const core::type::Type* type = binary->Result()->Type();
        const bool is_div = binary->Operation() == Binary::Operation::kDivide;
        auto& cache = is_div ? div_helpers : mod_helpers;
        // The type is a sufficient key, since it settles the signedness and the vector width that
        // MakeHelper builds for.
        Function* helper = cache.GetOrCreate(type, [&] { return MakeHelper(is_div, type); });
        Vector<Value*, 2> args;
        // Any splat that Widen creates must come before the call that uses it, so it is inserted
        // at the old instruction.
        b.InsertBefore(binary, [&] {
            // Both helper parameters have the result type, but one operand may be a scalar beside
            // a vector: in a vec3 divided by a scalar, the scalar is splatted to three components
            // first.
            args.Push(Widen(binary->LHS(), type));
            args.Push(Widen(binary->RHS(), type));
        });
        return ReplaceTakingResult<UserCall>(ir, binary, helper, args)->Result();
    }

    /// `value`, splatted to the vector `type` when it is a scalar.
    Value* Widen(Value* value, const core::type::Type* type) {
        if (value != nullptr && type->Is<core::type::Vector>() &&
            value->Type()->Is<core::type::Scalar>()) {
            return b.Construct(type, value)->Result();
        }
        return value;
    }

    // Builds a function of (lhs, rhs) that swaps a divisor with no defined result for 1 and then
    // divides. Vectors are handled per component, so one bad component does not affect the others.
    Function* MakeHelper(bool is_div, const core::type::Type* type) {
        const bool is_signed = type->IsSignedIntegerScalarOrVector();
        const core::type::Type* bool_type = BoolOfShape(ty, type);
        // Constants must match the operand type exactly, so this picks i32 or u32 and splats the
        // number when type is a vector.
        auto num = [&](int32_t value) {
            Constant* element =
                is_signed ? b.Constant(core::i32(value)) : b.Constant(core::u32(uint32_t(value)));
            return WidenToMatch(b, element, type);
        };
        Function* func =
            b.Function(std::string(is_div ? "kest_div_" : "kest_mod_") + TypeSuffix(type), type);
        FunctionParam* lhs = b.FunctionParam("lhs", type);
        FunctionParam* rhs = b.FunctionParam("rhs", type);
        func->SetParams({lhs, rhs});
        b.Append(func->Block(), [&] {
            // A divisor of zero is the one case to guard against for unsigned types.
            Value* cond = b.Equal(bool_type, rhs, num(0))->Result();
            // Signed types have a second case: -2147483648 divided by -1 would be 2147483648, one
            // more than an i32 can hold.
            if (is_signed) {
                Constant* lowest = WidenToMatch(b, b.Constant(core::i32(INT32_MIN)), type);
                Binary* c1 = b.Equal(bool_type, lhs, lowest);
                Binary* c2 = b.Equal(bool_type, rhs, num(-1));
                Binary* c3 = b.And(bool_type, c1, c2);
                cond = b.Or(bool_type, cond, c3)->Result();
            }
            // The select gives rhs where cond is false and 1 where it is true. So 7 / 0 becomes 7
            // / 1 = 7, and the lowest i32 divided by -1 gives the lowest i32 again.
            CoreBuiltinCall* divisor = b.Call(type, core::BuiltinFn::kSelect, rhs, num(1), cond);
            Binary* quotient = b.Divide(type, lhs, divisor);
            if (is_div) {
                b.Return(func, quotient);
            } else {
                // The modulo is lhs - quotient * divisor: for 7 and 3 that is 7 - 2 * 3 = 1. It
                // must use the guarded divisor and not rhs, so that 7 modulo 0 gives 7 - 7 * 1 =
                // 0.
                Binary* product = b.Multiply(type, quotient, divisor);
                b.Return(func, b.Subtract(type, lhs, product));
            }
        });
        return func;
    }
};

}  // namespace

Result<SuccessType> BinaryPolyfill(Module& mod,
                                   const BinaryPolyfillConfig& config,
                                   InstructionCensus* census) {
    return RunCensusTransform(mod, "BinaryPolyfill transform", census,
                              [&](InstructionCensus& instructions) {
                                  State{config, mod, instructions}.Process();
                              });
}

}  // namespace kest::core::ir::transform
