// Tests of calls and call targets: stages, signatures, conversions, builtins and swizzles.

#include "kest/lang/wgsl/sem/call.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::sem {
namespace {

using core::EvaluationStage;
using core::ParameterUsage;

// Exercises calls, call targets, builtins and swizzles on nodes made directly through a
// ProgramBuilder, without running a resolver. The fixture supplies a syntax node, an argument and
// a parameter on demand, and the tests combine them into targets and calls. Tests of failed checks
// open an ICECaptureForTesting first and compare the captured messages exactly, so this constant
// has to match the text that Call's constructor writes. Other tests read back packed or arena-held
// data to show that neighbouring fields do not disturb each other.
constexpr char kStageCheck[] =
    "KEST_ASSERT((target->Stage() <= stage) || (stage == core::EvaluationStage::kNotEvaluated))";

// Shares one builder per test, so the types, syntax nodes and semantic nodes of a test come from
// the same place and can be compared by address.
class SemCallTest : public testing::Test {
  protected:
    // Gives a new node each time, with no syntax arguments: the semantic arguments are passed to
    // Call separately and are not matched against it.
    const ast::CallExpression* CallNode() {
        return b.Call(Source{}, b.Expr(b.Ident(Source{}, "f")),
                      VectorRef<const ast::Expression*>{});
    }

    // A runtime expression needs no constant value, so null is enough for it here.
    const ValueExpression* Argument(const core::type::Type* type) {
        return b.create<ValueExpression>(b.Expr(b.Ident(Source{}, "a")), type,
                                         EvaluationStage::kRuntime, nullptr, nullptr, false);
    }

    // Has no syntax declaration and no owner yet; the target that receives it sets the owner.
    const Parameter* Param(uint32_t index, const core::type::Type* type, ParameterUsage usage) {
        return b.create<Parameter>(nullptr, index, type, core::AddressSpace::kUndefined,
                                   core::Access::kUndefined, usage);
    }

