// Tests of the WGSL overload table: selections, failures, candidate lists and table data.

#include "kest/lang/wgsl/intrinsic/table.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/intrinsic/table.h"
#include "kest/lang/core/intrinsic/type_parser_for_testing.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/wgsl/builtin_fn.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::wgsl::intrinsic {
namespace {

using core::EvaluationStage;
using core::constant::Eval;
using core::intrinsic::Context;
using core::intrinsic::CtorConvKind;
using core::intrinsic::Overload;

// Looks up WGSL calls in the overload table and compares the chosen overload, or the reported
// error, with literal expectations. The fixture parses type texts into types, runs the lookup
// through a Context that ties the table to a type manager, symbols and a diagnostics list, and
// Check compares a success field by field. A failed lookup leaves its message in that list, so a
// loop that counts messages gives each lookup a list of its own. Other tests read the table's
// records directly or provoke internal errors under a capture object. Positions and indexes follow
// the table's order and change with it.
constexpr EvaluationStage kConst = EvaluationStage::kConstant;
constexpr EvaluationStage kRuntime = EvaluationStage::kRuntime;

// A lookup's expected outcome: the overload's position within its range (in the order the
// overload lists give), its return type and parameter types as they print, and its evaluation.
struct Expected {
    // Counted from the start of the operation's own range, so a case keeps its number when other
    // ranges grow or move in the table.
    size_t position;
    std::string return_type;
    std::vector<std::string> parameters;
    // Leaving this out does not skip the check: Check then demands that the chosen overload has a
    // null evaluator. The texture, atomic, barrier and subgroup cases rely on that.
    Eval::Function evaluator = nullptr;
};

// GoogleTest builds a new fixture for every test and every parameter, so diagnostics starts empty
// each time. The tests that expect exactly one message depend on this, and so does Check, which
// rejects an error left by an earlier lookup in the same test.
class WgslTableTest : public testing::Test {
  protected:
    // Parses each text into a type, in order. The check is an EXPECT because an ASSERT needs a
    // function that returns void; a text that cannot be parsed is reported and still pushed as
    // null, so later arguments keep their places.
    std::vector<const core::type::Type*> Types(const std::vector<std::string>& texts) {
        // This local hides the fixture's type manager of the same name. The manager is still in
        // use here, through parser, which was constructed with it.
        std::vector<const core::type::Type*> types;
        for (const std::string& text : texts) {
            const core::type::Type* type = parser.Parse(text);
            EXPECT_NE(type, nullptr) << "cannot make type " << text;
            types.push_back(type);
        }
        return types;
    }

    // Copies the types into the project's own Vector, which the lookups take. The 4 is not a limit
    // on the number of arguments: the mat4x4 constructor case sends sixteen types through here.
    static Vector<const core::type::Type*, 4> Args(
        const std::vector<const core::type::Type*>& types) {
        Vector<const core::type::Type*, 4> args;
        for (auto* type : types) {
            args.Push(type);
        }
        return args;
    }

    // The position of the chosen record within the range that was searched.
    static size_t Position(const Overload& overload, const core::intrinsic::OverloadRange& range) {
        // The subtraction is valid only because overload.record points into the array of WgslTable
        // itself. For example, textureLoad's range starts at record 27, so record 28 gives 28 - 27
        // = 1. A record in front of the range would wrap round to a huge number and fail the
        // comparison.
        return static_cast<size_t>(overload.record - WgslTable.overload_records.data) -
               range.first_overload;
    }

    // Compares one successful lookup with its expectation. The range must be the one that the
    // lookup searched, since the position is measured from its start. Types are compared by their
    // printed names, so two distinct types that print alike pass as equal here.
    void Check(const Result<Overload>& result,
               const core::intrinsic::OverloadRange& range,
               const Expected& expected) {
        // An ASSERT, because Get() below needs a result that holds an overload. It leaves only
        // this function, so a caller that loops goes on with its next case.
        ASSERT_EQ(result, Success) << diagnostics.Str();
        const Overload& overload = result.Get();
        EXPECT_EQ(Position(overload, range), expected.position);
        // Stops before the name of a null type is asked for in the next check.
        ASSERT_NE(overload.return_type, nullptr);
        EXPECT_EQ(overload.return_type->FriendlyName(), expected.return_type);
        std::vector<std::string> parameters;
        for (const auto& parameter : overload.parameters) {
            // A parameter without a type becomes a visible word in the list, so the comparison
            // fails and shows its place instead of dereferencing null.
            parameters.push_back(parameter.type ? parameter.type->FriendlyName() : "<null>");
        }
        EXPECT_EQ(parameters, expected.parameters);
        // Function pointers are compared inside EXPECT_TRUE, so a failure prints the fixed message
        // and not the two pointers.
        EXPECT_TRUE(overload.evaluator == expected.evaluator) << "unexpected evaluator";
        // A lookup that succeeds and reports an error all the same fails here.
        EXPECT_FALSE(diagnostics.ContainsErrors()) << diagnostics.Str();
    }

    // Turns the name into its BuiltinFn and passes the enumerator's number as the index of the
    // function to look up, with the name alongside it for messages. FnRange derives its index from
    // the name in the same way, so both speak of the same builtin. The stage defaults to constant,
    // under which abstract arguments may stay abstract.
    Result<Overload> Fn(const std::string& name,
                        const std::vector<std::string>& args,
                        EvaluationStage stage = kConst) {
        const BuiltinFn fn = ParseBuiltinFn(name);
        // A misspelt name in a test case parses to kNone and is reported here by name. The lookup
        // still runs afterwards and fails on its own.
        EXPECT_NE(fn, BuiltinFn::kNone) << name;
        auto types = Types(args);
        return core::intrinsic::LookupFn(context, name, static_cast<size_t>(fn), Args(types), stage,
                                         Source{});
    }

    const core::intrinsic::OverloadRange& FnRange(const std::string& name) {
        // The enumerators of BuiltinFn and the entries of builtin_ranges must stand in the same
        // order, because the number of one indexes the other.
        return WgslTable.builtin_ranges[static_cast<size_t>(ParseBuiltinFn(name))];
    }

