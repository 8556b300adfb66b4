// Tests of sem::Parameter: the binding point, location and shadowed declaration, which only some
// parameters keep in a record that shares its field with the constant value of other variables,
// and the owner, which shares its field with their initializer.

#include "kest/lang/wgsl/sem/parameter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::sem {
namespace {

// Creates parameters and local variables through a ProgramBuilder and checks that each property
// reads back as given, whichever others are set beside it. The tests work through tables that mix
// binding points, locations, owners, shadowed declarations and positions, because these decide
// whether a parameter has a side record and what its shared fields hold. Local variables serve as
// the contrast: they use the same fields for a constant value and an initializer. Where an
// internal compiler error is expected, or must not occur, an ICECaptureForTesting collects the
// messages.
TEST(SemParameterTest, KeepsWhatItWasGivenOfBindingPointAndLocation) {
    struct Case {
        const char* name;
        std::optional<BindingPoint> binding_point;
        std::optional<uint32_t> location;
    };
    // Zero and the largest value are real locations, and {0, 0} is a real binding point. Only an
    // empty optional means none, so no number may be treated as absent.
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt},
        {"a binding point", BindingPoint{3, 7}, std::nullopt},
        {"a location", std::nullopt, 0u},
        {"both", BindingPoint{0, 0}, 0xffffffffu},
    };
    ProgramBuilder b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parameter = b.create<Parameter>(
            nullptr, 5u, b.Types().GetF32(), core::AddressSpace::kUndefined,
            core::Access::kUndefined, core::ParameterUsage::kValue, c.binding_point, c.location);
        EXPECT_EQ(parameter->BindingPoint(), c.binding_point);
        EXPECT_EQ(parameter->Location(), c.location);
        EXPECT_EQ(parameter->Index(), 5u);
        EXPECT_EQ(parameter->Usage(), core::ParameterUsage::kValue);
        EXPECT_EQ(parameter->Type(), b.Types().GetF32());
    }
}

