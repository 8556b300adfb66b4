// ir::transform::BuiltinPolyfill: rewrites calls of core builtins that a target cannot take as
// they are, inline at each call.

#include "kest/lang/core/ir/transform/builtin_polyfill.h"

#include <array>
#include <cstdint>

#include "kest/lang/core/ir/exact_class.h"
#include "kest/lang/core/ir/transform/helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/texture.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir::transform {
namespace {

/// The members of the bit-scan family.
enum class BitScan { kCountLeadingZeros, kCountTrailingZeros, kFirstLeadingBit, kFirstTrailingBit };

/// One run of the transform.
struct State {
    const BuiltinPolyfillConfig& config;
    Module& ir;
    InstructionCensus& census;
    // May be null. It is dereferenced only where `noted_builtins` is set, which implies that this
    // is set too.
    NotedCalls* noted;
    // Initialized from `noted`, so it has to be declared after it. Null turns the noting off
    // altogether.
    const BuiltinFnSet* noted_builtins = noted != nullptr ? noted->selected : nullptr;
    // Filled in by its default initializer, as is `ty`; the aggregate initialization in
    // BuiltinPolyfill gives only the four members above. Both need `ir` to be declared before
    // them.
    Builder b{ir};
    core::type::Manager& ty{ir.Types()};

    // Decides from the configuration and the types alone, without changing anything. Each builtin
    // accepted here needs a case in Rewrite, whose default returns null and makes Process stop.
    bool Selects(CoreBuiltinCall* call) const {
        if (!IsExactly<CoreBuiltinCall>(call)) {
            return false;
        }
        switch (call->Func()) {
            case core::BuiltinFn::kClamp:
                // Clamps of floats stay, which includes the ones that Saturate and
                // SampleBaseClampToEdge create.
                return config.clamp_int && IsConcreteIntegerScalarOrVector(call->Result()->Type());
            case core::BuiltinFn::kCountLeadingZeros:
                return config.count_leading_zeros;
            case core::BuiltinFn::kCountTrailingZeros:
                return config.count_trailing_zeros;
            case core::BuiltinFn::kFirstLeadingBit:
                return config.first_leading_bit;
            case core::BuiltinFn::kFirstTrailingBit:
                return config.first_trailing_bit;
            case core::BuiltinFn::kSaturate:
                return config.saturate;
            case core::BuiltinFn::kExtractBits:
                return config.extract_bits != BuiltinPolyfillLevel::kNone;
            case core::BuiltinFn::kInsertBits:
                return config.insert_bits != BuiltinPolyfillLevel::kNone;
            case core::BuiltinFn::kTextureSampleBaseClampToEdge: {
                // The first operand's type is read below, so its presence is checked here; Process
                // calls this before Rewrite has looked at the operands.
                if (!config.texture_sample_base_clamp_to_edge_2d_f32 ||
                    call->Operands().IsEmpty() || call->Operands()[0] == nullptr) {
                    return false;
                }
                auto* tex = call->Operands()[0]->Type()->As<core::type::SampledTexture>();
                return tex != nullptr && tex->Dim() == core::type::TextureDimension::k2d &&
                       tex->SampledType()->Is<core::type::F32>();
            }
            default:
                return false;
        }
    }

    void Process() {
        if (noted_builtins != nullptr) {
            noted->calls.Mark(census);
        }
        // The list is gathered before the first rewrite, so the builtin calls that rewrites insert
        // are not themselves taken as work.
        auto worklist = GatherInstructions<CoreBuiltinCall>(census, [&](CoreBuiltinCall* call) {
            // Notes a call of a selected builtin whether or not this pass goes on to rewrite it.
            if (noted_builtins != nullptr &&
                (*noted_builtins)[static_cast<uint8_t>(call->Func())]) {
                noted->calls.instructions.Push(call);
            }
            return Selects(call);
        });
        for (CoreBuiltinCall* call : worklist) {
            Value* replacement = nullptr;
            // New instructions go directly before the call, where its operands are already defined
            // and where all users of its result come later.
            b.InsertBefore(call, [&] { replacement = Rewrite(call); });
            // Null means that an operand was missing or their number was unexpected. The run then
            // ends, and calls further down the list stay as they are.
            if (replacement == nullptr) {
                KEST_ASSERT(replacement);
                return;
            }
            // Needed for rewrites that compute a separate value, such as Scan and
            // SampleBaseClampToEdge. ClampBitRange returns the call's own result, and ClampInt
            // passes that result on to the new instruction, so neither leaves anything to replace.
            if (call->Alive() && replacement != call->Result()) {
                ReplaceResult(ir, call, replacement);
            }
        }
    }