    ProgramBuilder b;
};

// Goes through what a call takes from its target (the type) and what it is given (node, arguments,
// side effects).
TEST_F(SemCallTest, ACallHasItsTargetsReturnTypeAndItsArgumentsInOrder) {
    const core::type::Type* f32 = b.Types().GetF32();
    const core::type::Type* vec2 = b.Types().GetVec2(f32);
    auto* target = b.create<ValueConstructor>(
        vec2,
        Vector<const Parameter*, 2>{Param(0, f32, ParameterUsage::kNone),
                                    Param(1, f32, ParameterUsage::kNone)},
        EvaluationStage::kConstant);
    const ValueExpression* x = Argument(f32);
    const ValueExpression* y = Argument(f32);
    const ast::CallExpression* node = CallNode();
    // The argument list is a temporary that is gone after this statement, so the reads below also
    // show that the call holds its own copy.
    auto* call = b.create<Call>(node, target, EvaluationStage::kRuntime,
                                Vector<const ValueExpression*, 2>{x, y}, nullptr, nullptr, true);

    EXPECT_EQ(call->Target(), target);
    EXPECT_EQ(call->Type(), vec2);
    EXPECT_EQ(call->Declaration(), node);
    // The target is kept in the root's field, so this shows that it is not mistaken for a root
    // identifier.
    EXPECT_EQ(call->RootIdentifier(), nullptr);
    EXPECT_TRUE(call->HasSideEffects());
    // Stops the test on a wrong length, before the elements are indexed.
    ASSERT_EQ(call->Arguments().Length(), 2u);
    EXPECT_EQ(call->Arguments()[0], x);
    EXPECT_EQ(call->Arguments()[1], y);
    // A new call starts with Next alone.
    EXPECT_EQ(call->Behaviors(), Behaviors{Behavior::kNext});
    // Behaviors() gives a reference object here, so Add writes through to the call's packed bits
    // and the following line sees the change.
    call->Behaviors().Add(Behavior::kReturn);
    EXPECT_EQ(call->Behaviors(), (Behaviors{Behavior::kNext, Behavior::kReturn}));

    // The target's constructor made it the owner of its parameters.
    for (const Parameter* parameter : target->Parameters()) {
        EXPECT_EQ(parameter->Owner(), target);
    }
    EXPECT_TRUE(target->MustUse());
}

// The target shares a field with the flags of the root and the Next behaviour: whatever the
// behaviours become, the target and the null root stay.
TEST_F(SemCallTest, TheTargetAndNullRootSurviveEveryChangeOfBehaviours) {
    const core::type::Type* f32 = b.Types().GetF32();
    auto* target = b.create<ValueConstructor>(
        f32, Vector<const Parameter*, 1>{Param(0, f32, ParameterUsage::kNone)},
        EvaluationStage::kConstant);
    // Covers the bits on both sides of the split. Next, Break and Continue make the mask 14,
    // stored as 6 in the low bits plus the separate Next bit; Break, Return and Continue make 7,
    // which fills the low bits and leaves Next clear.
    const Behaviors cases[] = {
        Behaviors{},
        Behaviors{Behavior::kNext},
        Behaviors{Behavior::kReturn},
        Behaviors{Behavior::kNext, Behavior::kBreak, Behavior::kContinue},
        Behaviors{Behavior::kBreak, Behavior::kReturn, Behavior::kContinue},
    };
    for (const Behaviors& behaviors : cases) {
        // A new call for each case, so bits left by an earlier case cannot hide a failure.
        auto* call = b.create<Call>(CallNode(), target, EvaluationStage::kRuntime,
                                    Vector<const ValueExpression*, 1>{Argument(f32)}, nullptr,
                                    nullptr, false);
        // Overwrites the whole set, including the Next that the call started with, which the empty
        // set has to clear.
        call->Behaviors() = behaviors;
        EXPECT_EQ(call->Behaviors(), behaviors);
        EXPECT_EQ(call->Target(), target);
        EXPECT_EQ(call->RootIdentifier(), nullptr);

        // Copied from another expression, as the resolver does.
        auto* from = b.create<ValueExpression>(b.Expr(b.Ident(Source{}, "a")), f32,
                                               EvaluationStage::kRuntime, nullptr, nullptr, false);
        from->Behaviors() = behaviors;
        auto* copied =
            b.create<Call>(CallNode(), target, EvaluationStage::kRuntime,
                           Vector<const ValueExpression*, 1>{from}, nullptr, nullptr, false);
        // Takes the other path, copying the behaviours from an expression instead of assigning a
        // set. That expression holds no call target, so copying more than the behaviour bits would
        // show up in the checks of target and root below.
        copied->SetBehaviorsOf(from);
        EXPECT_EQ(copied->Behaviors(), behaviors);
        EXPECT_EQ(copied->Target(), target);
        EXPECT_EQ(copied->RootIdentifier(), nullptr);
        EXPECT_EQ(copied->Arguments()[0], from);
    }
}

// The target needs the runtime stage, so the constant and override stages come too early for it.
// Not-evaluated is the exception that the check allows for.
TEST_F(SemCallTest, ACallMayNotPrecedeItsTargetsStageUnlessNeverEvaluated) {
    auto* target = b.create<ValueConstructor>(b.Types().GetF32(), VectorRef<const Parameter*>{},
                                              EvaluationStage::kRuntime);
    struct Case {
        EvaluationStage stage;
        bool reported;
    };
    // Lists each stage with whether the constructor should report it. A runtime call passes
    // because equal stages are allowed.
    const Case cases[] = {
        {EvaluationStage::kNotEvaluated, false},
        {EvaluationStage::kConstant, true},
        {EvaluationStage::kOverride, true},
        {EvaluationStage::kRuntime, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        // Made anew in each round, so messages from one stage do not carry over to the next.
        ICECaptureForTesting ice;
        // A constant given at the constant stage keeps the value-expression checks quiet.
        const core::constant::Value* constant =
            c.stage == EvaluationStage::kConstant ? b.Constants().Get(core::f32(0.0f)) : nullptr;
        b.create<Call>(CallNode(), target, c.stage, VectorRef<const ValueExpression*>{}, nullptr,
                       constant, false);
        // Compares the complete list, so an additional message fails the test just as a missing
        // one does.
        EXPECT_EQ(ice.Messages(),
                  c.reported ? std::vector<std::string>{kStageCheck} : std::vector<std::string>{});
    }
}

// Follows a null return type through both constructors: the target reports it first, and a call of
// that target reports it again as its own missing type.
TEST_F(SemCallTest, ATargetWithASignatureNeedsAReturnType) {
    ICECaptureForTesting ice;
    auto* target = b.create<ValueConstructor>(nullptr, VectorRef<const Parameter*>{},
                                              EvaluationStage::kRuntime);
    // The target is still returned after the report, which is what lets the second half of the
    // test use it.
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"KEST_ASSERT(return_type)"});
    // A call of it is still memory-safe, with no type to give.
    ice.Reset();
    auto* call = b.create<Call>(CallNode(), target, EvaluationStage::kRuntime,
                                VectorRef<const ValueExpression*>{}, nullptr, nullptr, false);
    EXPECT_EQ(call->Type(), nullptr);
    // The stage check adds nothing here, because target and call are both at the runtime stage.
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{"KEST_ASSERT(type_)"});
}