    // Declared ahead of context and parser, which are constructed from it. Members are initialised
    // in order of declaration, so moving it below them would hand them an object whose lifetime
    // has not begun.
    core::type::Manager types;
    SymbolTable symbols{GenerationID::New()};
    // Collects the errors of the lookups made through context; the tests read it after the lookup.
    // It accumulates within a test, so a test that counts messages after several failures uses a
    // separate list.
    diag::List diagnostics;
    Context context{WgslTable, types, symbols, diagnostics};
    // Built on the same type manager as context, so the argument types and the types that a lookup
    // makes come from one place.
    core::intrinsic::testing::TypeParser parser{types};
};

// --- Builtin functions ---------------------------------------------------------------------------

struct FnCase {
    std::string name;
    std::vector<std::string> args;
    EvaluationStage stage;
    Expected expected;
};

// GoogleTest prints a parameter with this operator when a case fails; without it the parameter
// would appear as a dump of bytes. It has to stay in the namespace of FnCase to be found. A case
// prints like "max(abstract-int, f32) const"; the expectation is left out.
std::ostream& operator<<(std::ostream& out, const FnCase& c) {
    out << c.name << "(";
    for (size_t i = 0; i < c.args.size(); i++) {
        // The separator goes in front of each argument but the first, so a call without arguments
        // prints as empty parentheses.
        out << (i ? ", " : "") << c.args[i];
    }
    return out << ")" << (c.stage == kConst ? " const" : " runtime");
}

// WithParamInterface supplies GetParam to a fixture that already derives from testing::Test. Each
// case becomes a test of its own, with a fixture of its own.
class WgslBuiltinTest : public WgslTableTest, public testing::WithParamInterface<FnCase> {};

TEST_P(WgslBuiltinTest, Selects) {
    const FnCase& c = GetParam();
    // The lookup and the range are both derived from c.name, so a case cannot be measured against
    // the range of another builtin.
    Check(Fn(c.name, c.args, c.stage), FnRange(c.name), c.expected);
}

// The braces at the end of a case hold position, return type, parameter types and evaluator. Take
// mix with two vec3<f32> and an f32: position 2 is the form with a scalar third parameter, while
// three vectors choose position 1. The parameters listed are those of the matched overload, not
// the arguments: a ref<function, vec3<f32>, read_write> given to length matches as vec3<f32>, and
// the abstract-int counts of extractBits become u32. transpose turns mat2x3 into mat3x2, so its
// return type has to be derived from swapped dimensions.
INSTANTIATE_TEST_SUITE_P(
    Functions,
    WgslBuiltinTest,
    testing::Values(
        FnCase{"abs", {"f32"}, kConst, {0, "f32", {"f32"}, &Eval::abs}},
        // An abstract argument stays abstract while the call is constant, and takes the set's
        // first concrete member otherwise.
        FnCase{"abs", {"abstract-int"}, kConst, {0, "abstract-int", {"abstract-int"}, &Eval::abs}},
        FnCase{"abs", {"abstract-int"}, kRuntime, {0, "i32", {"i32"}, &Eval::abs}},
        FnCase{"abs",
               {"vec3<abstract-float>"},
               kConst,
               {1, "vec3<abstract-float>", {"vec3<abstract-float>"}, &Eval::abs}},
        FnCase{"abs",
               {"vec3<abstract-float>"},
               kRuntime,
               {1, "vec3<f32>", {"vec3<f32>"}, &Eval::abs}},
        // A template shared by two arguments settles on the type both convert to.
        FnCase{"max", {"abstract-int", "f32"}, kConst, {0, "f32", {"f32", "f32"}, &Eval::max}},
        FnCase{"min",
               {"vec2<u32>", "vec2<abstract-int>"},
               kConst,
               {1, "vec2<u32>", {"vec2<u32>", "vec2<u32>"}, &Eval::min}},
        FnCase{"clamp",
               {"vec2<i32>", "vec2<i32>", "vec2<i32>"},
               kConst,
               {1, "vec2<i32>", {"vec2<i32>", "vec2<i32>", "vec2<i32>"}, &Eval::clamp}},
        FnCase{"dot",
               {"vec4<f32>", "vec4<f32>"},
               kConst,
               {0, "f32", {"vec4<f32>", "vec4<f32>"}, &Eval::dot}},
        FnCase{"cross",
               {"vec3<abstract-float>", "vec3<abstract-int>"},
               kConst,
               {0,
                "vec3<abstract-float>",
                {"vec3<abstract-float>", "vec3<abstract-float>"},
                &Eval::cross}},
        FnCase{"determinant",
               {"mat3x3<f32>"},
               kConst,
               {0, "f32", {"mat3x3<f32>"}, &Eval::determinant}},
        FnCase{"transpose",
               {"mat2x3<f16>"},
               kConst,
               {0, "mat3x2<f16>", {"mat2x3<f16>"}, &Eval::transpose}},
        FnCase{"distance",
               {"vec3<f32>", "vec3<f32>"},
               kConst,
               {1, "f32", {"vec3<f32>", "vec3<f32>"}, &Eval::distance}},
        FnCase{"length",
               {"vec3<abstract-float>"},
               kRuntime,
               {1, "f32", {"vec3<f32>"}, &Eval::length}},
        FnCase{"length",
               {"ref<function, vec3<f32>, read_write>"},
               kRuntime,
               {1, "f32", {"vec3<f32>"}, &Eval::length}},
        FnCase{"ldexp",
               {"f32", "abstract-int"},
               kRuntime,
               {0, "f32", {"f32", "i32"}, &Eval::ldexp}},
        FnCase{"ldexp",
               {"vec2<abstract-float>", "vec2<abstract-int>"},
               kConst,
               {1,
                "vec2<abstract-float>",
                {"vec2<abstract-float>", "vec2<abstract-int>"},
                &Eval::ldexp}},
        FnCase{"frexp", {"f32"}, kConst, {0, "__frexp_result_f32", {"f32"}, &Eval::frexp}},
        FnCase{"modf",
               {"vec3<f32>"},
               kConst,
               {1, "__modf_result_vec3_f32", {"vec3<f32>"}, &Eval::modf}},
        FnCase{"mix",
               {"vec3<f32>", "vec3<f32>", "f32"},
               kConst,
               {2, "vec3<f32>", {"vec3<f32>", "vec3<f32>", "f32"}, &Eval::mix}},
        FnCase{"mix",
               {"vec3<f32>", "vec3<f32>", "vec3<f32>"},
               kConst,
               {1, "vec3<f32>", {"vec3<f32>", "vec3<f32>", "vec3<f32>"}, &Eval::mix}},
        FnCase{"select",
               {"i32", "i32", "bool"},
               kConst,
               {0, "i32", {"i32", "i32", "bool"}, &Eval::select_bool}},
        FnCase{"select",
               {"vec3<f32>", "vec3<f32>", "bool"},
               kConst,
               {1, "vec3<f32>", {"vec3<f32>", "vec3<f32>", "bool"}, &Eval::select_bool}},
        FnCase{
            "select",
            {"vec3<f32>", "vec3<f32>", "vec3<bool>"},
            kConst,
            {2, "vec3<f32>", {"vec3<f32>", "vec3<f32>", "vec3<bool>"}, &Eval::select_bool_vector}},
        FnCase{"select",
               {"abstract-int", "abstract-float", "bool"},
               kConst,
               {0,
                "abstract-float",
                {"abstract-float", "abstract-float", "bool"},
                &Eval::select_bool}},
        FnCase{"all", {"vec4<bool>"}, kConst, {1, "bool", {"vec4<bool>"}, &Eval::all}},
        FnCase{"any", {"bool"}, kConst, {0, "bool", {"bool"}, &Eval::any}},
        FnCase{"sign",
               {"abstract-int"},
               kConst,
               {0, "abstract-int", {"abstract-int"}, &Eval::sign}},
        FnCase{"countOneBits",
               {"vec4<u32>"},
               kConst,
               {1, "vec4<u32>", {"vec4<u32>"}, &Eval::countOneBits}},
        FnCase{"extractBits",
               {"vec3<u32>", "abstract-int", "abstract-int"},
               kConst,
               {1, "vec3<u32>", {"vec3<u32>", "u32", "u32"}, &Eval::extractBits}},
        FnCase{"insertBits",
               {"i32", "i32", "u32", "u32"},
               kConst,
               {0, "i32", {"i32", "i32", "u32", "u32"}, &Eval::insertBits}},
        FnCase{"refract",
               {"vec3<f32>", "vec3<f32>", "f32"},
               kConst,
               {0, "vec3<f32>", {"vec3<f32>", "vec3<f32>", "f32"}, &Eval::refract}},
        FnCase{"faceForward",
               {"vec2<f16>", "vec2<f16>", "vec2<f16>"},
               kConst,
               {0, "vec2<f16>", {"vec2<f16>", "vec2<f16>", "vec2<f16>"}, &Eval::faceForward}},
        // quantizeToF16 has only f32 forms; an abstract float matches them as f32.
        FnCase{"quantizeToF16",
               {"abstract-float"},
               kConst,
               {0, "f32", {"f32"}, &Eval::quantizeToF16}},
        FnCase{"pack4x8unorm",
               {"vec4<abstract-float>"},
               kConst,
               {0, "u32", {"vec4<f32>"}, &Eval::pack4x8unorm}},
        FnCase{"unpack2x16float",
               {"u32"},
               kConst,
               {0, "vec2<f32>", {"u32"}, &Eval::unpack2x16float}},
        FnCase{"dot4I8Packed", {"u32", "abstract-int"}, kConst, {0, "i32", {"u32", "u32"}}},
        FnCase{"dpdxCoarse", {"vec2<f32>"}, kRuntime, {1, "vec2<f32>", {"vec2<f32>"}}},
        FnCase{"fwidthFine", {"f32"}, kRuntime, {0, "f32", {"f32"}}},
        FnCase{"arrayLength",
               {"ptr<storage, array<f32>, read>"},
               kRuntime,
               {0, "u32", {"ptr<storage, array<f32>, read>"}}},
        FnCase{"atomicAdd",
               {"ptr<storage, atomic<i32>, read_write>", "abstract-int"},
               kRuntime,
               {0, "i32", {"ptr<storage, atomic<i32>, read_write>", "i32"}}},
        FnCase{"atomicStore",
               {"ptr<workgroup, atomic<u32>, read_write>", "u32"},
               kRuntime,
               {0, "void", {"ptr<workgroup, atomic<u32>, read_write>", "u32"}}},
        FnCase{"atomicCompareExchangeWeak",
               {"ptr<workgroup, atomic<u32>, read_write>", "u32", "u32"},
               kRuntime,
               {0,
                "__atomic_compare_exchange_result_u32",
                {"ptr<workgroup, atomic<u32>, read_write>", "u32", "u32"}}},
        FnCase{"workgroupUniformLoad",
               {"ptr<workgroup, vec4<f32>, read_write>"},
               kRuntime,
               {0, "vec4<f32>", {"ptr<workgroup, vec4<f32>, read_write>"}}},
        FnCase{"storageBarrier", {}, kRuntime, {0, "void", {}}},
        FnCase{"textureBarrier", {}, kRuntime, {0, "void", {}}},
        FnCase{"subgroupBallot", {}, kRuntime, {0, "vec4<u32>", {}}},
        FnCase{"subgroupBroadcast", {"f32", "abstract-int"}, kRuntime, {0, "f32", {"f32", "u32"}}},
        FnCase{"_kest_materialize",
               {"abstract-int"},
               kConst,
               {0, "abstract-int", {"abstract-int"}, &Eval::PassThrough}}));

// No case here names an evaluator, so each one also checks that the overload has none. An optional
// argument is a separate overload: textureDimensions of a texture_2d<f32> is position 2 without a
// level and 3 with one. Position 26 is the last of its 27 overloads. The calls are runtime calls,
// so abstract arguments turn concrete: the vec2<abstract-int> offset of textureSample is matched
// as vec2<i32>. Storage textures keep their texel format and access in the parameter type, and the
// format decides the component type, as r32uint loads a vec4<u32>.
INSTANTIATE_TEST_SUITE_P(
    Textures,
    WgslBuiltinTest,
    testing::Values(
        FnCase{"textureDimensions", {"texture_1d<i32>"}, kRuntime, {0, "u32", {"texture_1d<i32>"}}},
        FnCase{"textureDimensions",
               {"texture_2d<f32>"},
               kRuntime,
               {2, "vec2<u32>", {"texture_2d<f32>"}}},
        FnCase{"textureDimensions",
               {"texture_2d<f32>", "abstract-int"},
               kRuntime,
               {3, "vec2<u32>", {"texture_2d<f32>", "i32"}}},
        FnCase{"textureDimensions",
               {"texture_depth_cube", "u32"},
               kRuntime,
               {18, "vec2<u32>", {"texture_depth_cube", "u32"}}},
        FnCase{"textureDimensions",
               {"texture_storage_3d<rgba8unorm, write>"},
               kRuntime,
               {25, "vec3<u32>", {"texture_storage_3d<rgba8unorm, write>"}}},
        FnCase{"textureDimensions",
               {"texture_external"},
               kRuntime,
               {26, "vec2<u32>", {"texture_external"}}},
        FnCase{"textureGather",
               {"abstract-int", "texture_2d<u32>", "sampler", "vec2<f32>"},
               kRuntime,
               {0, "vec4<u32>", {"i32", "texture_2d<u32>", "sampler", "vec2<f32>"}}},
        FnCase{"textureGather",
               {"texture_depth_cube", "sampler", "vec3<f32>"},
               kRuntime,
               {10, "vec4<f32>", {"texture_depth_cube", "sampler", "vec3<f32>"}}},
        FnCase{"textureGatherCompare",
               {"texture_depth_2d", "sampler_comparison", "vec2<f32>", "f32"},
               kRuntime,
               {0, "vec4<f32>", {"texture_depth_2d", "sampler_comparison", "vec2<f32>", "f32"}}},
        FnCase{"textureNumLayers",
               {"texture_storage_2d_array<rgba8unorm, write>"},
               kRuntime,
               {4, "u32", {"texture_storage_2d_array<rgba8unorm, write>"}}},
        FnCase{"textureNumLevels",
               {"texture_depth_cube"},
               kRuntime,
               {8, "u32", {"texture_depth_cube"}}},
        FnCase{"textureNumSamples",
               {"texture_depth_multisampled_2d"},
               kRuntime,
               {1, "u32", {"texture_depth_multisampled_2d"}}},
        FnCase{"textureSample",
               {"texture_2d<f32>", "sampler", "vec2<f32>"},
               kRuntime,
               {1, "vec4<f32>", {"texture_2d<f32>", "sampler", "vec2<f32>"}}},
        FnCase{"textureSample",
               {"texture_depth_2d_array", "sampler", "vec2<f32>", "u32", "vec2<abstract-int>"},
               kRuntime,
               {12, "f32", {"texture_depth_2d_array", "sampler", "vec2<f32>", "u32", "vec2<i32>"}}},
        FnCase{"textureSampleBias",
               {"texture_3d<f32>", "sampler", "vec3<f32>", "f32", "vec3<i32>"},
               kRuntime,
               {5, "vec4<f32>", {"texture_3d<f32>", "sampler", "vec3<f32>", "f32", "vec3<i32>"}}},
        FnCase{"textureSampleCompareLevel",
               {"texture_depth_cube_array", "sampler_comparison", "vec3<f32>", "i32", "f32"},
               kRuntime,
               {5,
                "f32",
                {"texture_depth_cube_array", "sampler_comparison", "vec3<f32>", "i32", "f32"}}},
        FnCase{"textureSampleGrad",
               {"texture_cube<f32>", "sampler", "vec3<f32>", "vec3<f32>", "vec3<f32>"},
               kRuntime,
               {6,
                "vec4<f32>",
                {"texture_cube<f32>", "sampler", "vec3<f32>", "vec3<f32>", "vec3<f32>"}}},
        // Sampled textures take a float level, depth textures an integer one.
        FnCase{"textureSampleLevel",
               {"texture_2d<f32>", "sampler", "vec2<f32>", "abstract-float"},
               kRuntime,
               {0, "vec4<f32>", {"texture_2d<f32>", "sampler", "vec2<f32>", "f32"}}},
        FnCase{"textureSampleLevel",
               {"texture_depth_2d", "sampler", "vec2<f32>", "abstract-int"},
               kRuntime,
               {8, "f32", {"texture_depth_2d", "sampler", "vec2<f32>", "i32"}}},
        FnCase{"textureSampleBaseClampToEdge",
               {"texture_external", "sampler", "vec2<f32>"},
               kRuntime,
               {1, "vec4<f32>", {"texture_external", "sampler", "vec2<f32>"}}},
        FnCase{"textureLoad",
               {"texture_2d<f32>", "vec2<i32>", "u32"},
               kRuntime,
               {1, "vec4<f32>", {"texture_2d<f32>", "vec2<i32>", "u32"}}},
        FnCase{"textureLoad",
               {"texture_multisampled_2d<i32>", "vec2<u32>", "i32"},
               kRuntime,
               {4, "vec4<i32>", {"texture_multisampled_2d<i32>", "vec2<u32>", "i32"}}},
        FnCase{"textureLoad",
               {"texture_depth_2d_array", "vec2<i32>", "i32", "u32"},
               kRuntime,
               {6, "f32", {"texture_depth_2d_array", "vec2<i32>", "i32", "u32"}}},
        FnCase{"textureLoad",
               {"texture_external", "vec2<abstract-int>"},
               kRuntime,
               {8, "vec4<f32>", {"texture_external", "vec2<i32>"}}},
        FnCase{"textureLoad",
               {"texture_storage_2d<r32float, read>", "vec2<i32>"},
               kRuntime,
               {12, "vec4<f32>", {"texture_storage_2d<r32float, read>", "vec2<i32>"}}},
        FnCase{"textureLoad",
               {"texture_storage_2d<r32uint, read_write>", "vec2<u32>"},
               kRuntime,
               {14, "vec4<u32>", {"texture_storage_2d<r32uint, read_write>", "vec2<u32>"}}},
        FnCase{"textureStore",
               {"texture_storage_2d<rgba8unorm, write>", "vec2<i32>", "vec4<f32>"},
               kRuntime,
               {1, "void", {"texture_storage_2d<rgba8unorm, write>", "vec2<i32>", "vec4<f32>"}}},
        FnCase{"textureStore",
               {"texture_storage_2d_array<rgba8sint, read_write>", "vec2<u32>", "i32", "vec4<i32>"},
               kRuntime,
               {6,
                "void",
                {"texture_storage_2d_array<rgba8sint, read_write>", "vec2<u32>", "i32",
                 "vec4<i32>"}}}));

// Calls that no overload fits.
struct NoMatchCase {
    // Serves twice: it selects the builtin to look up and forms the start of the message that the
    // test expects.
    std::string name;
    std::vector<std::string> args;
    EvaluationStage stage;
};

// A separate fixture class, because the parameter type belongs to the class and these cases carry
// no expected overload.
class WgslBuiltinNoMatchTest : public WgslTableTest,
                               public testing::WithParamInterface<NoMatchCase> {};

TEST_P(WgslBuiltinNoMatchTest, Fails) {
    const NoMatchCase& c = GetParam();
    // A call that fits no overload must fail and leave its explanation in diagnostics.
    auto result = Fn(c.name, c.args, c.stage);
    EXPECT_NE(result, Success);
    // The returned failure carries no message of its own, since the error has already gone to
    // diagnostics.
    EXPECT_TRUE(result.Failure().reason.Count() == 0);
    // An ASSERT, because the checks below dereference begin(), which an empty list does not allow.
    // Exactly one also means that the candidates are part of a single message and not separate
    // ones.
    ASSERT_EQ(diagnostics.Count(), 1u);
    EXPECT_EQ(diagnostics.begin()->system, diag::System::Intrinsics);
    // rfind with a start of 0 can match only at index 0, so the comparison with 0 is a test for a
    // prefix. The argument types and the candidate list that follow are left to the tests of
    // candidate lists.
    EXPECT_EQ(diagnostics.begin()->message.rfind("no matching call to " + c.name + "(", 0), 0u)
        << diagnostics.begin()->message;
}

// Concrete types do not convert to one another, so max(i32, f32) has no common T, whereas
// abstract-int with f32 does. dot needs two vectors of one width, and determinant a square matrix.
// atomicLoad wants read_write access even though it only reads, and arrayLength wants a storage
// pointer to an array without a fixed count, so array<f32, 4> fails. For textures, an offset must
// be signed, a cube takes no offset in textureSample, and the value given to textureStore must
// have the component type of the format: r32float refuses vec4<i32>.
INSTANTIATE_TEST_SUITE_P(
    Wgsl,
    WgslBuiltinNoMatchTest,
    testing::Values(
        NoMatchCase{"ldexp", {"abstract-float", "u32"}, kConst},
        NoMatchCase{"quantizeToF16", {"f16"}, kConst},
        NoMatchCase{"sign", {"u32"}, kConst},
        NoMatchCase{"abs", {"vec3<bool>"}, kConst},
        NoMatchCase{"max", {"i32", "f32"}, kConst},
        NoMatchCase{"cross", {"vec2<f32>", "vec2<f32>"}, kConst},
        NoMatchCase{"determinant", {"mat2x3<f32>"}, kConst},
        // Abstract-only overloads reject abstract arguments once the call is not constant, but
        // the concrete members of a set still take them.
        NoMatchCase{"dot", {"vec3<f32>", "vec2<f32>"}, kConst},
        // The pointer of an atomic must be in the workgroup or storage address space.
        NoMatchCase{"atomicLoad", {"ptr<function, atomic<i32>, read_write>"}, kRuntime},
        NoMatchCase{"atomicLoad", {"ptr<storage, atomic<i32>, read>"}, kRuntime},
        NoMatchCase{"arrayLength", {"ptr<storage, array<f32, 4>, read>"}, kRuntime},
        NoMatchCase{"arrayLength", {"ptr<workgroup, array<f32>, read_write>"}, kRuntime},
        NoMatchCase{"workgroupUniformLoad", {"ptr<workgroup, f32, read>"}, kRuntime},
        NoMatchCase{"storageBarrier", {"u32"}, kRuntime},
        NoMatchCase{"textureSample", {"texture_2d<i32>", "sampler", "vec2<f32>"}, kRuntime},
        NoMatchCase{"textureSample",
                    {"texture_2d<f32>", "sampler_comparison", "vec2<f32>"},
                    kRuntime},
        NoMatchCase{"textureSample",
                    {"texture_cube<f32>", "sampler", "vec3<f32>", "vec3<i32>"},
                    kRuntime},
        NoMatchCase{"textureSample",
                    {"texture_2d<f32>", "sampler", "vec2<f32>", "vec2<u32>"},
                    kRuntime},
        NoMatchCase{"textureLoad", {"texture_storage_2d<r32float, write>", "vec2<i32>"}, kRuntime},
        NoMatchCase{"textureLoad", {"texture_external", "vec2<f32>"}, kRuntime},
        NoMatchCase{"textureStore",
                    {"texture_storage_2d<r32float, read>", "vec2<i32>", "vec4<f32>"},
                    kRuntime},
        NoMatchCase{"textureStore",
                    {"texture_storage_2d<r32float, write>", "vec2<i32>", "vec4<i32>"},
                    kRuntime},
        NoMatchCase{"textureDimensions", {"texture_multisampled_2d<f32>", "u32"}, kRuntime},
        NoMatchCase{"textureSampleBaseClampToEdge",
                    {"texture_2d<i32>", "sampler", "vec2<f32>"},
                    kRuntime}));

// The records lie largest range first, and the evaluation slots follow their order of first use.
TEST_F(WgslTableTest, StorageOrder) {
    // These are absolute record indexes, and each range here starts where the one before it ends:
    // 0 + 27 = 27 for textureLoad, and 27 + 21 = 48 for the vec4 constructors. Adding an overload
    // to an early range therefore shifts every later number in this test, while the positions used
    // by the other tests change only with their own range.
    EXPECT_EQ(FnRange("textureDimensions").first_overload, 0u);
    EXPECT_EQ(FnRange("textureDimensions").overload_count, 27u);
    EXPECT_EQ(FnRange("textureLoad").first_overload, 27u);
    EXPECT_EQ(FnRange("textureLoad").overload_count, 21u);
    const auto& vec4 = WgslTable.conversion_ranges[static_cast<size_t>(CtorConvKind::kVec4)];
    EXPECT_EQ(vec4.first_overload, 48u);
    EXPECT_EQ(vec4.overload_count, 16u);
    // The operator ranges are reached through pointers in the table, not by an index as the
    // builtins and constructors are. Multiplication covers records 149 to 157.
    EXPECT_EQ(WgslTable.op_multiply->first_overload, 149u);
    EXPECT_EQ(WgslTable.op_multiply->overload_count, 9u);
    const auto& packed =
        WgslTable.conversion_ranges[static_cast<size_t>(CtorConvKind::kPackedVec3)];
    // A range of one record, the last in the table: index 464 of 465 records. The two numbers must
    // move together.
    EXPECT_EQ(packed.first_overload, 464u);
    EXPECT_EQ(WgslTable.overload_records.Length(), 465u);
    // An ASSERT, so that the fixed slots below are not read from a list of the wrong length.
    ASSERT_EQ(WgslTable.constant_evaluators.Length(), core::constant::kNumEvalFunctions);
    EXPECT_TRUE(WgslTable.constant_evaluators[0] == &Eval::abs);
    EXPECT_TRUE(WgslTable.constant_evaluators[73] == &Eval::PassThrough);
    EXPECT_TRUE(WgslTable.constant_evaluators[104] == &Eval::MatrixFromColumns);
}

// The parameter of the atomic read-modify-write builtins is ptr<S, atomic<T>, read_write>: the
// pointer, atomic and template patterns in the type stream, S and read_write in the other.
TEST_F(WgslTableTest, PatternStreamsOfAnAtomicPointer) {
    // Walks the table by hand in the way its data is linked: range to first overload record,
    // overload to first parameter record, parameter to its offsets in the two byte streams. The
    // first parameter of atomicAdd is the pointer, which is why first_parameter can be used
    // without adding anything.
    const auto& range = FnRange("atomicAdd");
    const auto& overload = WgslTable.overload_records[range.first_overload];
    const auto& parameter = WgslTable.parameter_records[overload.first_parameter];
    // The offset is a position in one stream shared by the whole table, so the patterns of this
    // parameter are the bytes from there on. The nested type is written from the outside in, the
    // pointer before the atomic and the atomic before its element.
    const uint8_t* types_at = WgslTable.type_pattern_stream.data + parameter.type_stream_offset;
    EXPECT_EQ(types_at[0], 25u);
    EXPECT_EQ(types_at[1], 26u);
    EXPECT_EQ(types_at[2], 0u);
    const uint8_t* numbers_at =
        WgslTable.number_pattern_stream.data + parameter.number_stream_offset;
    // The number stream has its own offset in the parameter record; the two streams are walked
    // separately, and a position in one says nothing about the other.
    EXPECT_EQ(numbers_at[0], 0u);
    EXPECT_EQ(numbers_at[1], 7u);
    // These builtins have the same signatures and so share the very same records. A change to the
    // overloads of one of them therefore reaches them all, unless it is given a range of its own.
    for (const char* name : {"atomicSub", "atomicMax", "atomicMin", "atomicAnd", "atomicOr",
                             "atomicXor", "atomicExchange"}) {
        EXPECT_EQ(FnRange(name).first_overload, range.first_overload) << name;
    }
}

TEST_F(WgslTableTest, DerivativesShareTheOverloadsOfDpdx) {
    // dpdx itself is left out, being the one the others are compared with. The two shared
    // overloads are a scalar form at position 0 and a vector form at position 1, as the fwidthFine
    // and dpdxCoarse cases select them.
    for (const char* name : {"dpdxCoarse", "dpdxFine", "dpdy", "dpdyCoarse", "dpdyFine", "fwidth",
                             "fwidthCoarse", "fwidthFine"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(FnRange(name).first_overload, FnRange("dpdx").first_overload);
        EXPECT_EQ(FnRange(name).overload_count, 2u);
    }
}

// The flags that the resolver reads: stages and must-use.
TEST_F(WgslTableTest, Flags) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        // The whole value is compared, so a change in any bit fails the case.
        uint64_t flags;
    };
    // The flags belong to the overload and do not follow from its parameters: textureSampleCompare
    // and textureSampleCompareLevel are called here with identical arguments, and yet expect 0xA1
    // and 0xF1.
    const Case cases[] = {
        {"abs", {"f32"}, 0xF1},
        {"dpdx", {"f32"}, 0xA1},
        {"textureSample", {"texture_2d<f32>", "sampler", "vec2<f32>"}, 0xA1},
        {"textureSampleCompare",
         {"texture_depth_2d", "sampler_comparison", "vec2<f32>", "f32"},
         0xA1},
        {"textureSampleCompareLevel",
         {"texture_depth_2d", "sampler_comparison", "vec2<f32>", "f32"},
         0xF1},
        {"textureStore", {"texture_storage_1d<r32sint, write>", "u32", "vec4<i32>"}, 0x71},
        {"storageBarrier", {}, 0x41},
        {"workgroupUniformLoad", {"ptr<workgroup, i32, read_write>"}, 0xC1},
        {"atomicLoad", {"ptr<workgroup, atomic<i32>, read_write>"}, 0x61},
        {"subgroupBroadcast", {"u32", "u32"}, 0xC1},
        {"_kest_materialize", {"f32"}, 0x71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One stage serves for all the cases, because the flags are read from the table's constant
        // record and do not depend on how the call was evaluated.
        auto result = Fn(c.name, c.args, kRuntime);
        ASSERT_EQ(result, Success) << diagnostics.Str();
        EXPECT_EQ(result->record->flags, c.flags);
    }
}

// The matched parameter of arrayLength is the runtime-sized array without a layout of its own,
// not the argument's store type.
TEST_F(WgslTableTest, ArrayLengthParameterIsALayoutFreeArray) {
    // Parsed from the same text as the argument that Fn gets below, to have a pointer to compare
    // the matched parameter with.
    auto* arg = parser.Parse("ptr<storage, array<f32>, read_write>");
    auto result = Fn("arrayLength", {"ptr<storage, array<f32>, read_write>"}, kRuntime);
    ASSERT_EQ(result, Success);
    // Compares the type objects and not their names. Check could not see this difference, since
    // the matched parameter also prints as a pointer to array<f32>, as the arrayLength case among
    // the builtins shows.
    EXPECT_NE(result->parameters[0].type, arg);
    auto* pointer = result->parameters[0].type->As<core::type::Pointer>();
    // As returns null when the type is of another class, so each cast is asserted before its
    // result is used.
    ASSERT_NE(pointer, nullptr);
    auto* array = pointer->StoreType()->As<core::type::Array>();
    ASSERT_NE(array, nullptr);
    // An array<f32> laid out in storage has a stride of 4 bytes. The zeros show that the matched
    // type was built from the pattern alone, so it must not be used to work out offsets or sizes.
    EXPECT_EQ(array->Stride(), 0u);
    EXPECT_EQ(array->Size(), 0u);
}

TEST_F(WgslTableTest, NamedParameters) {
    // The array form of textureLoad takes two consecutive i32 arguments, the array index and the
    // level. Their types cannot tell them apart, only the usages checked below can.
    auto result = Fn("textureLoad", {"texture_2d_array<f32>", "vec2<i32>", "i32", "i32"}, kRuntime);
    ASSERT_EQ(result, Success);
    // Asserted first, because the checks below index up to parameter 3.
    ASSERT_EQ(result->parameters.Length(), 4u);
    EXPECT_EQ(result->parameters[0].usage, core::ParameterUsage::kTexture);
    EXPECT_EQ(result->parameters[1].usage, core::ParameterUsage::kCoords);
    EXPECT_EQ(result->parameters[2].usage, core::ParameterUsage::kArrayIndex);
    EXPECT_EQ(result->parameters[3].usage, core::ParameterUsage::kLevel);
    auto abs = Fn("abs", {"f32"});
    ASSERT_EQ(abs, Success);
    // The parameter of abs has no name in the table, so its usage is kNone. The candidate lists
    // show the same difference: abs prints a bare T, textureStore prints "coords: C".
    EXPECT_EQ(abs->parameters[0].usage, core::ParameterUsage::kNone);
}

// --- Operators -----------------------------------------------------------------------------------

struct BinaryCase {
    core::BinaryOp op;
    std::string lhs;
    std::string rhs;
    Expected expected;
};

// Adds to the fixture a way from an operator to its range, which Check needs to measure the
// position.
class WgslBinaryTest : public WgslTableTest, public testing::WithParamInterface<BinaryCase> {
  protected:
    // The table has a separate pointer for each operator instead of an array indexed by BinaryOp,
    // so the mapping is spelled out. It is written independently of the lookup, and a lookup that
    // searched the wrong operator's range would give a position that does not fit.
    const core::intrinsic::OverloadRange& Range(core::BinaryOp op) {
        using B = core::BinaryOp;
        // The alias is declared further down in the class. That is allowed, because the bodies of
        // member functions are compiled as if they stood after the whole class.
        const DialectTable& t = WgslTable;
        // There is no default case, so a compiler that warns about unhandled enumerators can point
        // here when BinaryOp gains one.
        switch (op) {
            case B::kAnd:
                return *t.op_and;
            case B::kOr:
                return *t.op_or;
            case B::kXor:
                return *t.op_xor;
            case B::kLogicalAnd:
                return *t.op_logical_and;
            case B::kLogicalOr:
                return *t.op_logical_or;
            case B::kEqual:
                return *t.op_equal;
            case B::kNotEqual:
                return *t.op_not_equal;
            case B::kLessThan:
                return *t.op_less_than;
            case B::kGreaterThan:
                return *t.op_greater_than;
            case B::kLessThanEqual:
                return *t.op_less_than_equal;
            case B::kGreaterThanEqual:
                return *t.op_greater_than_equal;
            case B::kShiftLeft:
                return *t.op_shift_left;
            case B::kShiftRight:
                return *t.op_shift_right;
            case B::kAdd:
                return *t.op_add;
            case B::kSubtract:
                return *t.op_subtract;
            case B::kMultiply:
                return *t.op_multiply;
            case B::kDivide:
                return *t.op_divide;
            case B::kModulo:
                return *t.op_modulo;
        }
        // Reached only by an op that none of the cases names. The function must return a reference
        // on every path; for such an op the position would be measured from the range of addition.
        return *t.op_add;
    }
    using DialectTable = core::intrinsic::DialectTable;
};

TEST_P(WgslBinaryTest, Selects) {
    const BinaryCase& c = GetParam();
    // Each case runs twice, since a plain operator and its compound assignment must choose the
    // same overload. The flag is passed for comparison operators as well, where it must make no
    // difference.
    for (bool compound : {false, true}) {
        SCOPED_TRACE(compound ? "compound" : "plain");
        auto result = core::intrinsic::LookupBinary(
            context, c.op, parser.Parse(c.lhs), parser.Parse(c.rhs), kConst, Source{}, compound);
        // Both rounds share diagnostics, so an error reported in the first would fail the second
        // too.
        Check(result, Range(c.op), c.expected);
    }
}

using B = core::BinaryOp;
// A matCxR has C columns and R rows, which fixes the shapes of the products. mat4x3 times vec4
// gives vec3, vec3 times mat4x3 gives vec4, and mat2x3 times mat4x2 gives mat4x3: the 2 on the
// inside cancels, leaving the right side's columns and the left side's rows. In the arithmetic
// operators, position 2 is vector with scalar and 3 is scalar with vector, so the order of the
// operands chooses the overload. For kAnd the bool forms come before the integer ones, which puts
// u32 at position 2. The logical operators have evaluators of their own, apart from And and Or.
INSTANTIATE_TEST_SUITE_P(
    Operators,
    WgslBinaryTest,
    testing::Values(
        BinaryCase{B::kAdd, "f32", "f32", {0, "f32", {"f32", "f32"}, &Eval::Plus}},
        BinaryCase{B::kAdd,
                   "abstract-int",
                   "abstract-int",
                   {0, "abstract-int", {"abstract-int", "abstract-int"}, &Eval::Plus}},
        BinaryCase{
            B::kAdd,
            "abstract-float",
            "vec3<abstract-float>",
            {3, "vec3<abstract-float>", {"abstract-float", "vec3<abstract-float>"}, &Eval::Plus}},
        BinaryCase{B::kAdd,
                   "mat2x3<f32>",
                   "mat2x3<f32>",
                   {4, "mat2x3<f32>", {"mat2x3<f32>", "mat2x3<f32>"}, &Eval::Plus}},
        BinaryCase{B::kSubtract,
                   "vec3<f32>",
                   "abstract-int",
                   {2, "vec3<f32>", {"vec3<f32>", "f32"}, &Eval::Subtract}},
        BinaryCase{B::kSubtract,
                   "vec2<i32>",
                   "vec2<i32>",
                   {1, "vec2<i32>", {"vec2<i32>", "vec2<i32>"}, &Eval::Subtract}},
        BinaryCase{B::kMultiply,
                   "f32",
                   "mat3x3<f32>",
                   {4, "mat3x3<f32>", {"f32", "mat3x3<f32>"}, &Eval::Times}},
        BinaryCase{B::kMultiply,
                   "mat2x2<f16>",
                   "f16",
                   {5, "mat2x2<f16>", {"mat2x2<f16>", "f16"}, &Eval::Times}},
        BinaryCase{B::kMultiply,
                   "mat4x3<f32>",
                   "vec4<f32>",
                   {6, "vec3<f32>", {"mat4x3<f32>", "vec4<f32>"}, &Eval::MatrixTimesVector}},
        BinaryCase{B::kMultiply,
                   "vec3<f32>",
                   "mat4x3<f32>",
                   {7, "vec4<f32>", {"vec3<f32>", "mat4x3<f32>"}, &Eval::VectorTimesMatrix}},
        BinaryCase{B::kMultiply,
                   "mat2x3<f32>",
                   "mat4x2<f32>",
                   {8, "mat4x3<f32>", {"mat2x3<f32>", "mat4x2<f32>"}, &Eval::MatrixTimesMatrix}},
        BinaryCase{B::kDivide, "i32", "i32", {0, "i32", {"i32", "i32"}, &Eval::Divide}},
        BinaryCase{B::kModulo,
                   "u32",
                   "vec2<u32>",
                   {3, "vec2<u32>", {"u32", "vec2<u32>"}, &Eval::Modulo}},
        BinaryCase{B::kXor, "i32", "abstract-int", {0, "i32", {"i32", "i32"}, &Eval::Xor}},
        BinaryCase{B::kAnd, "bool", "bool", {0, "bool", {"bool", "bool"}, &Eval::And}},
        BinaryCase{B::kOr,
                   "vec2<bool>",
                   "vec2<bool>",
                   {1, "vec2<bool>", {"vec2<bool>", "vec2<bool>"}, &Eval::Or}},
        BinaryCase{B::kAnd, "u32", "u32", {2, "u32", {"u32", "u32"}, &Eval::And}},
        BinaryCase{B::kLogicalAnd,
                   "bool",
                   "bool",
                   {0, "bool", {"bool", "bool"}, &Eval::ShortCircuitAnd}},
        BinaryCase{B::kLogicalOr,
                   "bool",
                   "bool",
                   {0, "bool", {"bool", "bool"}, &Eval::ShortCircuitOr}},
        BinaryCase{B::kEqual, "f32", "abstract-float", {0, "bool", {"f32", "f32"}, &Eval::Equal}},
        BinaryCase{B::kEqual, "bool", "bool", {0, "bool", {"bool", "bool"}, &Eval::Equal}},
        BinaryCase{B::kNotEqual,
                   "vec3<i32>",
                   "vec3<i32>",
                   {1, "vec3<bool>", {"vec3<i32>", "vec3<i32>"}, &Eval::NotEqual}},
        BinaryCase{B::kLessThan, "i32", "i32", {0, "bool", {"i32", "i32"}, &Eval::LessThan}},
        BinaryCase{B::kGreaterThan, "f16", "f16", {0, "bool", {"f16", "f16"}, &Eval::GreaterThan}},
        BinaryCase{B::kLessThanEqual,
                   "vec4<u32>",
                   "vec4<u32>",
                   {1, "vec4<bool>", {"vec4<u32>", "vec4<u32>"}, &Eval::LessThanEqual}},
        BinaryCase{B::kGreaterThanEqual,
                   "abstract-float",
                   "abstract-float",
                   {0, "bool", {"abstract-float", "abstract-float"}, &Eval::GreaterThanEqual}},
        // A shift's count is u32; an abstract integer count becomes one.
        BinaryCase{B::kShiftLeft,
                   "u32",
                   "abstract-int",
                   {0, "u32", {"u32", "u32"}, &Eval::ShiftLeft}},
        BinaryCase{B::kShiftRight,
                   "vec2<i32>",
                   "vec2<u32>",
                   {1, "vec2<i32>", {"vec2<i32>", "vec2<u32>"}, &Eval::ShiftRight}}));

struct BinaryNoMatchCase {
    core::BinaryOp op;
    std::string lhs;
    std::string rhs;
};

class WgslBinaryNoMatchTest : public WgslTableTest,
                              public testing::WithParamInterface<BinaryNoMatchCase> {};

TEST_P(WgslBinaryNoMatchTest, Fails) {
    const BinaryNoMatchCase& c = GetParam();
    // The last argument is false, for a plain operator.
    // CompoundNamesOnlyForOperatorsWithAssignments covers the names used for compound ones.
    auto result = core::intrinsic::LookupBinary(context, c.op, parser.Parse(c.lhs),
                                                parser.Parse(c.rhs), kConst, Source{}, false);
    EXPECT_NE(result, Success);
    // Asserted before begin() is dereferenced.
    ASSERT_EQ(diagnostics.Count(), 1u);
    EXPECT_EQ(diagnostics.begin()->message.rfind("no matching overload for operator ", 0), 0u);
}

// The product of two mat2x3 fails because the left has 2 columns and the right has 3 rows, and
// they would have to be equal. Addition wants two matrices of one shape with float elements, so
// mat2x3 with mat3x2 and mat2x2<i32> both fail. Logical and takes scalars only, ordering
// comparisons do not take bool, and a shift count must be u32, so a concrete i32 count fails where
// an abstract one would convert. Modulo of vectors needs equal widths.
INSTANTIATE_TEST_SUITE_P(Operators,
                         WgslBinaryNoMatchTest,
                         testing::Values(BinaryNoMatchCase{B::kMultiply, "mat2x3<f32>",
                                                           "mat2x3<f32>"},
                                         BinaryNoMatchCase{B::kAdd, "mat2x3<f32>", "mat3x2<f32>"},
                                         BinaryNoMatchCase{B::kAdd, "mat2x2<i32>", "mat2x2<i32>"},
                                         BinaryNoMatchCase{B::kAdd, "i32", "u32"},
                                         BinaryNoMatchCase{B::kLogicalAnd, "bool", "vec2<bool>"},
                                         BinaryNoMatchCase{B::kLessThan, "bool", "bool"},
                                         BinaryNoMatchCase{B::kShiftLeft, "i32", "i32"},
                                         BinaryNoMatchCase{B::kXor, "f32", "f32"},
                                         BinaryNoMatchCase{B::kModulo, "vec2<f32>", "vec3<f32>"}));

TEST_F(WgslTableTest, UnaryOperators) {
    struct Case {
        core::UnaryOp op;
        std::string arg;
        // A pointer, as the table itself holds the operator ranges by pointer, and each case names
        // the one its operator must be found in.
        const core::intrinsic::OverloadRange* range;
        Expected expected;
    };
    const Case cases[] = {
        {core::UnaryOp::kNot, "bool", WgslTable.op_not, {0, "bool", {"bool"}, &Eval::Not}},
        {core::UnaryOp::kNot,
         "vec3<bool>",
         WgslTable.op_not,
         {1, "vec3<bool>", {"vec3<bool>"}, &Eval::Not}},
        {core::UnaryOp::kComplement,
         "u32",
         WgslTable.op_complement,
         {0, "u32", {"u32"}, &Eval::Complement}},
        {core::UnaryOp::kComplement,
         "vec2<abstract-int>",
         WgslTable.op_complement,
         {1, "vec2<abstract-int>", {"vec2<abstract-int>"}, &Eval::Complement}},
        {core::UnaryOp::kNegation,
         "abstract-int",
         WgslTable.op_negation,
         {0, "abstract-int", {"abstract-int"}, &Eval::UnaryMinus}},
        {core::UnaryOp::kNegation,
         "vec2<f16>",
         WgslTable.op_negation,
         {1, "vec2<f16>", {"vec2<f16>"}, &Eval::UnaryMinus}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        // Check returns normally even when one of its ASSERTs stops it, so the remaining cases
        // still run.
        Check(core::intrinsic::LookupUnary(context, c.op, parser.Parse(c.arg), kConst, Source{}),
              *c.range, c.expected);
    }
    // These lookups fail and leave their errors in diagnostics. They have to come after the loop
    // above, because Check demands a list without errors. Negation has no overload for u32 or
    // bool; of the integers it takes the signed and the abstract ones.
    for (const char* arg : {"u32", "bool"}) {
        auto result = core::intrinsic::LookupUnary(context, core::UnaryOp::kNegation,
                                                   parser.Parse(arg), kConst, Source{});
        EXPECT_NE(result, Success) << arg;
    }
    // Complement works on integers only, so a float finds no overload.
    auto result = core::intrinsic::LookupUnary(context, core::UnaryOp::kComplement,
                                               parser.Parse("f32"), kConst, Source{});
    EXPECT_NE(result, Success);
}

// --- Constructors and conversions ----------------------------------------------------------------

struct CtorCase {
    // Gives both the index of the range and, through CtorConvKindName, the name used in messages.
    CtorConvKind kind;
    std::string template_type;  // empty for none
    std::vector<std::string> args;
    Expected expected;
};

class WgslCtorConvTest : public WgslTableTest, public testing::WithParamInterface<CtorCase> {};

TEST_P(WgslCtorConvTest, Selects) {
    const CtorCase& c = GetParam();
    auto types = Types(c.args);
    // Null stands for a call written without an explicit element type, as in vec3(1, 2, 3), where
    // the type has to come from the arguments. A case with a type, such as "f32", stands for
    // vec3<f32>(...). An empty text must not reach the parser, hence the test.
    const core::type::Type* template_type =
        c.template_type.empty() ? nullptr : parser.Parse(c.template_type);
    auto result = core::intrinsic::LookupCtorConv(
        context, core::intrinsic::CtorConvKindName(c.kind), static_cast<size_t>(c.kind),
        template_type, Args(types), kConst, Source{});
    // Constructors and conversions of one kind share a single range, so positions run on from one
    // to the other: for f32, 0 and 1 are constructors and 2 is the conversion.
    Check(result, WgslTable.conversion_ranges[static_cast<size_t>(c.kind)], c.expected);
}

using K = CtorConvKind;
// A scalar kind has the zero value at 0, the identity at 1 and the conversion at 2. Without
// arguments or an element type, vec3() is position 0 and yields abstract-int, while vec3<f32>() is
// position 1. Mixed abstract arguments settle on abstract-float, and an explicit f32 turns
// abstract-int arguments into f32. Vectors of one element type pass through, but
// vec4<f32>(vec4<i32>) is a conversion. Mixed constructors are told apart by order: vec4 from u32
// and vec3<u32> is position 10. Matrix conversions have one overload for each target: f16 is
// position 4, f32 position 5.
INSTANTIATE_TEST_SUITE_P(
    CtorConv,
    WgslCtorConvTest,
    testing::Values(
        CtorCase{K::kI32, "", {}, {0, "i32", {}, &Eval::ZeroCtor}},
        CtorCase{K::kF32, "", {"f32"}, {1, "f32", {"f32"}, &Eval::PassThrough}},
        CtorCase{K::kF32, "", {"bool"}, {2, "f32", {"bool"}, &Eval::ConversionCtor}},
        // Both the identity constructor and the conversion fit an abstract argument; the
        // conversion from the abstract type itself costs nothing and is chosen.
        CtorCase{K::kF32,
                 "",
                 {"abstract-float"},
                 {2, "f32", {"abstract-float"}, &Eval::ConversionCtor}},
        CtorCase{K::kI32,
                 "",
                 {"abstract-int"},
                 {2, "i32", {"abstract-int"}, &Eval::ConversionCtor}},
        CtorCase{K::kU32, "", {"i32"}, {2, "u32", {"i32"}, &Eval::ConversionCtor}},
        CtorCase{K::kBool, "", {"f16"}, {2, "bool", {"f16"}, &Eval::ConversionCtor}},
        CtorCase{K::kVec3, "", {}, {0, "vec3<abstract-int>", {}, &Eval::ZeroCtor}},
        CtorCase{K::kVec3, "f32", {}, {1, "vec3<f32>", {}, &Eval::ZeroCtor}},
        CtorCase{K::kVec2, "", {"f32"}, {3, "vec2<f32>", {"f32"}, &Eval::SplatCtor}},
        CtorCase{K::kVec3,
                 "",
                 {"abstract-int", "abstract-float", "abstract-int"},
                 {4,
                  "vec3<abstract-float>",
                  {"abstract-float", "abstract-float", "abstract-float"},
                  &Eval::VectorFromScalars}},
        CtorCase{K::kVec3,
                 "f32",
                 {"abstract-int", "abstract-int", "abstract-int"},
                 {4, "vec3<f32>", {"f32", "f32", "f32"}, &Eval::VectorFromScalars}},
        CtorCase{K::kVec3,
                 "",
                 {"f32", "vec2<f32>"},
                 {6, "vec3<f32>", {"f32", "vec2<f32>"}, &Eval::VectorFromMixed}},
        CtorCase{K::kVec4,
                 "",
                 {"vec2<f32>", "vec2<f32>"},
                 {8, "vec4<f32>", {"vec2<f32>", "vec2<f32>"}, &Eval::VectorFromMixed}},
        CtorCase{K::kVec4,
                 "",
                 {"u32", "vec3<u32>"},
                 {10, "vec4<u32>", {"u32", "vec3<u32>"}, &Eval::VectorFromMixed}},
        CtorCase{K::kVec4, "", {"vec4<i32>"}, {2, "vec4<i32>", {"vec4<i32>"}, &Eval::PassThrough}},
        CtorCase{K::kVec4,
                 "f32",
                 {"vec4<i32>"},
                 {11, "vec4<f32>", {"vec4<i32>"}, &Eval::ConversionCtor}},
        CtorCase{K::kVec2,
                 "bool",
                 {"vec2<f32>"},
                 {9, "vec2<bool>", {"vec2<f32>"}, &Eval::ConversionCtor}},
        CtorCase{K::kMat2x2, "f32", {}, {0, "mat2x2<f32>", {}, &Eval::ZeroCtor}},
        CtorCase{K::kMat3x3,
                 "",
                 {"mat3x3<f32>"},
                 {1, "mat3x3<f32>", {"mat3x3<f32>"}, &Eval::PassThrough}},
        CtorCase{K::kMat2x2,
                 "",
                 {"f32", "f32", "f32", "f32"},
                 {2, "mat2x2<f32>", {"f32", "f32", "f32", "f32"}, &Eval::MatrixFromScalars}},
        CtorCase{K::kMat4x4,
                 "",
                 std::vector<std::string>(16, "abstract-float"),
                 {2, "mat4x4<abstract-float>", std::vector<std::string>(16, "abstract-float"),
                  &Eval::MatrixFromScalars}},
        CtorCase{K::kMat2x3,
                 "",
                 {"vec3<f32>", "vec3<f32>"},
                 {3, "mat2x3<f32>", {"vec3<f32>", "vec3<f32>"}, &Eval::MatrixFromColumns}},
        CtorCase{K::kMat2x2,
                 "f16",
                 {"mat2x2<f32>"},
                 {4, "mat2x2<f16>", {"mat2x2<f32>"}, &Eval::ConversionCtor}},
        CtorCase{K::kMat4x3,
                 "f32",
                 {"mat4x3<f16>"},
                 {5, "mat4x3<f32>", {"mat4x3<f16>"}, &Eval::ConversionCtor}},
        CtorCase{K::kPackedVec3,
                 "",
                 {"vec3<f32>"},
                 {0, "__packed_vec3<f32>", {"vec3<f32>"}, &Eval::ConversionCtor}}));

TEST_F(WgslTableTest, CtorConvWithoutOverload) {
    struct Case {
        CtorConvKind kind;
        std::string template_type;
        std::vector<std::string> args;
    };
    // Matrices have float elements only, so an explicit i32 fails even where no argument could
    // object. Three scalars are too many for vec2. In vec3(f32, u32, f32) the concrete u32 does
    // not convert to f32 and no common element type is left. A scalar cannot be made from a
    // vector, and the packed vector accepts only one of width 3.
    const Case cases[] = {
        {K::kMat2x2, "", {}},  // a matrix names its element type
        {K::kMat2x2, "i32", {}},
        {K::kMat2x2, "i32", {"mat2x2<f32>"}},
        {K::kVec2, "", {"f32", "f32", "f32"}},
        {K::kVec3, "", {"f32", "u32", "f32"}},
        {K::kI32, "", {"vec2<i32>"}},
        {K::kPackedVec3, "", {"vec2<f32>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(core::intrinsic::CtorConvKindName(c.kind));
        // Every case reports an error, so each gets its own list and the count of one below speaks
        // for that case alone.
        diag::List list;
        // Shares the fixture's types and symbols and differs from context only in where the errors
        // go.
        Context ctx{WgslTable, types, symbols, list};
        auto args = Types(c.args);
        auto result = core::intrinsic::LookupCtorConv(
            ctx, core::intrinsic::CtorConvKindName(c.kind), static_cast<size_t>(c.kind),
            c.template_type.empty() ? nullptr : parser.Parse(c.template_type), Args(args), kConst,
            Source{});
        EXPECT_NE(result, Success);
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_EQ(list.begin()->message.rfind("no matching constructor for ", 0), 0u);
    }
}

// --- Candidate lists -----------------------------------------------------------------------------

TEST_F(WgslTableTest, CandidatesOfAbs) {
    // bool is outside the set of T, so no overload fits. The stage is the default, constant.
    auto result = Fn("abs", {"bool"});
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    // The complete message is compared, so the wording, the order of the types in a set and the
    // spacing are all fixed here. The scalar form comes first: bool fits the bare T and fails only
    // its constraint, whereas vecN<T> rejects it by shape.
    EXPECT_EQ(diagnostics.begin()->message,
              "no matching call to abs(bool)\n"
              "\n"
              "2 candidate functions:\n"
              "  abs(T) -> T  where: T is abstract-float, abstract-int, f32, i32, u32 or f16\n"
              "  abs(vecN<T>) -> vecN<T>  where: T is abstract-float, abstract-int, f32, i32, u32 "
              "or f16\n");
}

TEST_F(WgslTableTest, CandidateOfCross) {
    auto result = Fn("cross", {"ref<private, f32, read_write>", "f32"});
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    // The first argument is a reference and yet the heading says cross(f32, f32): messages print
    // the type that a reference refers to. A single candidate takes the singular "function".
    EXPECT_EQ(diagnostics.begin()->message,
              "no matching call to cross(f32, f32)\n"
              "\n"
              "1 candidate function:\n"
              "  cross(vec3<T>, vec3<T>) -> vec3<T>  where: T is abstract-float, f32 or f16\n");
}

TEST_F(WgslTableTest, CandidatesOfTextureStoreShowTheEnumerationSets) {
    auto result = Fn("textureStore", {"f32"}, kRuntime);
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    const std::string& message = diagnostics.begin()->message;
    // Checks only the heading and the number of candidates, which covers every overload of
    // textureStore whatever its number of parameters.
    EXPECT_EQ(
        message.rfind("no matching call to textureStore(f32)\n\n12 candidate functions:\n", 0), 0u);
    // The newline at the front of the searched text ties it to the start of a line. Where a
    // texture parameter accepts several texel formats or accesses, the set is printed in place
    // inside the type, while the set of C goes into the where clause. This candidate takes a
    // vec4<f32>, and so lists float and normalised formats but no integer ones.
    EXPECT_NE(message.find("\n  textureStore(texture: texture_storage_1d<bgra8unorm, rgba8unorm, "
                           "rgba8snorm, rgba16float, r32float, rg32float or rgba32float, write or "
                           "read_write>, coords: C, value: vec4<f32>)  where: C is i32 or u32\n"),
              std::string::npos)
        << message;
}

// Penalties of bool + bool: (T, T) fails only its constraint (1); (vecN<T>, T) and (T, vecN<T>)
// reject one argument (2); the other two reject both (4). Equal penalties keep table order.
TEST_F(WgslTableTest, CandidatesOfAnOperatorAreOrderedByPenalty) {
    // Holds all that follows the heading, so the plain message and the compound one are built from
    // the same text below.
    const char* kCandidates =
        "\n"
        "5 candidate operators:\n"
        "  operator + (T, T) -> T  where: T is abstract-float, abstract-int, f32, i32, u32 or f16\n"
        "  operator + (vecN<T>, T) -> vecN<T>  where: T is abstract-float, abstract-int, f32, i32, "
        "u32 or f16\n"
        "  operator + (T, vecN<T>) -> vecN<T>  where: T is abstract-float, abstract-int, f32, i32, "
        "u32 or f16\n"
        "  operator + (vecN<T>, vecN<T>) -> vecN<T>  where: T is abstract-float, abstract-int, "
        "f32, "
        "i32, u32 or f16\n"
        "  operator + (matNxM<T>, matNxM<T>) -> matNxM<T>  where: T is abstract-float, f32 or "
        "f16\n";
    // One type serves as both operands, since the failure must come from bool itself and not from
    // a mismatch between the two sides.
    auto* b = parser.Parse("bool");
    auto result = core::intrinsic::LookupBinary(context, B::kAdd, b, b, kConst, Source{}, false);
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    EXPECT_EQ(diagnostics.begin()->message,
              std::string("no matching overload for operator + (bool, bool)\n") + kCandidates);

    // A compound assignment searches the same overloads and differs only in its name.
    diag::List list;
    // The first list already holds an error, and a fresh one keeps the count below at one.
    Context ctx{WgslTable, types, symbols, list};
    result = core::intrinsic::LookupBinary(ctx, B::kAdd, b, b, kConst, Source{}, true);
    EXPECT_NE(result, Success);
    ASSERT_EQ(list.Count(), 1u);
    std::string compound =
        std::string("no matching overload for operator += (bool, bool)\n") + kCandidates;
    // Rewrites each candidate line to the compound name. The searched text is 14 characters long,
    // which is the count that replace removes, and its replacement is one longer. The search
    // resumes at the same index, where the text now reads "+= (" and no longer matches, so the
    // loop moves on and ends. The heading is not touched: it has one space before "operator", not
    // two, and already carries the compound name.
    for (size_t at = 0; (at = compound.find("  operator + (", at)) != std::string::npos;) {
        compound.replace(at, 14, "  operator += (");
    }
    EXPECT_EQ(list.begin()->message, compound);
}

TEST_F(WgslTableTest, CompoundNamesOnlyForOperatorsWithAssignments) {
    auto* f = parser.Parse("f32");
    auto* b = parser.Parse("bool");
    struct Case {
        core::BinaryOp op;
        const core::type::Type* lhs;
        const core::type::Type* rhs;
        const char* heading;
    };
    // Every lookup below asks for a compound assignment. Shift and modulo have one, so their names
    // gain the "="; logical and and less-than have none in WGSL and must keep their plain names.
    // The operand types are chosen to fail: no overload shifts or logically combines f32, and none
    // orders bool or takes its remainder.
    const Case cases[] = {
        {B::kShiftLeft, f, f, "no matching overload for operator <<= (f32, f32)\n"},
        {B::kLogicalAnd, f, f, "no matching overload for operator && (f32, f32)\n"},
        {B::kLessThan, b, b, "no matching overload for operator < (bool, bool)\n"},
        {B::kModulo, b, b, "no matching overload for operator %= (bool, bool)\n"},
    };
    for (const Case& c : cases) {
        // A list for each case, so that begin() is the message of this lookup and not of the first
        // one.
        diag::List list;
        Context ctx{WgslTable, types, symbols, list};
        auto result =
            core::intrinsic::LookupBinary(ctx, c.op, c.lhs, c.rhs, kConst, Source{}, true);
        EXPECT_NE(result, Success);
        ASSERT_EQ(list.Count(), 1u);
        // Only the heading is compared, since the name of the operator is all that this test is
        // about.
        EXPECT_EQ(list.begin()->message.rfind(c.heading, 0), 0u) << list.begin()->message;
    }
}

// f32(vec2<f32>): the conversion fails only its constraint (1), f32(f32) rejects its argument
// (2) and f32() has an argument too many (3). Constructors are listed before conversions.
TEST_F(WgslTableTest, CandidatesOfAConstructor) {
    auto types_list = Types({"vec2<f32>"});
    auto result = core::intrinsic::LookupCtorConv(context, "f32", static_cast<size_t>(K::kF32),
                                                  nullptr, Args(types_list), kConst, Source{});
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    // The split into two headings outranks the penalties: the conversion has the lowest one and
    // still comes last, and the penalties order candidates only within a heading. The set of T
    // leaves out f32, because f32(f32) is a constructor of its own.
    EXPECT_EQ(
        diagnostics.begin()->message,
        "no matching constructor for f32(vec2<f32>)\n"
        "\n"
        "2 candidate constructors:\n"
        "  f32(f32) -> f32\n"
        "  f32() -> f32\n"
        "\n"
        "1 candidate conversion:\n"
        "  f32<T>(T) -> f32  where: T is abstract-int, abstract-float, i32, f16, u32 or bool\n");
}

TEST_F(WgslTableTest, CandidatesOfAConstructorWithItsElementType) {
    auto args = Types({"bool", "bool"});
    // The element type is passed apart from the name "mat2x2", and the message joins the two into
    // mat2x2<f32>.
    auto result =
        core::intrinsic::LookupCtorConv(context, "mat2x2", static_cast<size_t>(K::kMat2x2),
                                        parser.Parse("f32"), Args(args), kConst, Source{});
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    const std::string& message = diagnostics.begin()->message;
    // Four constructors and two conversions make up the range, which agrees with the matrix cases
    // above: positions 0 to 3 construct and 4 and 5 convert.
    EXPECT_EQ(message.rfind("no matching constructor for mat2x2<f32>(bool, bool)\n\n4 candidate "
                            "constructors:\n",
                            0),
              0u)
        << message;
    // The <T> after the name marks a type that the caller has to write, as nothing in an empty
    // call could supply it. The column form below has no <T>, because its arguments determine the
    // type, and for the same reason its T may also be abstract-float.
    EXPECT_NE(message.find("\n  mat2x2<T>() -> mat2x2<T>  where: T is f32 or f16\n"),
              std::string::npos);
    EXPECT_NE(message.find("\n  mat2x2(vec2<T>, vec2<T>) -> mat2x2<T>  where: T is "
                           "abstract-float, f32 or f16\n"),
              std::string::npos);
    EXPECT_NE(message.find("\n2 candidate conversions:\n  mat2x2<T>(mat2x2<f32>) -> mat2x2<f16>  "
                           "where: T is f16\n"),
              std::string::npos);
}

TEST_F(WgslTableTest, CandidatesOfAVectorConstructorShowUsages) {
    // Five arguments are more than any vec4 overload takes, so all of them end up as candidates.
    auto args = Types({"bool", "f32", "f32", "f32", "f32"});
    auto result = core::intrinsic::LookupCtorConv(context, "vec4", static_cast<size_t>(K::kVec4),
                                                  nullptr, Args(args), kConst, Source{});
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    const std::string& message = diagnostics.begin()->message;
    // Where the table names a parameter, the name is printed in front of its type. These names are
    // the components that the argument fills.
    EXPECT_NE(message.find("\n  vec4(x: T, y: T, z: T, w: T) -> vec4<T>  where: T is abstract-int, "
                           "abstract-float, f32, f16, i32, u32 or bool\n"),
              std::string::npos)
        << message;
    // The two forms without arguments stand side by side: the one without a type yields
    // abstract-int, while the one with an explicit <T> takes concrete types only.
    EXPECT_NE(message.find("\n  vec4() -> vec4<abstract-int>\n"), std::string::npos);
    EXPECT_NE(message.find("\n  vec4<T>() -> vec4<T>  where: T is f32, f16, i32, u32 or bool\n"),
              std::string::npos);
    // A vector argument is named after all the components it covers: x and zyw together fill the
    // four. The search stops before the where clause, so the set of T is not checked for this
    // candidate.
    EXPECT_NE(message.find("\n  vec4(x: T, zyw: vec3<T>) -> vec4<T>"), std::string::npos);
}

TEST_F(WgslTableTest, CandidatesOfAnAtomicShowTheAddressSpaces) {
    auto result = Fn("atomicLoad", {"ptr<function, atomic<i32>, read_write>"}, kRuntime);
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    // The address space S is a template like T and gets its own entry in the where clause, after
    // T. The access is fixed and printed as it is. From this the reader can see that the function
    // address space is what ruled the call out.
    EXPECT_EQ(diagnostics.begin()->message,
              "no matching call to atomicLoad(ptr<function, atomic<i32>, read_write>)\n"
              "\n"
              "1 candidate function:\n"
              "  atomicLoad(ptr<S, atomic<T>, read_write>) -> T  where: T is i32 or u32, S is "
              "workgroup or storage\n");
}

TEST_F(WgslTableTest, CandidatesShowResultStructures) {
    auto result = Fn("frexp", {"i32"});
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    // The name of a result structure depends on T, so a candidate prints it with the template
    // names in place: __frexp_result_T stands for __frexp_result_f32 when T is f32, and the vector
    // form adds its width in the same way.
    EXPECT_EQ(
        diagnostics.begin()->message,
        "no matching call to frexp(i32)\n"
        "\n"
        "2 candidate functions:\n"
        "  frexp(T) -> __frexp_result_T  where: T is abstract-float, f32 or f16\n"
        "  frexp(vecN<T>) -> __frexp_result_vecN_T  where: T is abstract-float, f32 or f16\n");
}

TEST_F(WgslTableTest, CandidatesWithoutConstraints) {
    auto result = Fn("arrayLength", {"f32"}, kRuntime);
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    // T and A are not limited to a set, so the line ends without a where clause. A is the access
    // of the pointer; both read and read_write arguments are matched in the tests above.
    EXPECT_EQ(diagnostics.begin()->message,
              "no matching call to arrayLength(f32)\n"
              "\n"
              "1 candidate function:\n"
              "  arrayLength(ptr<storage, array<T>, A>) -> u32\n");
}

TEST_F(WgslTableTest, TransposeDescribesBothMatrixShapes) {
    auto result = Fn("transpose", {"vec2<f32>"});
    EXPECT_NE(result, Success);
    ASSERT_EQ(diagnostics.Count(), 1u);
    // The dimensions change places between the parameter and the result, so M and N must keep
    // their names across the arrow. A vector argument is used because it fits no matrix pattern
    // and brings up the candidate.
    EXPECT_NE(diagnostics.begin()->message.find(
                  "  transpose(matMxN<T>) -> matNxM<T>  where: T is abstract-float, f32 or f16\n"),
              std::string::npos);
}

// --- Failures that no candidate list explains still leave an error -------------------------------

TEST_F(WgslTableTest, UnaryAddressOfAndIndirectionAreNotTableOperators) {
    // Both operators are members of UnaryOp but have no range in the table, so a lookup for them
    // is an internal error and not a call that failed to match.
    for (auto op : {core::UnaryOp::kAddressOf, core::UnaryOp::kIndirection}) {
        // Records internal compiler errors for the test to read. It is created inside the loop, so
        // each operator is checked against a capture that starts empty.
        ICECaptureForTesting ice;
        diag::List list;
        Context ctx{WgslTable, types, symbols, list};
        auto result = core::intrinsic::LookupUnary(ctx, op, parser.Parse("f32"), kConst, Source{});
        EXPECT_NE(result, Success);
        // As with an ordinary mismatch, the failure itself is empty and the error stands in the
        // list.
        EXPECT_EQ(result.Failure().reason.Count(), 0u);
        ASSERT_EQ(ice.Messages().size(), 1u);
        const std::string symbol = op == core::UnaryOp::kAddressOf ? "&" : "*";
        EXPECT_EQ(ice.Messages()[0], "KEST_UNREACHABLE invalid unary op: " + symbol);
        // The caller must find an error in its own list as well as the internal one, or a failed
        // lookup would go unexplained there.
        ASSERT_EQ(list.Count(), 1u);
        EXPECT_TRUE(list.ContainsErrors());
    }
}

TEST_F(WgslTableTest, BuiltinBeyondTheTable) {
    ICECaptureForTesting ice;
    Vector<const core::type::Type*, 1> args;
    // kNone is the value that an unknown name parses to. Its number lies beyond the last entry of
    // the builtin ranges, so the bounds assertion must stop it before any record is read.
    auto result = core::intrinsic::LookupFn(
        context, "<none>", static_cast<size_t>(BuiltinFn::kNone), args, kConst, Source{});
    EXPECT_NE(result, Success);
    ASSERT_EQ(ice.Messages().size(), 1u);
    // The text is the asserted expression as the macro prints it, so renaming the variable or the
    // method in that assertion changes this expectation.
    EXPECT_EQ(ice.Messages()[0], "KEST_ASSERT(i < Length())");
    EXPECT_TRUE(diagnostics.ContainsErrors());
}

TEST_F(WgslTableTest, CtorConvKindBeyondTheTable) {
    ICECaptureForTesting ice;
    Vector<const core::type::Type*, 1> args;
    // The same check for constructors, whose ranges are indexed by CtorConvKind. The name is
    // passed as a literal, and no element type is given. Only the number of captured messages is
    // checked here, not their text.
    auto result = core::intrinsic::LookupCtorConv(context, "<none>", static_cast<size_t>(K::kNone),
                                                  nullptr, args, kConst, Source{});
    EXPECT_NE(result, Success);
    ASSERT_EQ(ice.Messages().size(), 1u);
    EXPECT_TRUE(diagnostics.ContainsErrors());
}

}  // namespace
}  // namespace kest::wgsl::intrinsic
