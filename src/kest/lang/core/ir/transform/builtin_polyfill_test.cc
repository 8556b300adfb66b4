// Tests of ir::transform::BuiltinPolyfill.

#include "kest/lang/core/ir/transform/builtin_polyfill.h"

#include <cstdint>
#include <string>
#include <vector>

#include "kest/lang/core/ir/transform/transform_test_helper.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::core::ir::transform {
namespace {

/// Runs a function of one scalar integer parameter whose body is straight-line integer code (the
/// instructions the bit-scan rewrites make), on 32-bit patterns; bools are 0 or 1.
class ScalarEvaluator {
  public:
    explicit ScalarEvaluator(Function* func) : func_(func) {}

    // Interprets the block once for one input. The parameter is bound to the input, then each
    // instruction's result is stored before a later one reads it, until the return gives the
    // answer. Only the first parameter gets a value, so the function must not have others that it
    // reads.
    uint32_t Run(uint32_t arg) {
        // Results are keyed by instruction result, and those are the same on each run, so the ones
        // of an earlier input have to go first.
        values_.Clear();
        values_.Add(func_->Params()[0], arg);
        for (Instruction* inst : *func_->Block()) {
            if (auto* ret = inst->As<Return>()) {
                return Get(ret->Value());
            }
            values_.Add(inst->Result(), Eval(inst));
        }
        ADD_FAILURE() << "no return";
        return 0;
    }

  private:
    // Gives the pattern of an operand. Constants are decoded by type, with everything but i32 and
    // bool read as u32; other values must have been computed earlier in the walk.
    uint32_t Get(Value* value) {
        if (auto* constant = value->As<Constant>()) {
            const core::constant::Value* v = constant->Value();
            if (v->Type()->Is<core::type::I32>()) {
                return static_cast<uint32_t>(v->ValueAs<core::i32>().value);
            }
            if (v->Type()->Is<core::type::Bool>()) {
                return v->ValueAs<bool>() ? 1 : 0;
            }
            return v->ValueAs<core::u32>().value;
        }
        auto found = values_.Get(value);
        if (!found) {
            ADD_FAILURE() << "value without a result";
            return 0;
        }
        return *found;
    }

    // Computes one instruction from the patterns of its operands. An operation without a case
    // falls through to the failure at the end, so a rewrite that starts to use a new one needs a
    // case here.
    uint32_t Eval(Instruction* inst) {
        auto ops = inst->Operands();
        if (auto* binary = inst->As<Binary>()) {
            const uint32_t l = Get(ops[0]);
            const uint32_t r = Get(ops[1]);
            switch (binary->Operation()) {
                case Binary::Operation::kAnd:
                    return l & r;
                case Binary::Operation::kOr:
                    return l | r;
                case Binary::Operation::kAdd:
                    return l + r;
                case Binary::Operation::kEqual:
                    return l == r;
                // The comparison is unsigned, as patterns are uint32_t: 0x80000000 is not less
                // than 1 here. This matches the IR only where the compared values are u32, so a
                // signed compare would need a case of its own.
                case Binary::Operation::kLessThan:
                    return l < r;
                case Binary::Operation::kLessThanEqual:
                    return l <= r;
                case Binary::Operation::kShiftLeft:
                    // Shifting a 32-bit value by 32 or more is undefined in C++. The fixed pattern
                    // given instead keeps the run defined and lets a bad shift amount show up as a
                    // wrong result.
                    return r < 32 ? l << r : 0xdeadbeef;
                case Binary::Operation::kShiftRight:
                    // The shift is logical because l is unsigned: zeros come in at the top even
                    // when bit 31 is set.
                    return r < 32 ? l >> r : 0xdeadbeef;
                default:
                    break;
            }
        } else if (auto* unary = inst->As<Unary>()) {
            if (unary->Kind() == Unary::Kind::kComplement) {
                return ~Get(ops[0]);
            }
        } else if (inst->Is<Bitcast>()) {
            // A bitcast between i32 and u32 changes only the type, which the patterns do not
            // carry.
            return Get(ops[0]);
        } else if (auto* call = inst->As<CoreBuiltinCall>()) {
            if (call->Func() == core::BuiltinFn::kSelect) {
                // The operands are the false value, the true value and the condition, in that
                // order: select 0u, 16u, true gives 16.
                return Get(ops[2]) ? Get(ops[1]) : Get(ops[0]);
            }
        }
        ADD_FAILURE() << "cannot evaluate " << inst->FriendlyName();
        return 0;
    }

