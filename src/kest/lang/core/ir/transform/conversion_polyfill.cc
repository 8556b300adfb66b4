// ir::transform::ConversionPolyfill: makes float-to-integer conversions saturate.

#include "kest/lang/core/ir/transform/conversion_polyfill.h"

#include <cmath>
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
    // The state is a temporary that lives for a single Process() call, so it holds the caller's
    // objects by reference.
    const ConversionPolyfillConfig& config;
    Module& ir;
    InstructionCensus& census;
    Builder b{ir};
    core::type::Manager& ty{ir.Types()};
    // Both caches are keyed by the result type alone. The vector width is the same on both sides
    // of a conversion, so the kind of source element is all that is left to tell helpers apart,
    // and each cache stands for one kind: f32 here, the rest in other_helpers.
    Hashmap<const core::type::Type*, Function*, 4> f32_helpers{};
    Hashmap<const core::type::Type*, Function*, 4> other_helpers{};

    void Process() {
        if (!config.float_to_int) {
            return;
        }
        // The list is gathered before any helper is built. Each helper holds a Convert of its own
        // that would pass this filter, and rewriting it would make the helper call itself.
        auto worklist = GatherInstructions<Convert>(census, [&](Convert* convert) {
            if (!IsExactly<Convert>(convert)) {
                return false;
            }
            Value* arg = convert->Operands()[0];
            return arg != nullptr && arg->Type()->IsFloatScalarOrVector() &&
                   IsConcreteIntegerScalarOrVector(convert->Result()->Type());
        });
        for (Convert* convert : worklist) {
            Value* arg = convert->Operands()[0];
            const core::type::Type* result_type = convert->Result()->Type();
            const core::type::Type* element = arg->Type()->DeepestElement();
            auto& cache = element->Is<core::type::F32>() ? f32_helpers : other_helpers;
            Function* helper = nullptr;
            if (auto existing = cache.Get(result_type)) {
                helper = *existing;
            } else {
                helper = MakeHelper(arg->Type(), result_type);
                // A failure is not cached, so each conversion from such a type comes back to
                // MakeHelper and is reported again.
                if (helper == nullptr) {
                    // No limits are known for this float type: the conversion stays as it is.
                    continue;
                }
                cache.Add(result_type, helper);
            }
            // The call takes over the conversion's result, so the uses and the name stay: "%x =
            // convert %p" becomes "%x = call %kest_f32_to_i32, %p".
            ReplaceTakingResult<UserCall>(ir, convert, helper, Vector<Value*, 1>{arg});
        }
    }

    /// The helper that converts `source` to `result` with saturation; null after an internal
    /// compiler error when `source` has no limits.
    Function* MakeHelper(const core::type::Type* source, const core::type::Type* result) {
        const core::type::Type* element = source->DeepestElement();
        const bool is_signed = result->IsSignedIntegerScalarOrVector();
        // The unsigned range starts at 0, so negative input to an unsigned result ends up as 0.
        Constant* low_int = is_signed ? b.Constant(core::i32(INT32_MIN)) : b.Constant(core::u32(0));
        Constant* high_int =
            is_signed ? b.Constant(core::i32(INT32_MAX)) : b.Constant(core::u32(UINT32_MAX));
        Constant* low_float = nullptr;
        Constant* high_float = nullptr;
        if (element->Is<core::type::F32>()) {
            // The largest f32 values below 2^31 and 2^32, which convert exactly.
            const float limit = is_signed ? 2147483648.0f : 4294967296.0f;
            // Both low limits are exact in f32, so they need no step to a neighbouring value as
            // the high limit does.
            low_float = b.Constant(core::f32(is_signed ? -2147483648.0f : 0.0f));
            // One step toward zero from the power of two: 2^31 gives 2147483520 and 2^32 gives
            // 4294967040. The integer maxima themselves have no f32 value and would round up to
            // the power of two, which is already out of range.
            high_float = b.Constant(core::f32(std::nexttowardf(limit, 0.0L)));
        } else if (element->Is<core::type::F16>()) {
            // 65504 is the largest finite f16 and lies inside both integer ranges, so at the high
            // end only infinity is clamped.
            low_float = b.Constant(core::f16(is_signed ? -65504.0f : 0.0f));
            high_float = b.Constant(core::f16(65504.0f));
        } else {
            KEST_UNIMPLEMENTED << "unhandled floating-point type";
            return nullptr;
        }
        // The select and the comparisons below work per component, so for vectors each limit is
        // splatted, as in vec4<f32>(0.0f). The integer limits follow the result's shape and the
        // float limits the source's.
        low_int = WidenToMatch(b, low_int, result);
        high_int = WidenToMatch(b, high_int, result);
        low_float = WidenToMatch(b, low_float, source);
        high_float = WidenToMatch(b, high_float, source);

        const core::type::Type* bool_type = BoolOfShape(ty, result);
        Function* func =
            b.Function("kest_" + TypeSuffix(source) + "_to_" + TypeSuffix(result), result);
        FunctionParam* value = b.FunctionParam("value", source);
        func->SetParams({value});
        b.Append(func->Block(), [&] {
            Convert* converted = b.Convert(result, value);
            Binary* ge = b.GreaterThanEqual(bool_type, value, low_float);
            // Select takes the value for false first, then the value for true. For f32 to i32,
            // -3e9 fails this test, so lo is -2147483648 and passes the upper test unchanged. 3e9
            // passes here but fails the upper test, which gives 2147483647. The out-of-range
            // conversion result is dropped in both cases.
            CoreBuiltinCall* lo = b.Call(result, core::BuiltinFn::kSelect, low_int, converted, ge);
            Binary* le = b.LessThanEqual(bool_type, value, high_float);
            CoreBuiltinCall* hi = b.Call(result, core::BuiltinFn::kSelect, high_int, lo, le);
            b.Return(func, hi);
        });
        return func;
    }
};

}  // namespace

Result<SuccessType> ConversionPolyfill(Module& mod,
                                       const ConversionPolyfillConfig& config,
                                       InstructionCensus* census) {
    // The body works on the census reference it is handed, because the pointer from the caller may
    // be null.
    return RunCensusTransform(mod, "ConversionPolyfill transform", census,
                              [&](InstructionCensus& instructions) {
                                  State{config, mod, instructions}.Process();
                              });
}

}  // namespace kest::core::ir::transform