// Source() is the type of the single parameter and Target() the return type, so for a conversion
// from i32 to f32 the two must not be swapped.
TEST_F(SemCallTest, AConversionHasOneParameterAsItsSource) {
    const Parameter* source = Param(0, b.Types().GetI32(), ParameterUsage::kNone);
    auto* conversion =
        b.create<ValueConversion>(b.Types().GetF32(), source, EvaluationStage::kConstant);
    ASSERT_EQ(conversion->Parameters().Length(), 1u);
    EXPECT_EQ(conversion->Parameters()[0], source);
    EXPECT_EQ(conversion->Source(), b.Types().GetI32());
    EXPECT_EQ(conversion->Target(), b.Types().GetF32());
    EXPECT_EQ(conversion->Stage(), EvaluationStage::kConstant);
    EXPECT_TRUE(conversion->MustUse());
    // The conversion became the owner, although the parameter was passed by itself and not in a
    // list.
    EXPECT_EQ(source->Owner(), conversion);
}

TEST_F(SemCallTest, IndexOfFindsTheFirstParameterOfARole) {
    const core::type::Type* f32 = b.Types().GetF32();
    // A default signature has no parameters, so the search loop never runs and the answer is -1.
    CallTargetSignature empty;
    EXPECT_EQ(empty.IndexOf(ParameterUsage::kTexture), -1);

    // The role kCoords occurs twice, at 1 and 2, so a search that went on to the last match would
    // give 2 instead of 1.
    CallTargetSignature signature(
        f32, Vector<const Parameter*, 3>{Param(0, f32, ParameterUsage::kTexture),
                                         Param(1, f32, ParameterUsage::kCoords),
                                         Param(2, f32, ParameterUsage::kCoords)});
    EXPECT_EQ(signature.IndexOf(ParameterUsage::kTexture), 0);
    EXPECT_EQ(signature.IndexOf(ParameterUsage::kCoords), 1);
    EXPECT_EQ(signature.IndexOf(ParameterUsage::kSampler), -1);
}