// Each case goes through the same order: a refused initializer, then the owner, then the shadowed
// declaration, then its removal. All the properties are read only at the end, so a later step that
// overwrites an earlier one is caught.
TEST(SemParameterTest, KeepsItsOwnerAndShadowedDeclarationApartFromAnyInitializer) {
    struct Case {
        const char* name;
        std::optional<BindingPoint> binding_point;
        std::optional<uint32_t> location;
        bool shadows;
        bool owned;
        /// Whether SetShadows(null) comes after the shadowed declaration.
        bool unshadow;
    };
    // The cases differ in when the side record appears: never, in the constructor because of a
    // binding point or location, or later in SetShadows.
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, false, false, false},
        {"an owner", std::nullopt, std::nullopt, false, true, false},
        {"a shadowed declaration", std::nullopt, std::nullopt, true, false, false},
        {"a shadowed declaration, taken back", std::nullopt, std::nullopt, true, true, true},
        {"an owner and a shadowed declaration", std::nullopt, std::nullopt, true, true, false},
        {"a location and a shadowed declaration", std::nullopt, 2u, true, true, false},
        {"everything", BindingPoint{1, 4}, 9u, true, true, false},
        {"a binding point, taken back shadows", BindingPoint{0, 1}, std::nullopt, true, false,
         true},
    };
    ProgramBuilder b;
    auto* f32 = b.Types().GetF32();
    auto* shadowed = b.create<LocalVariable>(nullptr, f32, core::EvaluationStage::kRuntime,
                                             core::AddressSpace::kUndefined,
                                             core::Access::kUndefined, nullptr, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that the list compared below holds this case's one
        // message and not those of the cases before it.
        ICECaptureForTesting ice;
        auto* parameter = b.create<Parameter>(
            nullptr, 3u, f32, core::AddressSpace::kUndefined, core::Access::kUndefined,
            core::ParameterUsage::kTexture, c.binding_point, c.location);
        // No call target has taken the parameter yet, so the word shared by owner and initializer
        // must start out null for both.
        EXPECT_EQ(parameter->Owner(), nullptr);
        EXPECT_EQ(parameter->Initializer(), nullptr);
        // A parameter takes no initializer, and one given leaves its owner as it was.
        parameter->SetInitializer(
            b.create<ValueExpression>(nullptr, f32, core::EvaluationStage::kRuntime, nullptr,
                                      nullptr, /* has_side_effects */ false));
        EXPECT_EQ(ice.Messages(), std::vector<std::string>{"an initializer given to a parameter"});
        EXPECT_EQ(parameter->Initializer(), nullptr);
        EXPECT_EQ(parameter->Owner(), nullptr);

        const ValueConstructor* owner = nullptr;
        if (c.owned) {
            // Constructing the call target is what sets the owner; the test never calls SetOwner
            // itself.
            owner = b.create<ValueConstructor>(f32, Vector<const Parameter*, 1>{parameter},
                                               core::EvaluationStage::kRuntime);
        }
        if (c.shadows) {
            parameter->SetShadows(shadowed);
        }
        // Taking the declaration back clears one pointer in the record and keeps the rest: in the
        // last case the binding point {0, 1} must still be there afterwards.
        if (c.unshadow) {
            parameter->SetShadows(nullptr);
        }
        EXPECT_EQ(parameter->Owner(), owner);
        // The shared word may now hold the owner. Initializer() must still answer null rather than
        // hand out a call target as an expression.
        EXPECT_EQ(parameter->Initializer(), nullptr);
        EXPECT_EQ(parameter->Shadows(), c.shadows && !c.unshadow ? shadowed : nullptr);
        EXPECT_EQ(parameter->BindingPoint(), c.binding_point);
        EXPECT_EQ(parameter->Location(), c.location);
        EXPECT_EQ(parameter->Index(), 3u);
        EXPECT_EQ(parameter->Usage(), core::ParameterUsage::kTexture);
        EXPECT_EQ(parameter->Stage(), core::EvaluationStage::kRuntime);
        // With a binding point, a location or a shadowed declaration, the field of the constant
        // value holds the side record, which must not come back as a constant.
        EXPECT_EQ(parameter->ConstantValue(), nullptr);
        EXPECT_TRUE(parameter->Users().IsEmpty());
    }
    // The other variables keep their initializer as given.
    ICECaptureForTesting ice;
    const core::constant::Value* one = b.Constants().Get(core::f32(1.0f));
    // For a local variable the same field does hold a constant, and it must come back as the very
    // pointer given.
    auto* local = b.create<LocalVariable>(nullptr, f32, core::EvaluationStage::kConstant,
                                          core::AddressSpace::kUndefined, core::Access::kUndefined,
                                          nullptr, one);
    EXPECT_EQ(local->ConstantValue(), one);
    auto* initializer = b.create<ValueExpression>(nullptr, f32, core::EvaluationStage::kRuntime,
                                                  nullptr, nullptr, false);
    EXPECT_EQ(local->Initializer(), nullptr);
    local->SetInitializer(initializer);
    // The initializer is accepted here without a message, and setting it leaves the stage as it
    // was.
    EXPECT_EQ(local->Initializer(), initializer);
    EXPECT_EQ(local->Stage(), core::EvaluationStage::kConstant);
    EXPECT_TRUE(ice.Messages().empty());
}