    Value* Rewrite(CoreBuiltinCall* call) {
        // Checked once for all cases, so the methods below can use the operands and their types
        // without testing for null.
        for (Value* arg : call->Operands()) {
            if (arg == nullptr) {
                return nullptr;
            }
        }
        switch (call->Func()) {
            case core::BuiltinFn::kClamp:
                return ClampInt(call);
            case core::BuiltinFn::kCountLeadingZeros:
                return Scan(call, BitScan::kCountLeadingZeros);
            case core::BuiltinFn::kCountTrailingZeros:
                return Scan(call, BitScan::kCountTrailingZeros);
            case core::BuiltinFn::kFirstLeadingBit:
                return Scan(call, BitScan::kFirstLeadingBit);
            case core::BuiltinFn::kFirstTrailingBit:
                return Scan(call, BitScan::kFirstTrailingBit);
            case core::BuiltinFn::kSaturate:
                return Saturate(call);
            case core::BuiltinFn::kExtractBits:
                if (config.extract_bits != BuiltinPolyfillLevel::kClampParameters) {
                    KEST_UNIMPLEMENTED << "extractBits polyfill level";
                    return nullptr;
                }
                return ClampBitRange(call, 1);
            case core::BuiltinFn::kInsertBits:
                if (config.insert_bits != BuiltinPolyfillLevel::kClampParameters) {
                    KEST_UNIMPLEMENTED << "insertBits polyfill level";
                    return nullptr;
                }
                return ClampBitRange(call, 2);
            case core::BuiltinFn::kTextureSampleBaseClampToEdge:
                return SampleBaseClampToEdge(call);
            default:
                return nullptr;
        }
    }

    // Computes min(max(e, low), high). For e = 5, low = 0, high = 3 that is min(5, 3) = 3. When
    // low exceeds high the upper bound wins: e = 5, low = 8, high = 3 gives min(8, 3) = 3.
    Value* ClampInt(CoreBuiltinCall* call) {
        if (call->Operands().Length() != 3) {
            return nullptr;
        }
        const core::type::Type* type = call->Result()->Type();
        auto args = call->Operands();
        Value* m = b.Call(type, core::BuiltinFn::kMax, args[0], args[1])->Result();
        // The `min` takes over the result of the replaced call, so users of the clamp need no
        // update.
        return ReplaceTakingResult<CoreBuiltinCall>(ir, call, core::BuiltinFn::kMin,
                                                    Vector<Value*, 2>{m, args[2]})
            ->Result();
    }

    // Becomes clamp(x, 0, 1). The bounds must have the argument's exact element type, hence the
    // separate constants for f32 and f16.
    Value* Saturate(CoreBuiltinCall* call) {
        if (call->Operands().Length() != 1) {
            return nullptr;
        }
        const core::type::Type* type = call->Result()->Type();
        const core::type::Type* element = type->DeepestElement();
        Constant* zero = nullptr;
        Constant* one = nullptr;
        if (element->Is<core::type::F32>()) {
            zero = b.Constant(core::f32(0.0f));
            one = b.Constant(core::f32(1.0f));
        } else if (element->Is<core::type::F16>()) {
            zero = b.Constant(core::f16(0.0f));
            one = b.Constant(core::f16(1.0f));
        } else {
            // There are no bounds to clamp to: the call stays as it is.
            KEST_UNIMPLEMENTED << "saturate of " << type->FriendlyName();
            return call->Result();
        }
        // For a vector argument both bounds become vectors of the same width; for a scalar they
        // stay scalars.
        Constant* low = WidenToMatch(b, zero, type);
        Constant* high = WidenToMatch(b, one, type);
        return ReplaceTakingResult<CoreBuiltinCall>(
                   ir, call, core::BuiltinFn::kClamp,
                   Vector<Value*, 3>{call->Operands()[0], low, high})
            ->Result();
    }

    /// Clamps the offset (argument `first`) and count (argument `first` + 1) so that they stay
    /// within 32 bits; the call stays.
    Value* ClampBitRange(CoreBuiltinCall* call, size_t first) {
        // extractBits has its offset at index 1 and three operands, insertBits has it at index 2
        // and four, so both have `first` + 2.
        if (call->Operands().Length() != first + 2) {
            return nullptr;
        }
        // Offset 28 and count 10 give o = 28, d = 4 and c = min(10, 4) = 4. Offset 40 and count 5
        // give o = 32, d = 0 and c = 0, an empty range.
        Value* o =
            b.Call(ty.GetU32(), core::BuiltinFn::kMin, call->Operands()[first], core::u32(32))
                ->Result();
        // Cannot wrap below zero, because `o` is at most 32. The order matters: the count's limit
        // depends on the offset already clamped.
        Value* d = b.Subtract(ty.GetU32(), core::u32(32), o)->Result();
        Value* c =
            b.Call(ty.GetU32(), core::BuiltinFn::kMin, call->Operands()[first + 1], d)->Result();
        call->SetOperand(first, o);
        call->SetOperand(first + 1, c);
        return call->Result();
    }