    Function* func_;
    // The parameter and the results computed so far in the current run; constants are decoded at
    // each use and not stored.
    Hashmap<const Value*, uint32_t, 64> values_;
};

class BuiltinPolyfillTest : public TransformTest {
  protected:
    /// A function `f(p)` returning `fn(p, extra...)`, the result named "x".
    template <typename... ARGS>
    Function* Build(core::BuiltinFn fn,
                    const core::type::Type* result,
                    const core::type::Type* param,
                    ARGS&&... extra) {
        Function* f = b.Function("f", result);
        FunctionParam* p = b.FunctionParam("p", param);
        f->SetParams({p});
        b.Append(f->Block(), [&] {
            // The parameter is the builtin's first argument and the extra arguments follow it, so
            // Build fits builtins whose varying input comes first.
            CoreBuiltinCall* call = b.Call(result, fn, p, std::forward<ARGS>(extra)...);
            // The name carries over to the instruction that stands in for the call, so the
            // expected texts show it as %x at the end of each rewrite.
            mod.SetName(call, "x");
            b.Return(f, call);
        });
        return f;
    }

    // Runs the polyfill without a census or noted calls. A failed ASSERT_EQ leaves only this
    // helper, and the calling test goes on.
    void Run(const BuiltinPolyfillConfig& config) {
        ASSERT_EQ(BuiltinPolyfill(mod, config), Success);
    }

