// Tests of the validator's checks of functions, entry points and their interface attributes.
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/resolver/validator_test_helper.h"

namespace kest::wgsl::resolver {
namespace {

/// A vertex entry point that produces a position, around which other declarations stand.
constexpr const char* kVertexReturn = " -> @builtin(position) vec4<f32> { return vec4<f32>(); }";

// Builds a shader holding one function with the given number of i32 parameters, so that the
// parameter limit can be tested on both sides without writing out hundreds of them.
// WithParameters(2) gives "fn f(p0 : i32, p1 : i32) {}", and WithParameters(0) gives "fn f() {}".
std::string WithParameters(size_t count) {
    // The text stops right after the opening parenthesis, so the loop can add parameters directly
    // and a count of zero still leaves a well-formed empty list.
    std::string text = "fn f(";
    // The index runs from 0 to count - 1, so 256 parameters are named p0 to p255. The number in
    // each name keeps the names distinct; a repeated name would bring in a fault other than the
    // one about the count.
    for (size_t i = 0; i < count; i++) {
        // The comma goes before each parameter but the first, which leaves no trailing comma to
        // remove. The parentheses around the choice are needed: the conditional operator binds
        // more loosely than +, so without them the first parameter would be just "p", with neither
        // number nor type.
        text += (i == 0 ? "p" : ", p") + std::to_string(i) + " : i32";
    }
    // The function has no return type, so its empty body needs no return statement, and no stage
    // attribute, so its parameters need no entry point attributes. The number of parameters is
    // then the one thing that differs between the 255 and 256 cases.
    return text + ") {}";
}

// Fixture with no state of its own; it exists to carry an InvalidCase as the test parameter. Every
// table of cases below instantiates this same fixture, so each needs its own prefix. The prefix
// also becomes part of the test name, which lets one group be run alone with a filter such as
// Functions/ValidatorFunctionCase.*.
class ValidatorFunctionCase : public testing::TestWithParam<InvalidCase> {};
// GoogleTest runs this body once for each InvalidCase of each instantiation. Adding a check
// therefore means adding a table entry, not another test body. An entry gives a name, a shader
// with a fault, the diagnostics expected for it, and a close variant of the shader without that
// fault.
TEST_P(ValidatorFunctionCase, Check) {
    // GetParam returns the entry that this run was instantiated with. The whole comparison is left
    // to the shared helper, so entries in all the tables are judged by the same rules.
    CheckCase(GetParam());
}

// Rules on the function itself: stage attributes, parameter count, return type, control flow and
// bindings. The second shader of an entry changes as little as possible, which shows where the
// limit lies: 256 parameters fail and 255 pass. EmptyBodyWithResult is mended with a loop that
// returns, not with a final return. ResourceBindingCollisionThroughACall keeps both variables on
// @group(1) @binding(0) but lets main use a and other reach b through g, so the collision is
// counted for each entry point, not for the module. CaseName supplies the test name suffixes,
// which GoogleTest requires to be unique within an instantiation.
INSTANTIATE_TEST_SUITE_P(
    Functions,
    ValidatorFunctionCase,
    testing::Values(
        InvalidCase{
            "WorkgroupSizeOutsideCompute",
            "@workgroup_size(1) fn f() {}",
            {Error("workgroup_size", "@workgroup_size is only valid for compute stages")},
            "@compute @workgroup_size(1) fn f() {}",
        },
        InvalidCase{
            "WorkgroupSizeOnFragment",
            "@fragment @workgroup_size(8, 8) fn f() {}",
            {Error("workgroup_size", "@workgroup_size is only valid for compute stages")},
            "@fragment fn f() {}",
        },
        InvalidCase{
            "MustUseWithoutResult",
            "@must_use fn f() {}",
            {Error("must_use", "@must_use can only be applied to functions that return a value")},
            "@must_use fn f() -> i32 { return 1; }",
        },
        InvalidCase{
            "TooManyParameters",
            WithParameters(256),
            {Error("fn", "function declares 256 parameters, maximum is 255")},
            WithParameters(255),
        },
        InvalidCase{
            "NonConstructibleReturnType",
            "fn f() -> atomic<i32> {}",
            {Error("atomic<i32>", "function return type must be a constructible type")},
            "fn f() -> i32 { return 1; }",
        },
        InvalidCase{
            "MissingReturn",
            "fn f(c : bool) -> i32 { if (c) { return 1; } }",
            {Error("fn", "missing return at end of function")},
            "fn f(c : bool) -> i32 { if (c) { return 1; } return 0; }",
        },
        InvalidCase{
            "EmptyBodyWithResult",
            "fn f() -> vec2<f32> {}",
            {Error("fn", "missing return at end of function")},
            "fn f() -> vec2<f32> { loop { return vec2<f32>(); } }",
        },
        InvalidCase{
            "ComputeWithoutWorkgroupSize",
            "@compute fn main() {}",
            {Error("fn main", "a compute shader must include 'workgroup_size' in its attributes")},
            "@compute @workgroup_size(64) fn main() {}",
        },
        InvalidCase{
            "VertexWithoutPosition",
            "@vertex fn main() -> @location(0) vec4<f32> { return vec4<f32>(); }",
            {Error("fn main",
                   "a vertex shader must include the 'position' builtin in its return type")},
            "@vertex fn main() -> @builtin(position) vec4<f32> { return vec4<f32>(); }",
        },
        InvalidCase{
            "ResourceBindingCollision",
            "@group(0) @binding(1) var<uniform> a : vec4<f32>;\n"
            "@group(0) @binding(1) var<uniform> b : vec4<f32>;\n"
            "@fragment fn main() -> @location(0) vec4<f32> { return a + b; }",
            {Error("b :",
                   "entry point 'main' references multiple variables that use the same "
                   "resource binding @group(0), @binding(1)"),
             Note("a :", "first resource binding usage declared here")},
            "@group(0) @binding(1) var<uniform> a : vec4<f32>;\n"
            "@group(0) @binding(2) var<uniform> b : vec4<f32>;\n"
            "@fragment fn main() -> @location(0) vec4<f32> { return a + b; }",
        },
        InvalidCase{
            "ResourceBindingCollisionThroughACall",
            "@group(1) @binding(0) var<uniform> a : vec4<f32>;\n"
            "@group(1) @binding(0) var<storage> b : vec4<f32>;\n"
            "fn g() -> vec4<f32> { return b; }\n"
            "@fragment fn main() -> @location(0) vec4<f32> { return a + g(); }",
            {Error("b :",
                   "entry point 'main' references multiple variables that use the same "
                   "resource binding @group(1), @binding(0)"),
             Note("a :", "first resource binding usage declared here")},
            "@group(1) @binding(0) var<uniform> a : vec4<f32>;\n"
            "@group(1) @binding(0) var<storage> b : vec4<f32>;\n"
            "fn g() -> vec4<f32> { return b; }\n"
            "@fragment fn main() -> @location(0) vec4<f32> { return a; }\n"
            "@fragment fn other() -> @location(0) vec4<f32> { return g(); }",
        }),
    CaseName{});

// Each builtin is tied to a stage, a direction and a type, and an entry breaks one of these.
// Position is accepted as vertex output and fragment input, but rejected as vertex input and
// compute output; sample_mask is accepted both into and out of a fragment shader.
// SubgroupSizeWithoutExtension declares the value as i32, while its accepted variant uses u32, yet
// the expected error is about the extension: that check has to come before the type check. Vertex
// shaders end in kVertexReturn so that a missing position adds no error, and the std::string
// around an operand is needed because two character pointers cannot be added.
INSTANTIATE_TEST_SUITE_P(
    BuiltinValues,
    ValidatorFunctionCase,
    testing::Values(
        InvalidCase{
            "PositionAsVertexInput",
            "@vertex fn main(@builtin(position) p : vec4<f32>) -> @builtin(position) vec4<f32> "
            "{ return p; }",
            {Error("builtin(position) p",
                   "@builtin(position) cannot be used in input of vertex pipeline stage")},
            "@vertex fn main(@builtin(vertex_index) i : u32) -> @builtin(position) vec4<f32> "
            "{ return vec4<f32>(); }",
        },
        InvalidCase{
            "PositionOfVec3",
            "@fragment fn main(@builtin(position) p : vec3<f32>) {}",
            {Error("builtin", "store type of @builtin(position) must be 'vec4<f32>'")},
            "@fragment fn main(@builtin(position) p : vec4<f32>) {}",
        },
        InvalidCase{
            "PositionAsComputeOutput",
            "@compute @workgroup_size(1) fn main() -> @builtin(position) vec4<f32> "
            "{ return vec4<f32>(); }",
            {Error("builtin",
                   "@builtin(position) cannot be used in output of compute pipeline "
                   "stage")},
            "@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {}",
        },
        InvalidCase{
            "FragDepthAsInput",
            "@fragment fn main(@builtin(frag_depth) d : f32) {}",
            {Error("builtin",
                   "@builtin(frag_depth) cannot be used in input of fragment pipeline "
                   "stage")},
            "@fragment fn main() -> @builtin(frag_depth) f32 { return 0.5; }",
        },
        InvalidCase{
            "FrontFacingOfU32",
            "@fragment fn main(@builtin(front_facing) f : u32) {}",
            {Error("builtin", "store type of @builtin(front_facing) must be 'bool'")},
            "@fragment fn main(@builtin(front_facing) f : bool) {}",
        },
        InvalidCase{
            "SampleIndexAsOutput",
            "@fragment fn main() -> @builtin(sample_index) u32 { return 0u; }",
            {Error("builtin",
                   "@builtin(sample_index) cannot be used in output of fragment "
                   "pipeline stage")},
            "@fragment fn main(@builtin(sample_index) i : u32) {}",
        },
        InvalidCase{
            "SampleMaskInVertex",
            std::string("@vertex fn main(@builtin(sample_mask) m : u32)") + kVertexReturn,
            {Error("builtin(sample_mask)",
                   "@builtin(sample_mask) cannot be used in input of vertex pipeline stage")},
            "@fragment fn main(@builtin(sample_mask) m : u32) -> @builtin(sample_mask) u32 "
            "{ return m; }",
        },
        InvalidCase{
            "SampleMaskInCompute",
            "@compute @workgroup_size(1) fn main(@builtin(sample_mask) m : u32) {}",
            {Error("builtin",
                   "@builtin(sample_mask) cannot be used in input of compute pipeline stage")},
            "@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) m : u32) {}",
        },
        InvalidCase{
            "VertexIndexInFragment",
            "@fragment fn main(@builtin(vertex_index) i : u32) {}",
            {Error("builtin",
                   "@builtin(vertex_index) cannot be used in input of fragment "
                   "pipeline stage")},
            std::string("@vertex fn main(@builtin(vertex_index) i : u32)") + kVertexReturn,
        },
        InvalidCase{
            "InstanceIndexOfI32",
            std::string("@vertex fn main(@builtin(instance_index) i : i32)") + kVertexReturn,
            {Error("builtin(instance_index)",
                   "store type of @builtin(instance_index) must be 'u32'")},
            std::string("@vertex fn main(@builtin(instance_index) i : u32)") + kVertexReturn,
        },
        InvalidCase{
            "GlobalInvocationIdOfI32",
            "@compute @workgroup_size(1) fn main(@builtin(global_invocation_id) id : vec3<i32>) {}",
            {Error("builtin", "store type of @builtin(global_invocation_id) must be 'vec3<u32>'")},
            "@compute @workgroup_size(1) fn main(@builtin(global_invocation_id) id : vec3<u32>) {}",
        },
        InvalidCase{
            "WorkgroupIdInFragment",
            "@fragment fn main(@builtin(workgroup_id) id : vec3<u32>) {}",
            {Error("builtin",
                   "@builtin(workgroup_id) cannot be used in input of fragment "
                   "pipeline stage")},
            "@compute @workgroup_size(1) fn main(@builtin(workgroup_id) id : vec3<u32>) {}",
        },
        InvalidCase{
            "LocalInvocationIndexOfVector",
            "@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : vec3<u32>) "
            "{}",
            {Error("builtin", "store type of @builtin(local_invocation_index) must be 'u32'")},
            "@compute @workgroup_size(1) fn main(@builtin(local_invocation_id) i : vec3<u32>) {}",
        },
        InvalidCase{
            "NumWorkgroupsAsOutput",
            "@compute @workgroup_size(1) fn main() -> @builtin(num_workgroups) vec3<u32> "
            "{ return vec3<u32>(); }",
            {Error("builtin",
                   "@builtin(num_workgroups) cannot be used in output of compute "
                   "pipeline stage")},
            "@compute @workgroup_size(1) fn main(@builtin(num_workgroups) n : vec3<u32>) {}",
        },
        InvalidCase{
            "SubgroupSizeWithoutExtension",
            "@compute @workgroup_size(1) fn main(@builtin(subgroup_size) s : i32) {}",
            {Error("builtin",
                   "use of @builtin(subgroup_size) attribute requires enabling "
                   "extension 'brisalin_experimental_subgroups'")},
            "enable brisalin_experimental_subgroups;\n"
            "@compute @workgroup_size(1) fn main(@builtin(subgroup_size) s : u32) {}",
        },
        InvalidCase{
            "SubgroupInvocationIdOfI32",
            "enable brisalin_experimental_subgroups;\n"
            "@compute @workgroup_size(1) fn main(@builtin(subgroup_invocation_id) s : i32) {}",
            {Error("builtin(", "store type of @builtin(subgroup_invocation_id) must be 'u32'")},
            "enable brisalin_experimental_subgroups;\n"
            "@compute @workgroup_size(1) fn main(@builtin(subgroup_invocation_id) s : u32) {}",
        },
        InvalidCase{
            "SubgroupSizeInFragment",
            "enable brisalin_experimental_subgroups;\n"
            "@fragment fn main(@builtin(subgroup_size) s : u32) {}",
            {Error("builtin(", "@builtin(subgroup_size) is only valid as a compute shader input")},
            "enable brisalin_experimental_subgroups;\n"
            "@compute @workgroup_size(1) fn main(@builtin(subgroup_size) s : u32) {}",
        }),
    CaseName{});

// Two rules meet here: integral values, scalars or vectors, need flat interpolation, and flat
// takes no sampling parameter. The entries keep them apart. UnsignedVectorLinear is mended by
// changing vec2<u32> to vec2<f32> and leaving "linear, center" as it is, which shows that the
// element type was at fault. FlatWithSampling uses an f32, so the integral rule cannot be what
// rejects it, and its variant keeps a sampling parameter but moves to perspective.
INSTANTIATE_TEST_SUITE_P(
    Interpolation,
    ValidatorFunctionCase,
    testing::Values(
        InvalidCase{
            "IntegerPerspective",
            "@fragment fn main(@location(0) @interpolate(perspective) v : i32) {}",
            {Error("interpolate",
                   "interpolation type must be 'flat' for integral user-defined IO types")},
            "@fragment fn main(@location(0) @interpolate(flat) v : i32) {}",
        },
        InvalidCase{
            "UnsignedVectorLinear",
            "@fragment fn main(@location(0) @interpolate(linear, center) v : vec2<u32>) {}",
            {Error("interpolate",
                   "interpolation type must be 'flat' for integral user-defined IO types")},
            "@fragment fn main(@location(0) @interpolate(linear, center) v : vec2<f32>) {}",
        },
        InvalidCase{
            "FlatWithSampling",
            "@fragment fn main(@location(0) @interpolate(flat, center) v : f32) {}",
            {Error("interpolate",
                   "flat interpolation attribute must not have a sampling "
                   "parameter")},
            "@fragment fn main(@location(0) @interpolate(perspective, sample) v : f32) {}",
        }),
    CaseName{});

// Rules on how parameters, results and structure members form the stage interface. A fault in a
// structure member carries a note naming the entry point, because the member stands apart from it;
// a fault on a parameter or return type has no such note. Attributes are judged in source order:
// of @builtin and @location together, the second is the error and the first the note, and
// InterpolateOnComputeInput expects the error on @interpolate, which precedes @location.
// DuplicateInputLocation's accepted shader uses location 1 for an input and an output, so the
// directions are counted apart.
INSTANTIATE_TEST_SUITE_P(
    EntryPointInterface,
    ValidatorFunctionCase,
    testing::Values(
        InvalidCase{
            "DuplicateBuiltinInput",
            "@fragment fn main(@builtin(position) a : vec4<f32>,\n"
            "                  @builtin(position) b : vec4<f32>) {}",
            {Error("builtin(position) b",
                   "@builtin(position) appears multiple times as pipeline input")},
            "@fragment fn main(@builtin(position) a : vec4<f32>,\n"
            "                  @builtin(front_facing) b : bool) {}",
        },
        InvalidCase{
            "DuplicateBuiltinInStructureInput",
            "struct In { @builtin(sample_index) i : u32 }\n"
            "@fragment fn main(s : In, @builtin(sample_index) j : u32) {}",
            {Error("builtin(sample_index) j",
                   "@builtin(sample_index) appears multiple times as pipeline input")},
            "struct In { @builtin(sample_index) i : u32 }\n"
            "@fragment fn main(s : In) -> @builtin(sample_mask) u32 { return 1u; }",
        },
        InvalidCase{
            "BuiltinAndLocation",
            "@fragment fn main(@builtin(position) @location(0) p : vec4<f32>) {}",
            {Error("location", "multiple entry point IO attributes"),
             Note("builtin", "previously consumed @builtin")},
            "@fragment fn main(@builtin(position) p : vec4<f32>) {}",
        },
        InvalidCase{
            "LocationAndBuiltin",
            "@fragment fn main(@location(0) @builtin(position) p : vec4<f32>) {}",
            {Error("builtin", "multiple entry point IO attributes"),
             Note("location", "previously consumed @location")},
            "@fragment fn main(@location(0) p : vec4<f32>) {}",
        },
        InvalidCase{
            "ParameterWithoutAttribute",
            "@fragment fn main(v : f32) {}",
            {Error("v :", "missing entry point IO attribute on parameter")},
            "@fragment fn main(@location(0) v : f32) {}",
        },
        InvalidCase{
            "ReturnTypeWithoutAttribute",
            "@fragment fn main() -> vec4<f32> { return vec4<f32>(); }",
            {Error("vec4<f32> {", "missing entry point IO attribute on return type")},
            "@fragment fn main() -> @location(0) vec4<f32> { return vec4<f32>(); }",
        },
        InvalidCase{
            "MemberWithoutAttribute",
            "struct Out { @builtin(position) p : vec4<f32>, c : vec4<f32> }\n"
            "@vertex fn main() -> Out { return Out(); }",
            {Error("c :", "missing entry point IO attribute"),
             Note("fn main", "while analyzing entry point 'main'")},
            "struct Out { @builtin(position) p : vec4<f32>, @location(0) c : vec4<f32> }\n"
            "@vertex fn main() -> Out { return Out(); }",
        },
        InvalidCase{
            "NestedStructure",
            "struct In { a : f32 }\n"
            "struct Out { @builtin(position) p : vec4<f32>, i : In }\n"
            "@vertex fn main() -> Out { return Out(); }",
            {Error("i :", "nested structures cannot be used for entry point IO"),
             Note("fn main", "while analyzing entry point 'main'")},
            "struct In { a : f32 }\n"
            "struct Out { @builtin(position) p : vec4<f32>, @location(0) i : f32 }\n"
            "@vertex fn main() -> Out { return Out(); }",
        },
        InvalidCase{
            "IntegerVertexOutputWithoutInterpolation",
            "struct Out { @builtin(position) p : vec4<f32>, @location(0) v : u32 }\n"
            "@vertex fn main() -> Out { return Out(); }",
            {Error("v :",
                   "integral user-defined vertex outputs must have a flat interpolation attribute"),
             Note("fn main", "while analyzing entry point 'main'")},
            "struct Out { @builtin(position) p : vec4<f32>, @location(0) @interpolate(flat) v : "
            "u32 }\n"
            "@vertex fn main() -> Out { return Out(); }",
        },
        InvalidCase{
            "IntegerFragmentInputWithoutInterpolation",
            "@fragment fn main(@location(0) v : vec2<i32>) {}",
            {Error("v :",
                   "integral user-defined fragment inputs must have a flat interpolation "
                   "attribute")},
            "@fragment fn main(@location(0) @interpolate(flat) v : vec2<i32>) {}",
        },
        InvalidCase{
            "DuplicateInputLocation",
            "@fragment fn main(@location(1) a : f32, @location(1) b : f32) {}",
            {Error("location(1) b", "@location(1) appears multiple times")},
            "@fragment fn main(@location(1) a : f32, @location(2) b : f32) -> @location(1) f32 "
            "{ return a; }",
        },
        InvalidCase{
            "DuplicateLocationThroughStructure",
            "struct In { @location(3) a : f32 }\n"
            "@fragment fn main(s : In, @location(3) b : f32) {}",
            {Error("location(3) b", "@location(3) appears multiple times")},
            "struct In { @location(3) a : f32 }\n"
            "@fragment fn main(s : In, @location(4) b : f32) {}",
        },
        InvalidCase{
            "InvariantOnComputeInput",
            "@compute @workgroup_size(1)\n"
            "fn main(@builtin(local_invocation_index) @invariant i : u32) {}",
            {Error("invariant", "@invariant is not valid for compute shader inputs")},
            "@compute @workgroup_size(1)\nfn main(@builtin(local_invocation_index) i : u32) {}",
        },
        InvalidCase{
            "InterpolateOnComputeInput",
            "@compute @workgroup_size(1)\n"
            "fn main(@interpolate(flat) @location(0) v : u32) {}",
            {Error("interpolate", "@interpolate is not valid for compute shader inputs")},
            "@compute @workgroup_size(1)\nfn main(@builtin(workgroup_id) v : vec3<u32>) {}",
        },
        InvalidCase{
            "LocationOnComputeInput",
            "@compute @workgroup_size(1) fn main(@location(0) v : f32) {}",
            {Error("location", "@location is not valid for compute shader inputs")},
            "@compute @workgroup_size(1) fn main(@builtin(global_invocation_id) v : vec3<u32>) {}",
        },
        InvalidCase{
            "LocationOfBool",
            "@fragment fn main(@location(0) b : bool) {}",
            {Error("b :", "cannot apply @location to declaration of type 'bool'"),
             Note("location",
                  "@location must only be applied to declarations of numeric scalar "
                  "or numeric vector type")},
            "@fragment fn main(@location(0) @interpolate(flat) b : u32) {}",
        },
        InvalidCase{
            "InterpolateOnBuiltin",
            "@fragment fn main(@builtin(position) @interpolate(flat) p : vec4<f32>) {}",
            {Error("interpolate", "interpolate attribute must only be used with @location")},
            "@fragment fn main(@location(0) @interpolate(flat) p : vec4<f32>) {}",
        },
        InvalidCase{
            "InvariantOnLocation",
            "@fragment fn main(@location(0) @invariant v : vec4<f32>) {}",
            {Error("invariant", "invariant attribute must only be applied to a position builtin")},
            "@fragment fn main(@builtin(position) @invariant v : vec4<f32>) {}",
        },
        InvalidCase{
            "InvariantAfterIndexIsChecked",
            "enable brisalin_internal_dual_source_blending;\n"
            "@fragment fn main() -> @location(0) @index(0) @invariant vec4<f32> "
            "{ return vec4<f32>(); }",
            {Error("invariant", "invariant attribute must only be applied to a position builtin")},
            "enable brisalin_internal_dual_source_blending;\n"
            "@fragment fn main() -> @location(0) @index(0) vec4<f32> { return vec4<f32>(); }",
        },
        InvalidCase{
            "IndexInVertexOutput",
            "enable brisalin_internal_dual_source_blending;\n"
            "struct Out { @builtin(position) p : vec4<f32>, @location(0) @index(0) c : vec4<f32> "
            "}\n"
            "@vertex fn main() -> Out { return Out(); }",
            {Error("index", "@index is not valid for vertex shader output"),
             Note("fn main", "while analyzing entry point 'main'")},
            "enable brisalin_internal_dual_source_blending;\n"
            "struct Out { @location(0) @index(0) c : vec4<f32> }\n"
            "@fragment fn main() -> Out { return Out(); }",
        }),
    CaseName{});

/// Members after the first ones of a structure, at locations from `from` on: enough for an entry
/// point that takes the structure after another one to take what it consumes whole.
std::string Padding(uint32_t from) {
    // Starts empty, and each member added brings its own leading comma. The result can therefore
    // follow only an existing member: Padding(10) begins ", @location(10) pad10 : f32" and would
    // be a syntax error straight after the opening brace.
    std::string text;
    // Eight members, the upper bound excluded: Padding(10) covers locations 10 to 17 and
    // Padding(20) covers 20 to 27. The ranges must not overlap when two padded structures meet in
    // one entry point, as A and B do in TwoSharedStructures. There the intended clash is at
    // location 0, and an accidental one in the padding would make the accepted variant fail.
    for (uint32_t i = from; i < from + 8; ++i) {
        // The location is repeated in the name, so members stay distinct within a structure. The
        // type is f32 because padded structures serve as vertex inputs, vertex outputs and
        // fragment inputs; an integral member would need a flat interpolation attribute in the
        // last two, and would add errors that the cases do not expect.
        text += ", @location(" + std::to_string(i) + ") pad" + std::to_string(i) + " : f32";
    }
    // There is no trailing comma, so the caller closes the structure itself. In
    // SharedStructureTwice the padding is repeated along with the first member, since s and t are
    // both In, yet one error is expected, at location 3: the report stops at the first repeated
    // location in member order.
    return text;
}

/// A structure `In` of `members` and padding, and a fragment entry point `first` that takes it.
std::string TakenFirst(const std::string& members) {
    // With "@location(3) a : f32" this gives a structure with locations 3 and 10 to 17, followed
    // by the entry point first. The members must not be empty or end in a comma, must keep clear
    // of locations 10 to 17, and must be valid fragment inputs, since first has to pass for the
    // expected error to come from what the caller appends. The order of the appended parameters
    // decides where the error falls: with s before b the parameter b is reported, but with b at
    // location 4 before s it is the member c, with a note naming second.
    return "struct In { " + members + Padding(10) + " }\n@fragment fn first(s : In) {}\n";
}

// A structure that an earlier entry point took has its members checked for that use once: the
// later entry points that take it must report what they would report alone.
INSTANTIATE_TEST_SUITE_P(
    SharedEntryPointInterface,
    ValidatorFunctionCase,
    testing::Values(
        InvalidCase{
            "LocationOfParameterAfterSharedStructure",
            TakenFirst("@location(3) a : f32, @location(4) c : f32") +
                "@fragment fn second(s : In, @location(3) b : f32) {}",
            {Error("location(3) b", "@location(3) appears multiple times")},
            TakenFirst("@location(3) a : f32, @location(4) c : f32") +
                "@fragment fn second(s : In, @location(5) b : f32) {}",
        },
        InvalidCase{
            "LocationOfSharedStructureAfterParameter",
            TakenFirst("@location(3) a : f32, @location(4) c : f32") +
                "@fragment fn second(@location(4) b : f32, s : In) {}",
            {Error("location(4) c", "@location(4) appears multiple times"),
             Note("fn second", "while analyzing entry point 'second'")},
            TakenFirst("@location(3) a : f32, @location(4) c : f32") +
                "@fragment fn second(@location(5) b : f32, s : In) {}",
        },
        InvalidCase{
            "BuiltinOfParameterAfterSharedStructure",
            TakenFirst("@builtin(sample_index) i : u32") +
                "@fragment fn second(s : In, @builtin(sample_index) j : u32) {}",
            {Error("builtin(sample_index) j",
                   "@builtin(sample_index) appears multiple times as pipeline input")},
            TakenFirst("@builtin(sample_index) i : u32") +
                "@fragment fn second(s : In, @builtin(front_facing) j : bool) {}",
        },
        InvalidCase{
            "SharedStructureTwice",
            TakenFirst("@location(3) a : f32") + "@fragment fn second(s : In, t : In) {}",
            {Error("location(3) a", "@location(3) appears multiple times"),
             Note("fn second", "while analyzing entry point 'second'")},
            TakenFirst("@location(3) a : f32") + "@fragment fn second(s : In) {}",
        },
        InvalidCase{
            "TwoSharedStructures",
            "struct A { @location(0) a : f32" + Padding(10) +
                " }\n"
                "struct B { @location(1) b : f32, @location(0) c : f32" +
                Padding(20) +
                " }\n"
                "@fragment fn first(x : A, @location(1) y : f32) {}\n"
                "@fragment fn second(@location(5) x : f32, y : B) {}\n"
                "@fragment fn third(x : A, y : B) {}",
            {Error("location(0) c", "@location(0) appears multiple times"),
             Note("fn third", "while analyzing entry point 'third'")},
            "struct A { @location(0) a : f32" + Padding(10) +
                " }\n"
                "struct B { @location(1) b : f32, @location(2) c : f32" +
                Padding(20) +
                " }\n"
                "@fragment fn first(x : A, @location(1) y : f32) {}\n"
                "@fragment fn second(@location(5) x : f32, y : B) {}\n"
                "@fragment fn third(x : A, y : B) {}\n"
                "@fragment fn fourth(y : B, x : A) {}",
        },
        InvalidCase{
            "VertexOnlyBuiltinInFragmentInput",
            "struct In { @builtin(vertex_index) i : u32" + Padding(10) +
                " }\n"
                "@vertex fn first(s : In)" +
                std::string(kVertexReturn) +
                "\n"
                "@fragment fn second(s : In) {}",
            {Error("builtin(vertex_index)",
                   "@builtin(vertex_index) cannot be used in input of fragment pipeline stage"),
             Note("fn second", "while analyzing entry point 'second'")},
            "struct In { @builtin(vertex_index) i : u32" + Padding(10) +
                " }\n"
                "@vertex fn first(s : In)" +
                std::string(kVertexReturn) +
                "\n"
                "@vertex fn second(s : In)" +
                std::string(kVertexReturn),
        },
        InvalidCase{
            "IntegerInputOfVertexThenFragment",
            "struct In { @location(0) u : u32" + Padding(10) +
                " }\n"
                "@vertex fn first(s : In)" +
                std::string(kVertexReturn) +
                "\n"
                "@fragment fn second(s : In) {}",
            {Error("u :",
                   "integral user-defined fragment inputs must have a flat interpolation "
                   "attribute"),
             Note("fn second", "while analyzing entry point 'second'")},
            "struct In { @location(0) @interpolate(flat) u : u32" + Padding(10) +
                " }\n"
                "@vertex fn first(s : In)" +
                std::string(kVertexReturn) +
                "\n"
                "@fragment fn second(s : In) {}",
        },
        InvalidCase{
            "VertexOutputAsFragmentOutput",
            "struct IO { @builtin(position) p : vec4<f32>, @location(0) c : vec4<f32>" +
                Padding(10) +
                " }\n"
                "@vertex fn first() -> IO { return IO(); }\n"
                "@fragment fn second(s : IO) -> IO { return s; }",
            {Error("builtin(position)",
                   "@builtin(position) cannot be used in output of fragment pipeline stage"),
             Note("fn second", "while analyzing entry point 'second'")},
            "struct IO { @builtin(position) p : vec4<f32>, @location(0) c : vec4<f32>" +
                Padding(10) +
                " }\n"
                "@vertex fn first() -> IO { return IO(); }\n"
                "@vertex fn again() -> IO { return IO(); }\n"
                "@fragment fn second(s : IO) -> @location(0) vec4<f32> { return s.c; }",
        }),
    CaseName{});

/// Two storage buffers that share a binding point.
constexpr const char* kSharedBinding =
    "@group(1) @binding(2) var<storage> a : u32;\n"
    "@group(1) @binding(2) var<storage> b : u32;\n";
// The tail of the expected message, without the entry point's name, which differs between cases:
// prefixed with "entry point 'main' " it gives the full text. The numbers must match the group and
// binding in kSharedBinding, so change both together. In TwoCalleesOfACallee, f calls h before g,
// so b is reached first and a is the one reported, even though a and g are declared earlier. The
// entry points second and third both reach the collision, but only the error for second is
// expected.
constexpr const char* kSharedBindingError =
    "references multiple variables that use the same resource binding @group(1), @binding(2)";

/// Seventeen more storage buffers, each with a binding point of its own, and a function that
/// names them all after `a`: more variables than are kept to tell collisions apart cheaply.
std::string ManyBuffersAfterA() {
    // Starts with a and b, both at group 1, binding 2. The function built here names a but not b,
    // so the text alone holds no collision; it arises only when an entry point calls many and also
    // names b.
    std::string text = kSharedBinding;
    // Collects the statements for the body of many while the same loop appends the declarations to
    // the text, so that both lists cover the same variables in the same order.
    std::string uses;
    // The count matters: together with a, an entry point that calls many reaches 18 variables
    // before it comes to b. Lowering it could let the case pass without going beyond the number
    // that the cheap way of telling collisions apart can hold, and it would then repeat what the
    // shorter cases check.
    for (int i = 0; i < 17; i++) {
        // The first pass adds "@group(3) @binding(0) var<storage> m0 : u32;" and the last one m16
        // at binding 16. Group 3 keeps them clear of the shared point in group 1, and the changing
        // binding keeps them clear of each other, so a and b remain the only pair that can
        // collide.
        text += "@group(3) @binding(" + std::to_string(i) + ") var<storage> m" + std::to_string(i) +
                " : u32;\n";
        // Assigning to the underscore is WGSL's way to evaluate an expression and discard the
        // value. It counts as a use of the variable, which is what places the buffer among those
        // an entry point reaches, and it needs no local variable. The leading space separates the
        // statements.
        uses += " _ = m" + std::to_string(i) + ";";
    }
    // The use of a comes before the others, so a is the first variable reached and b, named by
    // main after the call, the nineteenth. The error is expected on b with the note on a, which
    // means that the earliest variable must still be found after 17 others. The accepted variant
    // calls many twice: reaching the same variable again is not a collision.
    return text + "fn many() { _ = a;" + uses + " }\n";
}

// The variable reported is the second that an entry point reaches, in the order of its
// transitive globals: a callee's variables at its first call.
INSTANTIATE_TEST_SUITE_P(
    Bindings,
    ValidatorFunctionCase,
    testing::Values(
        InvalidCase{
            "InTheBody",
            std::string(kSharedBinding) + "@compute @workgroup_size(1) fn main() { _ = a; _ = b; }",
            {Error("b :", std::string("entry point 'main' ") + kSharedBindingError),
             Note("a :", "first resource binding usage declared here")},
            std::string(kSharedBinding) +
                "@compute @workgroup_size(1) fn main() { _ = a; _ = a; }\n"
                "@compute @workgroup_size(1) fn other() { _ = b; }",
        },
        InvalidCase{
            "ACalleeBeforeTheBody",
            std::string(kSharedBinding) + "fn f() { _ = b; }\n"
                                          "@compute @workgroup_size(1) fn main() { f(); _ = a; }",
            {Error("a :", std::string("entry point 'main' ") + kSharedBindingError),
             Note("b :", "first resource binding usage declared here")},
            // A variable that the body and a callee both name is no collision.
            std::string(kSharedBinding) + "fn f() { _ = b; }\n"
                                          "@compute @workgroup_size(1) fn main() { f(); _ = b; }\n"
                                          "@compute @workgroup_size(1) fn other() { _ = a; }",
        },
        InvalidCase{
            "TheBodyBeforeACallee",
            std::string(kSharedBinding) +
                "fn f() { _ = b; }\n"
                "@compute @workgroup_size(1) fn main() { _ = a; f(); f(); }",
            {Error("b :", std::string("entry point 'main' ") + kSharedBindingError),
             Note("a :", "first resource binding usage declared here")},
            std::string(kSharedBinding) + "fn f() { _ = b; }\n"
                                          "@compute @workgroup_size(1) fn main() { f(); f(); }\n"
                                          "@compute @workgroup_size(1) fn other() { _ = a; }",
        },
        InvalidCase{
            "TwoCalleesOfACallee",
            std::string(kSharedBinding) + "fn g() { _ = a; }\n"
                                          "fn h() { _ = b; }\n"
                                          "fn f() { h(); g(); }\n"
                                          "@compute @workgroup_size(1) fn first() { _ = 1; }\n"
                                          "@compute @workgroup_size(1) fn second() { f(); }\n"
                                          "@compute @workgroup_size(1) fn third() { f(); }",
            {Error("a :", std::string("entry point 'second' ") + kSharedBindingError),
             Note("b :", "first resource binding usage declared here")},
            std::string(kSharedBinding) + "fn g() { _ = a; }\n"
                                          "fn h() { _ = b; }\n"
                                          "fn f() { h(); }\n"
                                          "@compute @workgroup_size(1) fn first() { g(); }\n"
                                          "@compute @workgroup_size(1) fn second() { f(); }\n"
                                          "@compute @workgroup_size(1) fn third() { f(); }",
        },
        InvalidCase{
            "AfterManyVariables",
            ManyBuffersAfterA() + "@compute @workgroup_size(1) fn main() { many(); _ = b; }",
            {Error("b :", std::string("entry point 'main' ") + kSharedBindingError),
             Note("a :", "first resource binding usage declared here")},
            ManyBuffersAfterA() + "@compute @workgroup_size(1) fn main() { many(); many(); }\n"
                                  "@compute @workgroup_size(1) fn other() { _ = b; }",
        }),
    CaseName{});

// Guards against counting locations across directions or stages. Location 0 appears four times in
// this shader: as input and output of the vertex stage, and as input and output of the fragment
// stage. None of these clashes with another, because a location has to be unique only within the
// inputs or within the outputs of one entry point.
TEST(ValidatorFunctionTest, InputsAndOutputsAreCheckedApart) {
    // VOut is deliberately used in both directions, returned by vs and taken by fs, so its members
    // are checked once as vertex outputs and once as fragment inputs. Its position builtin is
    // valid in both roles and also meets the rule that a vertex shader must produce a position.
    CheckValid(
        "struct VOut { @location(0) a : vec4<f32>, @builtin(position) p : vec4<f32> }\n"
        "@vertex fn vs(@location(0) a : vec4<f32>) -> VOut { return VOut(a, a); }\n"
        "@fragment fn fs(v : VOut) -> @location(0) vec4<f32> { return v.a; }");
}

// Counterpart of the MissingReturn case. There an if without an else lets control run off the end
// of the function; here the same kind of if stands inside a loop that has no break, so the end of
// the function cannot be reached and no return is needed after the loop.
TEST(ValidatorFunctionTest, LoopLeftOnlyByReturnNeedsNoFinalReturn) {
    // With n = 2 the loop passes i = 0, 1 and 2 and returns 3. Acceptance rests on the shape of
    // the code, not on proof that the return is reached: for the largest i32 the condition i > n
    // cannot hold, yet the function is valid. Adding a break to the loop would make the end
    // reachable and change what is tested.
    CheckValid("fn f(n : i32) -> i32 { var i = 0; loop { if (i > n) { return i; } i++; } }");
}

}  // namespace
}  // namespace kest::wgsl::resolver
