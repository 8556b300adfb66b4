// Tests of Lower and of WgslToIR, the reader's road into core IR: WGSL text in, IR text out.

#include "kest/lang/wgsl/reader/lower/lower.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/wgsl/ir/builtin_call.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::reader {
namespace {

// Sends WGSL source through WgslToIR and compares the resulting text with an expected string. Read
// gathers the outcome into one string, whether a failure, leftover dialect calls, validator
// complaints, internal errors or the disassembled module, so an unexpected problem shows up as a
// text difference. Text drops the newline after the opening of a raw string, which lets the
// expected IR start on a line of its own. The last test builds its module by hand and calls Lower
// directly.
std::string Text(const char* raw) {
    return raw[0] == '\n' ? std::string(raw + 1) : std::string(raw);
}

/// The core IR text of `source` through WgslToIR, checked by the validator, with the internal
/// compiler errors raised on the way.
std::string Read(const std::string& source) {
    // Opened first, so that it covers reading, lowering, validation and disassembly alike.
    ICECaptureForTesting ices;
    Source::File file("test.wgsl", source);
    auto result = WgslToIR(&file);
    std::string out;
    if (result != Success) {
        out = "failure: " + result.Failure().reason.Str();
    } else {
        for (core::ir::Instruction* inst : result->instruction_arena.Objects()) {
            // The arena still lists destroyed instructions, and Lower destroys the calls it
            // replaces, so only live ones count as left over.
            if (inst->Alive() && inst->Is<wgsl::ir::BuiltinCall>()) {
                out += "WGSL call left: " + inst->FriendlyName() + "\n";
            }
        }
        auto valid = core::ir::Validate(*result);
        if (valid != Success) {
            // An invalid module is still disassembled below, so the mismatch shows the IR along
            // with the complaint.
            out += "invalid: " + core::ir::DescribeDiagnostics(valid.Failure().reason);
        }
        out += core::ir::Disassemble(*result);
    }
    for (const std::string& message : ices.Messages()) {
        out += "ice: " + message + "\n";
    }
    return out;
}

struct Case {
    const char* name;
    const char* wgsl;
    const char* ir;
};

class LowerTest : public testing::TestWithParam<Case> {};

TEST_P(LowerTest, Text) {
    const std::string actual = Read(GetParam().wgsl);
    EXPECT_EQ(actual, Text(GetParam().ir)) << GetParam().wgsl;
}

// Unnamed values are numbered together with functions and parameters: in the `max` case %f, %a, %b
// and %x take 1 to 4, so the product is %5. There `%x` keeps its name because the core call takes
// over the result value, while `v` of the workgroupUniformLoad case becomes a plain %4, as its
// uses move to the result of the new load. The textureLoad case guards the mapping of functions
// that follow workgroupUniformLoad in the WGSL enum, whose core values are one lower.
const Case kCases[] = {
    {"NoDialectCallsComesBackUnchanged", "fn f(a : i32) -> i32 { return a + 1; }", R"(
%f = func(%a:i32):i32 -> %b1 {
  %b1 = block {
    %3:i32 = add %a, 1i
    ret %3
  }
}
)"},
    {"MaxKeepsArgumentsAndResult",
     "fn f(a : i32, b : i32) -> i32 { let x = max(a, b); return x * 2; }", R"(
%f = func(%a:i32, %b:i32):i32 -> %b1 {
  %b1 = block {
    %x:i32 = max %a, %b
    %5:i32 = mul %x, 2i
    ret %5
  }
}
)"},
    {"WorkgroupUniformLoadBecomesBarrierLoadBarrier",
     "var<workgroup> p : u32;\n@compute @workgroup_size(4) fn main() {\n"
     "  let v = workgroupUniformLoad(&p);\n  if (v > 3u) { workgroupBarrier(); }\n}",
     R"(
%b1 = block {  # root
  %p:ptr<workgroup, u32, read_write> = var
}

%main = @compute @workgroup_size(4, 1, 1) func():void -> %b2 {
  %b2 = block {
    %3:void = workgroupBarrier
    %4:u32 = load %p
    %5:void = workgroupBarrier
    %6:bool = gt %4, 3u
    if %6 [t: %b3] {  # if_1
      %b3 = block {  # true
        %7:void = workgroupBarrier
        exit_if  # if_1
      }
    }
    ret
  }
}
)"},
    {"TextureLoadIsNotItsNumericNeighbour",
     "@group(0) @binding(0) var t : texture_2d<f32>;\n"
     "@fragment fn main() -> @location(0) vec4f {\n"
     "  return textureLoad(t, vec2i(0, 0), i32(textureNumLevels(t)) - 1);\n}",
     R"(
%b1 = block {  # root
  %t:ptr<handle, texture_2d<f32>, read> = var @binding_point(0, 0)
}

%main = @fragment func():vec4<f32> [@location(0)] -> %b2 {
  %b2 = block {
    %3:texture_2d<f32> = load %t
    %4:texture_2d<f32> = load %t
    %5:u32 = textureNumLevels %4
    %6:i32 = convert %5
    %7:i32 = sub %6, 1i
    %8:vec4<f32> = textureLoad %3, vec2<i32>(0i), %7
    ret %8
  }
}
)"},
    {"SyntaxErrorIsTheFailure", "fn f( {", R"(
failure: test.wgsl:1:7 error: expected ')' for function declaration
fn f( {
      ^

test.wgsl:1:8 error: expected '}' for function body
fn f( {
       ^
)"},
    {"ResolverErrorIsTheFailure", "fn f() -> i32 { return x; }", R"(
failure: test.wgsl:1:24 error: unresolved identifier 'x'
fn f() -> i32 { return x; }
                       ^
)"},
};
// The case name becomes part of the test name, so it must be unique and consist of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(WgslToIR, LowerTest, testing::ValuesIn(kCases), [](const auto& info) {
    return std::string(info.param.name);
});

TEST(LowerTest, InternalEntryIsAnInternalErrorAndStays) {
    ICECaptureForTesting ices;
    core::ir::Module mod;
    core::ir::Builder b(mod);
    core::ir::Function* f = b.Function("f", mod.Types().GetVoid());
    b.Append(f->Block(), [&] {
        // kNone has no core counterpart, so CoreFunctionOf returns nothing for it and Lower takes
        // its error branch.
        b.Call<wgsl::ir::BuiltinCall>(mod.Types().GetVoid(), wgsl::BuiltinFn::kNone);
        b.Return(f);
    });
    auto result = Lower(mod);
    // The validator finds no overload for the call (an internal error of its own); the rewrite
    // then reports the entry and leaves the call alone.
    ASSERT_EQ(result, Success);
    EXPECT_EQ(ices.Messages(), (std::vector<std::string>{"KEST_ASSERT(fn != BuiltinFn::kNone)",
                                                         "unhandled builtin function: <none>"}));
    // The `wgsl.` prefix shows that the dialect call is still in place.
    EXPECT_EQ(core::ir::Disassemble(mod), Text(R"(
%f = func():void -> %b1 {
  %b1 = block {
    %2:void = wgsl.<none>
    ret
  }
}
)"));
}

}  // namespace
}  // namespace kest::wgsl::reader