// The signature hash written out independently: FNV-1a over bytes, a pointer mixed
// with its own shift, and the golden-ratio combine.
uint64_t Fnv(uint64_t value, int bytes) {
    // Starts from the 64-bit FNV offset basis; the multiplier below is the FNV prime.
    uint64_t hash = 0xcbf29ce484222325ull;
    // Takes the lowest byte first. The byte count has to match the width of the hashed type: 8 for
    // a length or pointer, 1 for a parameter role.
    for (int i = 0; i < bytes; i++) {
        hash ^= (value >> (8 * i)) & 0xff;
        hash *= 0x100000001b3ull;
    }
    return hash;
}
uint64_t PointerHash(const void* pointer) {
    // Hashes the address itself and not what it points to, which fits types that are compared by
    // pointer.
    const uint64_t hash = Fnv(reinterpret_cast<uintptr_t>(pointer), 8);
    return hash ^ (hash >> 4);
}
uint64_t Combine(uint64_t hash, uint64_t value) {
    // The result depends on the order of the calls, so swapped parameters normally give another
    // hash.
    return hash ^ (((hash >> 2) ^ 0x9e3779b97f4a7c16ull) + value);
}

// Checks equality one difference at a time, then recomputes the hash by hand. The expected value
// is built from this run's addresses, so it holds wherever the types are allocated.
TEST_F(SemCallTest, SignaturesCompareByTypesAndRolesAndHashByTheirContents) {
    const core::type::Type* f32 = b.Types().GetF32();
    const core::type::Type* i32 = b.Types().GetI32();
    // Makes new parameters on each call, so equal signatures share no pointers and the comparison
    // has to look at types and roles.
    auto make = [&](const core::type::Type* first, const core::type::Type* second,
                    ParameterUsage second_usage) {
        return CallTargetSignature(
            f32, Vector<const Parameter*, 2>{Param(0, first, ParameterUsage::kValue),
                                             Param(1, second, second_usage)});
    };
    const CallTargetSignature base = make(f32, i32, ParameterUsage::kLevel);
    // Other parameter objects (other names and owners) of the same types and roles.
    const CallTargetSignature same = make(f32, i32, ParameterUsage::kLevel);
    // Has the same two types in the other order, which shows that position counts.
    const CallTargetSignature swapped = make(i32, f32, ParameterUsage::kLevel);
    const CallTargetSignature other_usage = make(f32, i32, ParameterUsage::kBias);
    // Reuses the very parameters of `base`, leaving the return type as the sole difference. They
    // match by pointer alone.
    const CallTargetSignature other_return(i32, base.parameters);

    EXPECT_TRUE(base == same);
    EXPECT_EQ(base.HashCode(), same.HashCode());
    EXPECT_FALSE(base == swapped);
    EXPECT_FALSE(base == other_usage);
    EXPECT_FALSE(base == other_return);

    // The steps must follow HashCode: the count of 2 first, then type and role for each parameter,
    // and the return type at the end.
    uint64_t hash = Fnv(2, 8);
    hash = Combine(hash, PointerHash(f32));
    hash = Combine(hash, Fnv(static_cast<uint64_t>(ParameterUsage::kValue), 1));
    hash = Combine(hash, PointerHash(i32));
    hash = Combine(hash, Fnv(static_cast<uint64_t>(ParameterUsage::kLevel), 1));
    // The final step hashes two values together, so it starts from a seed and mixes in the running
    // hash and then the return type.
    const uint64_t expected = Combine(Combine(102931, Fnv(hash, 8)), PointerHash(f32));
    EXPECT_EQ(base.HashCode(), expected);
}

