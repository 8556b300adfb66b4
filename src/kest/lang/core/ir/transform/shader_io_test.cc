// Tests of ir::transform::WrapEntryPointIO with a backend that records what it is given.

#include "kest/lang/core/ir/transform/shader_io.h"

#include <memory>
#include <string>

#include "kest/lang/core/ir/transform/transform_test_helper.h"

namespace kest::core::ir::transform {
namespace {

/// Describes attributes as "@location(n) @interpolate @builtin(name) @invariant".
std::string Describe(const core::type::StructMemberAttributes& attributes) {
    // Each part brings its own leading space, so the text can follow a type name directly and is
    // empty without attributes. Interpolation shows only as present or absent; the tests don't see
    // which type or sampling was passed.
    std::string out;
    if (attributes.location) {
        out += " @location(" + std::to_string(*attributes.location) + ")";
    }
    if (attributes.interpolation) {
        out += " @interpolate";
    }
    if (attributes.builtin) {
        out += " @builtin(" + std::string(core::ToString(*attributes.builtin)) + ")";
    }
    if (attributes.invariant) {
        out += " @invariant";
    }
    return out;
}

/// Logs every call; inputs read as zeros, outputs are recorded only.
struct RecordingBackend : ShaderIOBackendState {
    RecordingBackend(Module& mod, Function* f, std::string& log, bool point_size)
        : ShaderIOBackendState(mod, f), log_(log), point_size_(point_size) {}

    Vector<Value*, 4> FinalizeInputs() override {
        // Logging here instead of in AddInput shows the final list in index order, and proves that
        // declaration was over before this call.
        for (const IOEntry& entry : inputs) {
            log_ += "in " + entry.name.Name() + ":" + entry.type->FriendlyName() +
                    Describe(entry.attributes) + "\n";
        }
        return {};
    }
    Value* FinalizeOutputs() override {
        for (const IOEntry& entry : outputs) {
            log_ += "out " + std::string(entry.name.NameView()) + ":" + entry.type->FriendlyName() +
                    Describe(entry.attributes) + "\n";
        }
        // Null makes the wrapper return void, which is why the expected wrappers end in a bare
        // `ret`.
        return nullptr;
    }
    Value* GetInput(Builder& builder, uint32_t index) override {
        log_ += "get " + std::to_string(index) + "\n";
        // A constant is no instruction, so it appears inline as an operand in the expected text,
        // such as `0u` in a call.
        return builder.Constant(ir.constant_manager.Zero(inputs[index].type));
    }
    void SetOutput(Builder&, uint32_t index, Value*) override {
        // The value is dropped, so the log proves which outputs are set and in what order, not
        // what they receive.
        log_ += "set " + std::to_string(index) + "\n";
    }
    bool NeedsVertexPointSize() const override { return point_size_; }

    // Refers to the fixture's string, because the backend is destroyed at the end of its entry
    // point while the log is checked after the whole run.
    std::string& log_;
    bool point_size_;
};

class ShaderIOTest : public TransformTest {
  protected:
    void Run(bool point_size = false) {
        WrapEntryPointIO(mod, [&](Module& m, Function* f) {
            // Runs before the rename, so the log shows "main" and not "main_inner".
            log += "backend for " + m.NameOf(f).Name() + "\n";
            return std::make_unique<RecordingBackend>(m, f, log, point_size);
        });
    }

    core::type::StructMemberAttributes Location(uint32_t location, bool interpolate = false) {
        core::type::StructMemberAttributes attributes;
        attributes.location = location;
        if (interpolate) {
            // Any value would do for the log; what counts is that the optional is set, so that
            // tests can see it kept or dropped.
            attributes.interpolation = {core::InterpolationType::kLinear,
                                        core::InterpolationSampling::kCentroid};
        }
        return attributes;
    }

    core::type::StructMemberAttributes Builtin(core::BuiltinValue builtin) {
        core::type::StructMemberAttributes attributes;
        attributes.builtin = builtin;
        return attributes;
    }