TEST(SemParameterTest, VariablesKeepTheirStageAddressSpaceAccessAndPosition) {
    // Every stage, address space and access share one byte of a variable: each combination reads
    // back as given, for other variables and for parameters, with a parameter's usage and
    // position beside them; positions past what the variable's own field holds go to the side
    // record, with whatever else it keeps.
    using core::Access;
    using core::AddressSpace;
    using core::EvaluationStage;
    ProgramBuilder b;
    auto* f32 = b.Types().GetF32();
    // One capture spans the whole test: it must stay empty through all the valid combinations,
    // then receive exactly one message from the invalid variable at the end.
    ICECaptureForTesting ice;
    for (EvaluationStage stage : {EvaluationStage::kNotEvaluated, EvaluationStage::kConstant,
                                  EvaluationStage::kOverride, EvaluationStage::kRuntime}) {
        // Counts through the address spaces by number, from 0 up to and including kWorkgroup, and
        // pairs each with four stages and four kinds of access, sixteen variables per space.
        for (uint32_t space = 0; space <= static_cast<uint32_t>(AddressSpace::kWorkgroup);
             space++) {
            for (Access access :
                 {Access::kUndefined, Access::kRead, Access::kReadWrite, Access::kWrite}) {
                auto* local =
                    b.create<LocalVariable>(nullptr, f32, stage, static_cast<AddressSpace>(space),
                                            access, nullptr, nullptr);
                EXPECT_EQ(local->Stage(), stage);
                EXPECT_EQ(local->AddressSpace(), static_cast<AddressSpace>(space));
                EXPECT_EQ(local->Access(), access);
                EXPECT_EQ(local->ConstantValue(), nullptr);
            }
        }
    }
    struct Case {
        uint32_t index;
        std::optional<BindingPoint> binding_point;
        std::optional<uint32_t> location;
        bool shadows;
    };
    // The positions lie around the limit of the variable's own field. 0xfffe still fits; its
    // record is made later by SetShadows with an index of 0, which Index() must not pick up.
    // 0xffff is the first to need the record, even with nothing else to keep. 0x10000 would read
    // back as 0 if cut to sixteen bits, and 0xffffffff as 0xffff.
    const Case cases[] = {
        {0, std::nullopt, std::nullopt, false},
        {1, BindingPoint{2, 3}, std::nullopt, false},
        {255, std::nullopt, 4u, false},
        {0xfffe, std::nullopt, std::nullopt, true},
        {0xffff, std::nullopt, std::nullopt, false},
        {0x10000, BindingPoint{0, 0}, 7u, true},
        {0xffffffffu, std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        auto* parameter =
            b.create<Parameter>(nullptr, c.index, f32, AddressSpace::kStorage, Access::kReadWrite,
                                core::ParameterUsage::kSampler, c.binding_point, c.location);
        if (c.shadows) {
            // SetShadows takes any CastableBase, so a type can stand as the shadowed declaration.
            // For 0x10000 it must reuse the constructor's record, or the position, binding point
            // and location would be lost.
            parameter->SetShadows(f32);
        }
        EXPECT_EQ(parameter->Index(), c.index);
        EXPECT_EQ(parameter->Usage(), core::ParameterUsage::kSampler);
        EXPECT_EQ(parameter->Stage(), EvaluationStage::kRuntime);
        EXPECT_EQ(parameter->AddressSpace(), AddressSpace::kStorage);
        EXPECT_EQ(parameter->Access(), Access::kReadWrite);
        EXPECT_EQ(parameter->BindingPoint(), c.binding_point);
        EXPECT_EQ(parameter->Location(), c.location);
        EXPECT_EQ(parameter->Shadows(), c.shadows ? f32 : nullptr);
        // Positions of 0xffff and above have a record from the start, and it must not show up as a
        // constant.
        EXPECT_EQ(parameter->ConstantValue(), nullptr);
    }
    EXPECT_TRUE(ice.Messages().empty());

    // A value that the byte cannot hold is an internal compiler error and reads back as none.
    auto* odd =
        b.create<LocalVariable>(nullptr, f32, EvaluationStage::kConstant,
                                static_cast<AddressSpace>(200), Access::kRead, nullptr, nullptr);
    EXPECT_EQ(ice.Messages(),
              std::vector<std::string>{"a variable's stage, address space or access out of range"});
    // Only the part that did not fit is dropped: address space 200 becomes kUndefined, while the
    // access and the stage given with it survive.
    EXPECT_EQ(odd->AddressSpace(), AddressSpace::kUndefined);
    EXPECT_EQ(odd->Access(), Access::kRead);
    EXPECT_EQ(odd->Stage(), EvaluationStage::kConstant);
}

}  // namespace
}  // namespace kest::sem