// Compares each classification with a table written out by number. Renumbering the enumeration or
// inserting a builtin therefore fails here until the tables are updated.
TEST(SemBuiltinFnTest, ClassificationFollowsTheBuiltinTable) {
    // The members of each class, by their value in the builtin-function enumeration.
    const std::set<int> side_effects = {86, 101, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113};
    const std::set<int> barriers = {75, 85, 87};
    const std::set<int> derivatives = {25, 26, 27, 28, 29, 30, 41, 42, 43};
    // The coarse and fine sets are disjoint parts of the derivatives; 25, 28 and 41 belong to
    // neither.
    const std::set<int> coarse = {26, 29, 42};
    const std::set<int> fine = {27, 30, 43};
    const std::set<int> image_queries = {88, 91, 92, 93};
    ProgramBuilder b;
    for (int value = 0; value <= 117; value++) {
        SCOPED_TRACE(value);
        const BuiltinFn builtin(static_cast<wgsl::BuiltinFn>(value), b.Types().GetVoid(),
                                VectorRef<const Parameter*>{}, EvaluationStage::kRuntime,
                                /* supported_stages */ 0b111, /* is_deprecated */ false,
                                /* must_use */ false);
        // count() gives 0 or 1 for a set, so this demands false for values missing from the table
        // as well as true for those in it.
        EXPECT_EQ(builtin.HasSideEffects(), side_effects.count(value) == 1);
        EXPECT_EQ(builtin.IsBarrier(), barriers.count(value) == 1);
        EXPECT_EQ(builtin.IsDerivative(), derivatives.count(value) == 1);
        EXPECT_EQ(builtin.IsCoarseDerivative(), coarse.count(value) == 1);
        EXPECT_EQ(builtin.IsFineDerivative(), fine.count(value) == 1);
        EXPECT_EQ(builtin.IsTexture(), value >= 88 && value <= 102);
        EXPECT_EQ(builtin.IsImageQuery(), image_queries.count(value) == 1);
        EXPECT_EQ(builtin.IsDataPacking(), value >= 55 && value <= 59);
        EXPECT_EQ(builtin.IsDataUnpacking(), value >= 80 && value <= 84);
        // This range includes 103, which is missing from the side-effect table: an atomic builtin
        // need not have side effects.
        EXPECT_EQ(builtin.IsAtomic(), value >= 103 && value <= 113);
        EXPECT_EQ(builtin.IsDP4a(), value == 23 || value == 24);
        EXPECT_EQ(builtin.IsSubgroup(), value == 114 || value == 115);
    }
}

TEST(SemBuiltinFnTest, NamesAndRequiredExtensions) {
    ProgramBuilder b;
    // Returns the builtin by value; its name and extension depend on the number alone, so the
    // other properties are fillers.
    auto make = [&](int value) {
        return BuiltinFn(static_cast<wgsl::BuiltinFn>(value), b.Types().GetVoid(),
                         VectorRef<const Parameter*>{}, EvaluationStage::kRuntime, 0, false, false);
    };
    EXPECT_STREQ(make(0).str(), "abs");
    EXPECT_STREQ(make(115).str(), "subgroupBroadcast");
    EXPECT_STREQ(make(116).str(), "_kest_materialize");
    // 117 still has a name of its own, while 118 lies past the named values and gets the fallback
    // text instead of an invalid read.
    EXPECT_STREQ(make(117).str(), "<none>");
    EXPECT_STREQ(make(118).str(), "<unknown>");

    // 87 is a barrier too, but its extension comes from a test for that one builtin, not from the
    // barrier class.
    EXPECT_EQ(make(87).RequiredExtension(),
              wgsl::Extension::kBrisalinExperimentalReadWriteStorageTexture);
    EXPECT_EQ(make(23).RequiredExtension(), wgsl::Extension::kBrisalinExperimentalDp4a);
    EXPECT_EQ(make(24).RequiredExtension(), wgsl::Extension::kBrisalinExperimentalDp4a);
    EXPECT_EQ(make(114).RequiredExtension(), wgsl::Extension::kBrisalinExperimentalSubgroups);
    EXPECT_EQ(make(0).RequiredExtension(), wgsl::Extension::kUndefined);
    // 101 is in the texture range and has side effects, and neither of these calls for an
    // extension.
    EXPECT_EQ(make(101).RequiredExtension(), wgsl::Extension::kUndefined);
}