    // Sets every field of the config, so each test also shows that the other rewrites leave its
    // output alone. A field added to the config has to be added here to get the same cover.
    BuiltinPolyfillConfig All() {
        BuiltinPolyfillConfig config;
        config.clamp_int = config.count_leading_zeros = config.count_trailing_zeros = true;
        config.first_leading_bit = config.first_trailing_bit = config.saturate = true;
        config.texture_sample_base_clamp_to_edge_2d_f32 = true;
        config.extract_bits = config.insert_bits = BuiltinPolyfillLevel::kClampParameters;
        return config;
    }
};

struct ScanCase {
    // Ends up in the test's name, so it must be unique in the table and use only letters, digits
    // and underscores.
    const char* name;
    core::BuiltinFn fn;
    // Picks i32 or u32 for both the parameter and the result.
    bool is_signed;
    /// Pairs of input and expected output, as 32-bit patterns.
    std::vector<std::pair<uint32_t, uint32_t>> values;
};

class BitScanTest : public BuiltinPolyfillTest, public testing::WithParamInterface<ScanCase> {};

// Checks a rewrite by what it computes instead of by its text, so the instructions may change as
// long as the results hold.
TEST_P(BitScanTest, GivesTheBuiltinsResults) {
    const ScanCase& c = GetParam();
    const core::type::Type* type = c.is_signed ? ty_i32() : ty_u32();
    Function* f = Build(c.fn, type, type);
    Run(All());
    ExpectValid();
    ScalarEvaluator eval(f);
    for (auto [in, out] : c.values) {
        EXPECT_EQ(eval.Run(in), out) << c.name << "(" << in << ")";
    }
    // A call left in place would print as "= " followed by the builtin's name.
    EXPECT_EQ(Str().find(std::string("= ") + core::ToString(c.fn)), std::string::npos) << Str();
}

// The inputs sit at the edges of the scans: zero, the lowest and highest bits, and negative
// numbers for i32. Counting zeros of 0 gives 32, while the first-bit builtins give 0xffffffff,
// which is -1 as i32. For a negative i32, firstLeadingBit wants the highest bit that differs from
// the sign: 0x80000000 complemented is 0x7fffffff, whose highest set bit is 30, and 0xffffffff
// becomes 0 and gives -1. firstTrailingBit ignores the sign, so 0xfffffff8 gives 3.
INSTANTIATE_TEST_SUITE_P(
    Values,
    BitScanTest,
    testing::Values(
        ScanCase{"CountLeadingZerosU32",
                 core::BuiltinFn::kCountLeadingZeros,
                 false,
                 {{0, 32}, {1, 31}, {0x80000000u, 0}, {0x00010000u, 15}, {0xffffffffu, 0}}},
        ScanCase{"CountLeadingZerosI32",
                 core::BuiltinFn::kCountLeadingZeros,
                 true,
                 {{0, 32}, {1, 31}, {0x80000000u, 0}, {0xffffffffu, 0}}},
        ScanCase{"CountTrailingZerosU32",
                 core::BuiltinFn::kCountTrailingZeros,
                 false,
                 {{0, 32}, {8, 3}, {1, 0}, {0x80000000u, 31}}},
        ScanCase{"FirstLeadingBitU32",
                 core::BuiltinFn::kFirstLeadingBit,
                 false,
                 {{0, 0xffffffffu}, {1, 0}, {0x80000000u, 31}, {0x00f00000u, 23}}},
        ScanCase{"FirstLeadingBitI32",
                 core::BuiltinFn::kFirstLeadingBit,
                 true,
                 {{0, 0xffffffffu},
                  {0xffffffffu, 0xffffffffu},
                  {1, 0},
                  {0xfffffffeu, 0},
                  {0x7fffffffu, 30},
                  {0x80000000u, 30}}},
        ScanCase{"FirstTrailingBitU32",
                 core::BuiltinFn::kFirstTrailingBit,
                 false,
                 {{0, 0xffffffffu}, {0x80000000u, 31}, {12, 2}, {1, 0}}},
        ScanCase{"FirstTrailingBitI32",
                 core::BuiltinFn::kFirstTrailingBit,
                 true,
                 {{0, 0xffffffffu}, {0xfffffff8u, 3}}}),
    [](const testing::TestParamInfo<ScanCase>& info) { return info.param.name; });

// Pins the binary search. Each step counts 16, 8, 4, 2 or 1 when that many top bits are zero, and
// all but the last shift them out. For 0x00010000 the steps give 0, 8, 4, 2 and 1, which or joins
// to 15. Zero passes every step but reaches only 31, so adding %18, which is 1 just for zero,
// makes it 32.
TEST_F(BuiltinPolyfillTest, CountLeadingZerosText) {
    Build(core::BuiltinFn::kCountLeadingZeros, ty_u32(), ty_u32());
    Run(All());
    EXPECT_EQ(Str(), Text(R"(
%f = func(%p:u32):u32 -> %b1 {
  %b1 = block {
    %3:bool = lte %p, 65535u
    %4:u32 = select 0u, 16u, %3
    %5:u32 = shiftl %p, %4
    %6:bool = lte %5, 16777215u
    %7:u32 = select 0u, 8u, %6
    %8:u32 = shiftl %5, %7
    %9:bool = lte %8, 268435455u
    %10:u32 = select 0u, 4u, %9
    %11:u32 = shiftl %8, %10
    %12:bool = lte %11, 1073741823u
    %13:u32 = select 0u, 2u, %12
    %14:u32 = shiftl %11, %13
    %15:bool = lte %14, 2147483647u
    %16:u32 = select 0u, 1u, %15
    %17:bool = eq %14, 0u
    %18:u32 = select 0u, 1u, %17
    %19:u32 = or %16, %18
    %20:u32 = or %13, %19
    %21:u32 = or %10, %20
    %22:u32 = or %7, %21
    %23:u32 = or %4, %22
    %x:u32 = add %23, %18
    ret %x
  }
}
)"));
}

// Covers vectors, which ScalarEvaluator cannot run: the same steps work on each component, with
// splat constants. %6 complements the components with bit 31 set, so the search is for a one in
// either case. Each step moves down the upper half if it holds a one: 0x00f00000 gives 16, 0, 4, 2
// and 1, joined to 23. The offsets are all 0 for both 0 and 1, so %30 tests what is left after the
// shifts and turns the result for 0 into all ones.
TEST_F(BuiltinPolyfillTest, FirstLeadingBitOfSignedVector) {
    const auto* vec3i = ty_vec(ty_i32(), 3);
    Build(core::BuiltinFn::kFirstLeadingBit, vec3i, vec3i);
    Run(All());
    EXPECT_EQ(Str(), Text(R"(
%f = func(%p:vec3<i32>):vec3<i32> -> %b1 {
  %b1 = block {
    %3:vec3<u32> = bitcast %p
    %4:vec3<u32> = complement %3
    %5:vec3<bool> = lt %3, vec3<u32>(2147483648u)
    %6:vec3<u32> = select %4, %3, %5
    %7:vec3<u32> = and %6, vec3<u32>(4294901760u)
    %8:vec3<bool> = eq %7, vec3<u32>(0u)
    %9:vec3<u32> = select vec3<u32>(16u), vec3<u32>(0u), %8
    %10:vec3<u32> = shiftr %6, %9
    %11:vec3<u32> = and %10, vec3<u32>(65280u)
    %12:vec3<bool> = eq %11, vec3<u32>(0u)
    %13:vec3<u32> = select vec3<u32>(8u), vec3<u32>(0u), %12
    %14:vec3<u32> = shiftr %10, %13
    %15:vec3<u32> = and %14, vec3<u32>(240u)
    %16:vec3<bool> = eq %15, vec3<u32>(0u)
    %17:vec3<u32> = select vec3<u32>(4u), vec3<u32>(0u), %16
    %18:vec3<u32> = shiftr %14, %17
    %19:vec3<u32> = and %18, vec3<u32>(12u)
    %20:vec3<bool> = eq %19, vec3<u32>(0u)
    %21:vec3<u32> = select vec3<u32>(2u), vec3<u32>(0u), %20
    %22:vec3<u32> = shiftr %18, %21
    %23:vec3<u32> = and %22, vec3<u32>(2u)
    %24:vec3<bool> = eq %23, vec3<u32>(0u)
    %25:vec3<u32> = select vec3<u32>(1u), vec3<u32>(0u), %24
    %26:vec3<u32> = or %21, %25
    %27:vec3<u32> = or %17, %26
    %28:vec3<u32> = or %13, %27
    %29:vec3<u32> = or %9, %28
    %30:vec3<bool> = eq %22, vec3<u32>(0u)
    %31:vec3<u32> = select %29, vec3<u32>(4294967295u), %30
    %x:vec3<i32> = bitcast %31
    ret %x
  }
}
)"));
}

TEST_F(BuiltinPolyfillTest, ClampOfIntegersOnly) {
    // The low bound is applied first: 9 passes max as 9 and min makes it 3, while -5 becomes 0 and
    // stays 0.
    Build(core::BuiltinFn::kClamp, ty_i32(), ty_i32(), core::i32(0), core::i32(3));
    Function* g = b.Function("g", ty_f32());
    FunctionParam* p = b.FunctionParam("p", ty_f32());
    g->SetParams({p});
    b.Append(g->Block(), [&] {
        // The same builtin on f32 has to survive although clamp_int is set, as the rewrite is
        // chosen by the type as well as the builtin.
        b.Return(g, b.Call(ty_f32(), core::BuiltinFn::kClamp, p, core::f32(0.0f), core::f32(1.0f)));
    });
    Run(All());
    EXPECT_EQ(Str(), Text(R"(
%f = func(%p:i32):i32 -> %b1 {
  %b1 = block {
    %3:i32 = max %p, 0i
    %x:i32 = min %3, 3i
    ret %x
  }
}
%g = func(%p_1:f32):f32 -> %b2 {  # %p_1: 'p'
  %b2 = block {
    %7:f32 = clamp %p_1, 0.0f, 1.0f
    ret %7
  }
}
)"));
}

TEST_F(BuiltinPolyfillTest, NotesTheCallsOfSelectedBuiltinsForALaterPass) {
    Build(core::BuiltinFn::kClamp, ty_i32(), ty_i32(), core::i32(0), core::i32(3));
    Function* g = b.Function("g", ty_f32());
    FunctionParam* p = b.FunctionParam("p", ty_f32());
    g->SetParams({p});
    CoreBuiltinCall* kept = nullptr;
    b.Append(g->Block(), [&] {
        kept = b.Call(ty_f32(), core::BuiltinFn::kClamp, p, core::f32(0.0f), core::f32(1.0f));
        b.Return(g, kept);
    });
    // The braces matter: without them the array's bools would start out indeterminate, and random
    // builtins could count as selected.
    BuiltinFnSet selected{};
    selected[static_cast<uint8_t>(core::BuiltinFn::kClamp)] = true;
    // The module has no min call when the polyfill starts; the one visited below is made by the
    // polyfill. Max is left unselected, yet it is visited too, so a pass that uses the notes must
    // check each call's builtin itself.
    selected[static_cast<uint8_t>(core::BuiltinFn::kMin)] = true;
    InstructionCensus census(mod);
    // Only a pointer to the set is kept, so the set has to outlive the notes.
    NotedCalls noted{.selected = &selected};
    ASSERT_EQ(BuiltinPolyfill(mod, All(), &census, &noted), Success);
    // The integer clamp that the polyfill replaced is left out; the calls it made in its place,
    // of any builtin, come after the float clamp, which stays.
    std::vector<std::string> visited;
    noted.calls.ForEach(census, [&](CoreBuiltinCall* call) {
        visited.push_back(std::string(core::ToString(call->Func())) + ":" +
                          call->Result()->Type()->FriendlyName());
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"clamp:f32", "max:i32", "min:i32"}));
    // The list has two entries and one of them is the float clamp, so the max and min visited
    // cannot both come from it. ForEach needs the census to reach the calls made during the
    // polyfill.
    EXPECT_EQ(noted.calls.instructions.Length(), 2u);
    EXPECT_EQ(noted.calls.instructions[1], kept);
}

// The bounds take the vector's own type, as f16 splats. The clamp made here is of floats, so it
// stays a clamp even with clamp_int set.
TEST_F(BuiltinPolyfillTest, SaturateOfHalfVector) {
    const auto* vec4h = ty_vec(mod.Types().GetF16(), 4);
    Build(core::BuiltinFn::kSaturate, vec4h, vec4h);
    Run(All());
    EXPECT_EQ(Str(), Text(R"(
%f = func(%p:vec4<f16>):vec4<f16> -> %b1 {
  %b1 = block {
    %x:vec4<f16> = clamp %p, vec4<f16>(0.0h), vec4<f16>(1.0h)
    ret %x
  }
}
)"));
}

// The builtins stay, with new offset and count operands. The count is limited by what the clamped
// offset leaves: for offset 40 and count 5 the offset becomes 32, the room 0 and the count 0.
// Taking 32 - 40 from the raw offset would wrap to a huge u32 and let the count of 5 through.
TEST_F(BuiltinPolyfillTest, BitRangesAreClampedInPlace) {
    Build(core::BuiltinFn::kExtractBits, ty_u32(), ty_u32(), core::u32(40), core::u32(5));
    Function* g = b.Function("g", ty_i32());
    FunctionParam* e = b.FunctionParam("e", ty_i32());
    FunctionParam* o = b.FunctionParam("o", ty_u32());
    FunctionParam* c = b.FunctionParam("c", ty_u32());
    g->SetParams({e, o, c});
    b.Append(g->Block(), [&] {
        // Here the offset and count are the third and fourth arguments, one place later than in
        // extractBits, and stay u32 although the value is i32.
        b.Return(g, b.Call(ty_i32(), core::BuiltinFn::kInsertBits, e, core::i32(7), o, c));
    });
    Run(All());
    EXPECT_EQ(Str(), Text(R"(
%f = func(%p:u32):u32 -> %b1 {
  %b1 = block {
    %3:u32 = min 40u, 32u
    %4:u32 = sub 32u, %3
    %5:u32 = min 5u, %4
    %x:u32 = extractBits %p, %3, %5
    ret %x
  }
}
%g = func(%e:i32, %o:u32, %c:u32):i32 -> %b2 {
  %b2 = block {
    %11:u32 = min %o, 32u
    %12:u32 = sub 32u, %11
    %13:u32 = min %c, %12
    %14:i32 = insertBits %e, 7i, %11, %13
    ret %14
  }
}
)"));
}

TEST_F(BuiltinPolyfillTest, UnknownLevelStopsTheTransform) {
    Build(core::BuiltinFn::kExtractBits, ty_u32(), ty_u32(), core::u32(40), core::u32(5));
    Function* g = b.Function("g", ty_u32());
    FunctionParam* p = b.FunctionParam("p", ty_u32());
    g->SetParams({p});
    // This second call is one that the config does select, so it would be rewritten if the walk
    // went on past the failing one. The unchanged text shows that it stops.
    b.Append(g->Block(),
             [&] { b.Return(g, b.Call(ty_u32(), core::BuiltinFn::kCountTrailingZeros, p)); });
    const std::string before = Str();
    BuiltinPolyfillConfig config = All();
    // The enum has a fixed underlying type, so it can hold 7 although no enumerator has that
    // value.
    config.extract_bits = static_cast<BuiltinPolyfillLevel>(7);
    ICECaptureForTesting capture;
    // Run still expects Success: the failure shows only in the captured messages and the untouched
    // module. The capture has to exist before this call to receive them.
    Run(config);
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"KEST_UNIMPLEMENTED extractBits polyfill level",
                                        "KEST_ASSERT(replacement)"}));
    EXPECT_EQ(Str(), before);
}

// The half texel comes from the texture's size: at a width of 4 it is 0.5 / 4 = 0.125, so the
// coordinate is kept within 0.125 and 0.875. The size is u32 and must be converted before the
// division.
TEST_F(BuiltinPolyfillTest, TextureSampleBaseClampToEdge) {
    const auto* t2d =
        mod.Types().Get<core::type::SampledTexture>(core::type::TextureDimension::k2d, ty_f32());
    const auto* sampler = mod.Types().Get<core::type::Sampler>(core::type::SamplerKind::kSampler);
    Var* t = nullptr;
    Var* s = nullptr;
    b.Append(mod.root_block, [&] {
        t = b.Var("t", ty_ptr(core::AddressSpace::kHandle, t2d));
        t->SetBindingPoint(0, 0);
        s = b.Var("s", ty_ptr(core::AddressSpace::kHandle, sampler));
        s->SetBindingPoint(0, 1);
    });
    // Build does not fit here, since the coordinates are the third argument and the texture and
    // sampler have to be loaded from module variables.
    Function* f = b.Function("f", ty_vec(ty_f32(), 4));
    FunctionParam* uv = b.FunctionParam("uv", ty_vec(ty_f32(), 2));
    f->SetParams({uv});
    b.Append(f->Block(), [&] {
        Load* texture = b.Load(t);
        Load* samp = b.Load(s);
        CoreBuiltinCall* call = b.Call(
            ty_vec(ty_f32(), 4), core::BuiltinFn::kTextureSampleBaseClampToEdge, texture, samp, uv);
        mod.SetName(call, "x");
        b.Return(f, call);
    });
    Run(All());
    EXPECT_EQ(Str(), Text(R"(
%b1 = block {  # root
  %t:ptr<handle, texture_2d<f32>, read_write> = var @binding_point(0, 0)
  %s:ptr<handle, sampler, read_write> = var @binding_point(0, 1)
}

%f = func(%uv:vec2<f32>):vec4<f32> -> %b2 {
  %b2 = block {
    %5:texture_2d<f32> = load %t
    %6:sampler = load %s
    %7:vec2<u32> = textureDimensions %5
    %8:vec2<f32> = convert %7
    %9:vec2<f32> = div vec2<f32>(0.5f), %8
    %10:vec2<f32> = sub vec2<f32>(1.0f), %9
    %11:vec2<f32> = clamp %uv, %9, %10
    %x:vec4<f32> = textureSampleLevel %5, %6, %11, 0.0f
    ret %x
  }
}
)"));
}

// A default config has each rewrite off, so even a builtin that has a polyfill must stay as it is.
TEST_F(BuiltinPolyfillTest, NothingSelectedChangesNothing) {
    Build(core::BuiltinFn::kCountLeadingZeros, ty_u32(), ty_u32());
    const std::string before = Str();
    Run(BuiltinPolyfillConfig{});
    EXPECT_EQ(Str(), before);
}

}  // namespace
}  // namespace kest::core::ir::transform