    // Samples level 0 with the coordinates held half a texel away from each edge, so that
    // filtering does not reach across the border. For a width of 4, half is 0.5 / 4 = 0.125 and
    // the range is 0.125 to 0.875; a coordinate of 0 becomes 0.125.
    Value* SampleBaseClampToEdge(CoreBuiltinCall* call) {
        if (call->Operands().Length() != 3) {
            return nullptr;
        }
        Value* t = call->Operands()[0];
        Value* s = call->Operands()[1];
        Value* coords = call->Operands()[2];
        const auto* vec2u = ty.GetVec(ty.GetU32(), 2);
        const auto* vec2f = ty.GetVec(ty.GetF32(), 2);
        // Without a level argument this is the size of the base level, the same level that is
        // sampled below. It comes as integers and is converted before the division.
        Value* dims = b.Call(vec2u, core::BuiltinFn::kTextureDimensions, t)->Result();
        Value* fdims = b.Convert(vec2f, dims)->Result();
        Value* half = b.Divide(vec2f, b.Splat(vec2f, core::f32(0.5f), 2), fdims)->Result();
        Value* top = b.Subtract(vec2f, b.Splat(vec2f, core::f32(1.0f), 2), half)->Result();
        Value* cc = b.Call(vec2f, core::BuiltinFn::kClamp, coords, half, top)->Result();
        return b
            .Call(ty.GetVec(ty.GetF32(), 4), core::BuiltinFn::kTextureSampleLevel, t, s, cc,
                  core::f32(0.0f))
            ->Result();
    }