    std::string log;
};

// Covers both reasons to skip a function: `helper` has no pipeline stage, and `cs` has one but
// neither parameters nor a result. The empty log shows that the factory was never called.
TEST_F(ShaderIOTest, EntryPointsWithoutInterfaceStay) {
    Function* helper = b.Function("helper", ty_i32());
    b.Append(helper->Block(), [&] { b.Return(helper, core::i32(1)); });
    Function* cs = b.Function("cs", ty_void(), Function::PipelineStage::kCompute,
                              std::array<uint32_t, 3>{1, 1, 1});
    b.Append(cs->Block(), [&] { b.Return(cs); });
    const std::string before = Str();
    Run();
    EXPECT_EQ(Str(), before);
    EXPECT_EQ(log, "");
}

TEST_F(ShaderIOTest, VertexStructureOutputAndPointSize) {
    const auto* vec4f = ty_vec(ty_f32(), 4);
    const core::type::Struct* out = mod.Types().GetStruct(
        mod.symbol_table.Register("Out"),
        {{mod.symbol_table.Register("color"), vec4f, Location(0, true)},
         {mod.symbol_table.Register("pos"), vec4f, Builtin(core::BuiltinValue::kPosition)}});
    Function* vs = b.Function("main", out, Function::PipelineStage::kVertex);
    FunctionParam* vi = b.FunctionParam("vi", ty_u32());
    vi->SetBuiltin(FunctionParam::Builtin::kVertexIndex);
    // Set along with the builtin to check that invariance travels independently of it.
    vi->SetInvariant(true);
    vs->SetParams({vi});
    b.Append(vs->Block(), [&] { b.Return(vs, b.Constant(mod.constant_manager.Zero(out))); });
    Run(true);
    // The members take outputs 0 and 1 and the point size follows as 2. `color` keeps its
    // interpolation because this is a vertex output.
    EXPECT_EQ(log, R"(backend for main
in vi:u32 @builtin(vertex_index) @invariant
out Out_color:vec4<f32> @location(0) @interpolate
out Out_pos:vec4<f32> @builtin(position)
out vertex_point_size:f32 @builtin(__point_size)
get 0
set 0
set 1
set 2
)");
    // The attributes were handed to the backend, so the members of the original type object must
    // now be bare.
    for (const core::type::StructMember* member : out->Members()) {
        EXPECT_FALSE(member->Attributes().location.has_value());
        EXPECT_FALSE(member->Attributes().builtin.has_value());
        EXPECT_FALSE(member->Attributes().interpolation.has_value());
    }
    // The inner function has lost its stage and the builtin on `vi`. Both accesses remain although
    // the backend discards their values, since the driver emits them before calling SetOutput.
    EXPECT_EQ(Str(), Text(R"(
Out = struct @align(16) {
  color:vec4<f32> @offset(0)
  pos:vec4<f32> @offset(16)
}

%main_inner = func(%vi:u32):Out -> %b1 {
  %b1 = block {
    ret Out(vec4<f32>(0.0f))
  }
}
%main = @vertex func():void -> %b2 {
  %b2 = block {
    %4:Out = call %main_inner, 0u
    %5:vec4<f32> = access %4, 0u
    %6:vec4<f32> = access %4, 1u
    ret
  }
}
)"));
}

TEST_F(ShaderIOTest, FragmentStructureInputAndComputeWorkgroupSize) {
    const auto* vec4f = ty_vec(ty_f32(), 4);
    // Mixes an interpolated location, a plain location and a builtin, so the log can show that
    // each member keeps its own attributes.
    const core::type::Struct* in = mod.Types().GetStruct(
        mod.symbol_table.Register("In"),
        {{mod.symbol_table.Register("a"), vec4f, Location(0, true)},
         {mod.symbol_table.Register("b"), ty_f32(), Location(1)},
         {mod.symbol_table.Register("c"), ty_bool(), Builtin(core::BuiltinValue::kFrontFacing)}});
    Function* fs = b.Function("fs", ty_f32(), Function::PipelineStage::kFragment);
    FunctionParam* s = b.FunctionParam("s", in);
    FunctionParam* x = b.FunctionParam("x", ty_f32());
    x->SetLocation(
        2, Interpolation{core::InterpolationType::kFlat, core::InterpolationSampling::kUndefined});
    fs->SetParams({s, x});
    // The interpolation is given on purpose: a fragment output must lose it, so the log expects
    // `@location(0)` alone, while input `x` keeps `@interpolate`.
    fs->SetReturnLocation(
        0, Interpolation{core::InterpolationType::kFlat, core::InterpolationSampling::kUndefined});
    b.Append(fs->Block(), [&] { b.Return(fs, x); });
    // A size of 8 in the first dimension makes it visible that the wrapper gets this function's
    // size and the inner function keeps none.
    Function* cs = b.Function("cs", ty_void(), Function::PipelineStage::kCompute,
                              std::array<uint32_t, 3>{8, 1, 1});
    FunctionParam* li = b.FunctionParam("li", ty_u32());
    li->SetBuiltin(FunctionParam::Builtin::kLocalInvocationIndex);
    cs->SetParams({li});
    b.Append(cs->Block(), [&] { b.Return(cs); });
    Run();
    // Inputs 0 to 2 are the members of `s` and 3 is `x`, so numbering runs on across parameters.
    // It restarts at 0 for `cs`, which has a backend of its own and, returning void, sets no
    // output.
    EXPECT_EQ(log, R"(backend for fs
in In_a:vec4<f32> @location(0) @interpolate
in In_b:f32 @location(1)
in In_c:bool @builtin(front_facing)
in x:f32 @location(2) @interpolate
out kest_symbol:f32 @location(0)
get 0
get 1
get 2
get 3
set 0
backend for cs
in li:u32 @builtin(local_invocation_index)
get 0
)");
    // The wrappers come after both inner functions because new functions are appended to the
    // module. `%7` rebuilds the structure from its three separate inputs before the call.
    EXPECT_EQ(Str(), Text(R"(
In = struct @align(16) {
  a:vec4<f32> @offset(0)
  b:f32 @offset(16)
  c:bool @offset(20)
}

%fs_inner = func(%s:In, %x:f32):f32 -> %b1 {
  %b1 = block {
    ret %x
  }
}
%cs_inner = func(%li:u32):void -> %b2 {
  %b2 = block {
    ret
  }
}
%fs = @fragment func():void -> %b3 {
  %b3 = block {
    %7:In = construct vec4<f32>(0.0f), 0.0f, false
    %8:f32 = call %fs_inner, %7, 0.0f
    ret
  }
}
%cs = @compute @workgroup_size(8, 1, 1) func():void -> %b4 {
  %b4 = block {
    %10:void = call %cs_inner, 0u
    ret
  }
}
)"));
}

}  // namespace
}  // namespace kest::core::ir::transform