TEST(SemBuiltinFnTest, KeepsItsOverloadsProperties) {
    ProgramBuilder b;
    auto* texture =
        b.create<Parameter>(nullptr, 0u, b.Types().GetF32(), core::AddressSpace::kUndefined,
                            core::Access::kUndefined, ParameterUsage::kTexture);
    // Uses a value other than the default or zero for each property, so one that was dropped on
    // the way would be noticed.
    const BuiltinFn builtin(wgsl::BuiltinFn::kTextureSample, b.Types().GetF32(),
                            Vector<const Parameter*, 1>{texture}, EvaluationStage::kRuntime,
                            /* supported_stages */ 1u << 1, /* is_deprecated */ true,
                            /* must_use */ true);
    EXPECT_EQ(builtin.Fn(), wgsl::BuiltinFn::kTextureSample);
    // Bit 1 alone is set, which reads back as 2: the builtin may be used in the pipeline stage of
    // value 1.
    EXPECT_EQ(builtin.SupportedStages(), 2u);
    EXPECT_TRUE(builtin.IsDeprecated());
    EXPECT_TRUE(builtin.MustUse());
    EXPECT_EQ(builtin.Signature().IndexOf(ParameterUsage::kTexture), 0);
    // The owner is a local object here, so this pointer is good only while `builtin` exists.
    EXPECT_EQ(texture->Owner(), &builtin);
}

TEST(SemBuiltinFnTest, KeepsEveryStageAndFlagBesideItsSignature) {
    // The stage and the must-use flag sit in bytes before the signature, and a builtin's own
    // fields after it: every combination reads back as given, the signature intact.
    ProgramBuilder b;
    // Four stages times four flag settings give 16 combinations.
    for (EvaluationStage stage : {EvaluationStage::kNotEvaluated, EvaluationStage::kConstant,
                                  EvaluationStage::kOverride, EvaluationStage::kRuntime}) {
        for (int flags = 0; flags < 4; flags++) {
            // Splits the counter into two independent flags: 2, for example, means deprecated but
            // not must-use.
            const bool must_use = (flags & 1) != 0;
            const bool deprecated = (flags & 2) != 0;
            SCOPED_TRACE(std::to_string(static_cast<int>(stage)) + " " + std::to_string(flags));
            auto* value =
                b.create<Parameter>(nullptr, 0u, b.Types().GetU32(), core::AddressSpace::kUndefined,
                                    core::Access::kUndefined, ParameterUsage::kValue);
            // The stage mask has bits 0, 2 and 63 set, so a mask cut to 32 bits, or one that lost
            // its top bit, would not compare equal.
            const BuiltinFn builtin(wgsl::BuiltinFn::kCountOneBits, b.Types().GetU32(),
                                    Vector<const Parameter*, 1>{value}, stage,
                                    /* supported_stages */ 0x8000000000000005ull, deprecated,
                                    must_use);
            EXPECT_EQ(builtin.Stage(), stage);
            EXPECT_EQ(builtin.MustUse(), must_use);
            EXPECT_EQ(builtin.IsDeprecated(), deprecated);
            EXPECT_EQ(builtin.Fn(), wgsl::BuiltinFn::kCountOneBits);
            EXPECT_EQ(builtin.SupportedStages(), 0x8000000000000005ull);
            EXPECT_EQ(builtin.ReturnType(), b.Types().GetU32());
            ASSERT_EQ(builtin.Parameters().Length(), 1u);
            EXPECT_EQ(builtin.Parameters()[0], value);
            // Takes the same parameter and so becomes its new owner. The builtin's own list is not
            // affected, and the owner is not checked in this test.
            const ValueConstructor constructor(b.Types().GetU32(),
                                               Vector<const Parameter*, 1>{value}, stage);
            EXPECT_EQ(constructor.Stage(), stage);
            // A value constructor's result may never be dropped.
            EXPECT_TRUE(constructor.MustUse());
        }
    }
}