    // Finds the bit position by binary search in five steps of 16, 8, 4, 2 and 1. Each step tests
    // part of the word, records either k or 0 in `bits`, and shifts by that amount so that the
    // next, narrower test looks at the right place. The recorded amounts together form the answer,
    // and an input of zero gets separate treatment at the end. Everything is built from selects,
    // so vectors are handled per component without branches.
    Value* Scan(CoreBuiltinCall* call, BitScan member) {
        if (call->Operands().Length() != 1) {
            return nullptr;
        }
        Value* a = call->Operands()[0];
        const core::type::Type* type = a->Type();
        const bool is_signed = type->IsSignedIntegerScalarOrVector();
        const core::type::Type* u = ty.GetU32();
        if (auto* vec = type->As<core::type::Vector>()) {
            u = ty.GetVec(ty.GetU32(), vec->Width());
        }
        const core::type::Type* bool_type = BoolOfShape(ty, type);
        const auto num = [&](uint32_t value) {
            return WidenToMatch(b, b.Constant(core::u32(value)), u);
        };

        Value* x = a;
        // The search runs on unsigned values: right shifts then fill with zeros, and the
        // comparisons see the sign bit as the highest bit.
        if (is_signed) {
            x = b.Bitcast(u, x)->Result();
        }
        // For a negative value the wanted bit is the highest one that differs from the sign, so
        // the value is complemented and the search looks for a 1 again. For example, -2 is
        // 0xfffffffe, its complement is 1 and the result is 0. The select keeps `x` when it is
        // below 0x80000000, that is, not negative.
        if (member == BitScan::kFirstLeadingBit && is_signed) {
            Value* n = b.Complement(u, x)->Result();
            Value* l = b.LessThan(bool_type, x, num(0x80000000u))->Result();
            x = b.Call(u, core::BuiltinFn::kSelect, n, x, l)->Result();
        }

        std::array<uint32_t, 5> masks{};
        // Says which outcome of a step's test records k. The counting scans and the trailing-bit
        // scan move on by k when the tested part is empty; the leading-bit scan moves by k when it
        // is not.
        bool true_arm_is_k = true;
        bool shift_left = false;
        switch (member) {
            case BitScan::kCountLeadingZeros:
                // x <= 0xffff means that the top 16 bits are clear, x <= 0xffffff the top 8, and
                // so on. For 0x10000 the first test fails and the other four hold, recording 0, 8,
                // 4, 2 and 1: 15 leading zeros.
                masks = {0xffffu, 0xffffffu, 0xfffffffu, 0x3fffffffu, 0x7fffffffu};
                shift_left = true;
                break;
            case BitScan::kCountTrailingZeros:
            case BitScan::kFirstTrailingBit:
                // Each mask covers the lowest k bits. For 8 the tests on 16, 8 and 4 bits fail, 8
                // & 3 is 0 and records 2, and the shifted value 2 has its lowest bit clear and
                // records 1: position 3.
                masks = {0xffffu, 0xffu, 0xfu, 0x3u, 0x1u};
                break;
            case BitScan::kFirstLeadingBit:
                // Each mask covers the upper half of the part still searched. For 0x50 the mask
                // 0xf0 hits and records 4, leaving 5; 0xc hits and records 2, leaving 1; 0x2
                // misses. The result is 6.
                masks = {0xffff0000u, 0xff00u, 0xf0u, 0xcu, 0x2u};
                true_arm_is_k = false;
                break;
        }
        const std::array<uint32_t, 5> ks{16, 8, 4, 2, 1};
        std::array<Value*, 5> bits{};
        for (size_t step = 0; step < 5; step++) {
            const uint32_t k = ks[step];
            Value* test = nullptr;
            if (member == BitScan::kCountLeadingZeros) {
                test = b.LessThanEqual(bool_type, x, num(masks[step]))->Result();
            } else {
                Value* masked = b.And(u, x, num(masks[step]))->Result();
                test = b.Equal(bool_type, masked, num(0))->Result();
            }
            // `select` takes the value for false first, then the one for true, then the condition.
            Value* f = true_arm_is_k ? num(0) : num(k);
            Value* t = true_arm_is_k ? num(k) : num(0);
            bits[step] = b.Call(u, core::BuiltinFn::kSelect, f, t, test)->Result();
            // No test follows the last step, so its shift is left out.
            if (k != 1) {
                x = shift_left ? b.ShiftLeft(u, x, bits[step])->Result()
                               : b.ShiftRight(u, x, bits[step])->Result();
            }
        }

        Value* r = nullptr;
        if (member == BitScan::kCountLeadingZeros || member == BitScan::kCountTrailingZeros) {
            // The shifts never push out the bit being searched for, so `x` is zero here exactly
            // when the input was zero.
            Value* is_zero = b.Equal(bool_type, x, num(0))->Result();
            Value* z = b.Call(u, core::BuiltinFn::kSelect, num(0), num(1), is_zero)->Result();
            Value* chain = bits[4];
            if (member == BitScan::kCountLeadingZeros) {
                // z is 1 only when b1 is, so or-ing it in changes nothing.
                chain = b.Or(u, chain, z)->Result();
            }
            // Runs from index 3 down to 0. The recorded amounts are different powers of two, so
            // or-ing them gives their sum.
            for (size_t step = 4; step-- > 0;) {
                chain = b.Or(u, bits[step], chain)->Result();
            }
            // For a zero input all five tests hold and the chain is 16 + 8 + 4 + 2 + 1 = 31;
            // adding z gives 32, the full width. This step has to be an addition, since 31 | 1
            // would stay 31.
            r = b.Add(u, chain, z)->Result();
        } else {
            Value* chain = bits[4];
            for (size_t step = 4; step-- > 0;) {
                chain = b.Or(u, bits[step], chain)->Result();
            }
            Value* is_zero = b.Equal(bool_type, x, num(0))->Result();
            // A zero input has no bit to report, so the chain is overridden with all ones, which
            // reads as -1 once cast back to a signed type.
            r = b.Call(u, core::BuiltinFn::kSelect, chain, num(0xffffffffu), is_zero)->Result();
        }
        // Returns to the argument's own type, undoing the cast at the start.
        if (is_signed) {
            r = b.Bitcast(type, r)->Result();
        }
        return r;
    }
};

}  // namespace

// Leaves the running of the transform to RunCensusTransform and does the rewriting in a State that
// lives for just one Process call, which is why that type can hold plain references.
Result<SuccessType> BuiltinPolyfill(Module& mod,
                                    const BuiltinPolyfillConfig& config,
                                    InstructionCensus* census,
                                    NotedCalls* noted) {
    return RunCensusTransform(
        mod, "BuiltinPolyfill transform", census, [&](InstructionCensus& instructions) {
            // Calls are noted only when the caller passed a census; without one, `noted` is
            // ignored even if it was given.
            State{config, mod, instructions, census != nullptr ? noted : nullptr}.Process();
        });
}

}  // namespace kest::core::ir::transform