// Swizzle's constructor is given no stage, so the override stage read back below can come only
// from the object.
TEST_F(SemCallTest, ASwizzleTakesItsObjectsStageAndIndices) {
    const core::type::Type* f32 = b.Types().GetF32();
    auto* object = b.create<ValueExpression>(b.Expr(b.Ident(Source{}, "v")), b.Types().GetVec3(f32),
                                             EvaluationStage::kOverride, nullptr, nullptr, false);
    auto* member = b.MemberAccessor(Source{}, object->Declaration(), b.Ident(Source{}, "zx"));
    // The indices 2 and 0 correspond to the `zx` of the syntax node, and their descending order
    // shows that they are not sorted.
    auto* swizzle = b.create<Swizzle>(member, b.Types().GetVec2(f32), nullptr, nullptr, object,
                                      Vector<uint32_t, 2>{2u, 0u}, false);
    EXPECT_EQ(swizzle->Stage(), EvaluationStage::kOverride);
    EXPECT_EQ(swizzle->Object(), object);
    ASSERT_EQ(swizzle->Indices().Length(), 2u);
    EXPECT_EQ(swizzle->Indices()[0], 2u);
    EXPECT_EQ(swizzle->Indices()[1], 0u);
    EXPECT_EQ(swizzle->Declaration(), member);
}

// Covers 4 + 16 + 64 + 256 = 340 regular lists and four irregular ones.
TEST_F(SemCallTest, ASwizzleKeepsAnyListOfIndices) {
    // Every list of one to four components of a vector, and lists no vector has (too long,
    // empty, components past w), read back as given.
    const core::type::Type* f32 = b.Types().GetF32();
    auto* object = b.create<ValueExpression>(b.Expr(b.Ident(Source{}, "v")), b.Types().GetVec4(f32),
                                             EvaluationStage::kRuntime, nullptr, nullptr, false);
    std::vector<std::vector<uint32_t>> lists;
    for (uint32_t length = 1; length <= 4; length++) {
        // Each component takes two bits of `code`, so a length of 2 gives 16 codes.
        for (uint32_t code = 0; code < (1u << (2 * length)); code++) {
            std::vector<uint32_t> list;
            for (uint32_t i = 0; i < length; i++) {
                // Reads the components from the low bits up: code 6 with length 2 gives 2 and then
                // 1.
                list.push_back((code >> (2 * i)) & 3);
            }
            lists.push_back(list);
        }
    }
    // An empty list differs from any list of zeros, so the length has to be kept as well as the
    // components.
    lists.push_back({});
    // One component longer than the longest regular list.
    lists.push_back({0, 1, 2, 3, 0});
    // 4 needs a third bit, so storage with two bits per component would turn it into 0.
    lists.push_back({4});
    // Puts the large component between two ordinary ones, whose values must survive too.
    lists.push_back({1, 7, 2});
    std::vector<const Swizzle*> swizzles;
    for (const std::vector<uint32_t>& list : lists) {
        Vector<uint32_t, 4> indices;
        for (uint32_t index : list) {
            indices.Push(index);
        }
        // The same name serves for all lists, since the swizzle is given its indices and does not
        // have to read them from the node.
        auto* member = b.MemberAccessor(Source{}, object->Declaration(), b.Ident(Source{}, "s"));
        swizzles.push_back(
            b.create<Swizzle>(member, f32, nullptr, nullptr, object, indices, false));
    }
    // Reading starts after all the swizzles have been made, so one whose indices were overwritten
    // by a later one would be caught.
    for (size_t i = 0; i < lists.size(); i++) {
        // The begin and end come from two separate calls of Indices(), so both calls must give
        // views of the same storage.
        std::vector<uint32_t> read(swizzles[i]->Indices().begin(), swizzles[i]->Indices().end());
        EXPECT_EQ(read, lists[i]) << i;
    }
}

}  // namespace
}  // namespace kest::sem
