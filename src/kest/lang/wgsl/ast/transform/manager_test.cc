// Manager and Transform::Run: skipped, producing and failing transforms, and whose diagnostics
// the result carries.
#include "kest/lang/wgsl/ast/transform/manager.h"

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/transform/disable_uniformity_analysis.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/module.h"

namespace kest::ast::transform {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// The output record in which the test transforms note, in order, that they ran and the
/// generation of the program each was given.
class Trace final : public Castable<Trace, Data> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Trace);
    std::vector<std::string> ran;
    std::vector<GenerationID> inputs;
};

void Note(DataMap& outputs, std::string name, const Program& program) {
    Trace trace;
    if (const Trace* earlier = outputs.Get<Trace>()) {
        trace = *earlier;
    }
    trace.ran.push_back(std::move(name));
    trace.inputs.push_back(program.ID());
    outputs.Add<Trace>(trace);
}

/// Has nothing to do.
class Skip final : public Castable<Skip, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Skip);
    ApplyResult Apply(const Program& program, const DataMap&, DataMap& outputs) const override {
        Note(outputs, "skip", program);
        return std::nullopt;
    }
};

/// Has nothing to do, and says nothing.
class Idle final : public Castable<Idle, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Idle);
    ApplyResult Apply(const Program&, const DataMap&, DataMap&) const override {
        return std::nullopt;
    }
};

/// Copies the program and adds a warning naming itself.
class Produce final : public Castable<Produce, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Produce);
    explicit Produce(std::string n = "produce") : name(std::move(n)) {}
    ApplyResult Apply(const Program& program, const DataMap&, DataMap& outputs) const override {
        Note(outputs, name, program);
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, true);
        b.Diagnostics().AddWarning(diag::System::Transform, "warning of " + name, Source{});
        ctx.Clone();
        return wgsl::resolver::Resolve(b);
    }
    std::string name;
};

/// Fails with an error.
class Fail final : public Castable<Fail, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::Fail);
    ApplyResult Apply(const Program& program, const DataMap&, DataMap& outputs) const override {
        Note(outputs, "fail", program);
        ProgramBuilder b;
        b.Diagnostics().AddError(diag::System::Transform, "the transform failed");
        return wgsl::resolver::Resolve(b);
    }
};

/// Copies the global variables and functions one by one, not the module: a copy that never
/// meets the module's list of declarations.
class CopyPiecewise final : public Castable<CopyPiecewise, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::CopyPiecewise);
    ApplyResult Apply(const Program& program, const DataMap&, DataMap& outputs) const override {
        Note(outputs, "piecewise", program);
        ProgramBuilder b;
        program::CloneContext ctx(&b, &program, true);
        for (const Variable* variable : program.AST()->global_variables) {
            b.AST()->AddGlobalVariable(ctx.ctx.Clone(variable));
        }
        for (const Function* function : program.AST()->functions) {
            b.AST()->AddFunction(ctx.ctx.Clone(function));
        }
        return wgsl::resolver::Resolve(b);
    }
};

constexpr std::string_view kShader = R"(
var<private> v : i32;

@compute @workgroup_size(1)
fn main() {
  v = 1;
}
)";

constexpr std::string_view kPrinted = R"(var<private> v : i32;

@compute @workgroup_size(1)
fn main() {
  v = 1;
}
)";

std::vector<std::string> Messages(const Program& program) {
    std::vector<std::string> messages;
    for (const diag::Diagnostic& diagnostic : program.Diagnostics()) {
        messages.push_back(diagnostic.message);
    }
    return messages;
}

class ManagerTest : public TransformTest {};

TEST_F(ManagerTest, WithoutTransformsGivesAResolvedCopy) {
    Program input = Parse(kShader);
    Manager manager;
    DataMap outputs;
    Program result = manager.Run(input, DataMap{}, outputs);
    ASSERT_TRUE(result.IsValid()) << result.Diagnostics().Str();
    EXPECT_NE(result.ID(), input.ID()) << "a copy, not the input";
    EXPECT_EQ(Print(result), kPrinted);
    EXPECT_EQ(Print(input), kPrinted) << "the input stays usable";
    EXPECT_EQ(outputs.Count(), 0u);
}

TEST_F(ManagerTest, WhenEveryTransformSkipsTheResultIsACopyOfTheInput) {
    Program input = Parse(kShader);
    Manager manager;
    manager.Add<Skip>();
    manager.Add<Skip>();
    DataMap outputs;
    Program result = manager.Run(input, DataMap{}, outputs);
    ASSERT_TRUE(result.IsValid());
    EXPECT_NE(result.ID(), input.ID());
    EXPECT_EQ(Print(result), kPrinted);
    ASSERT_NE(outputs.Get<Trace>(), nullptr);
    EXPECT_THAT(outputs.Get<Trace>()->ran, ElementsAre("skip", "skip"));
    EXPECT_THAT(outputs.Get<Trace>()->inputs, ElementsAre(input.ID(), input.ID()));
}

// Apply, for transforms made of others, makes no copy: it gives no program when every transform
// skips, and otherwise what Run would.
TEST_F(ManagerTest, ApplyGivesNoProgramWhenEveryTransformSkips) {
    Program input = Parse(kShader);
    Manager skipping;
    skipping.Add<Skip>();
    skipping.Add<Idle>();
    DataMap outputs;
    EXPECT_FALSE(skipping.Apply(input, DataMap{}, outputs).has_value());
    ASSERT_NE(outputs.Get<Trace>(), nullptr);
    EXPECT_THAT(outputs.Get<Trace>()->ran, ElementsAre("skip"));

    Manager producing;
    producing.Add<Skip>();
    producing.Add<Produce>();
    DataMap produced_outputs;
    Transform::ApplyResult result = producing.Apply(input, DataMap{}, produced_outputs);
    ASSERT_TRUE(result.has_value());
    EXPECT_NE(result->ID(), input.ID());
    EXPECT_EQ(Print(*result), kPrinted);
    EXPECT_THAT(Messages(*result), ElementsAre("warning of produce"));
}

TEST_F(ManagerTest, ATransformAfterASkipRunsOnTheCallersProgram) {
    Program input = Parse(kShader);
    Manager manager;
    manager.Add<Skip>();
    manager.Add<Produce>();
    manager.Add<Skip>();
    DataMap outputs;
    Program result = manager.Run(input, DataMap{}, outputs);
    const Trace* trace = outputs.Get<Trace>();
    ASSERT_NE(trace, nullptr);
    EXPECT_THAT(trace->ran, ElementsAre("skip", "produce", "skip"));
    EXPECT_EQ(trace->inputs[1], input.ID());
    EXPECT_EQ(trace->inputs[2], result.ID()) << "the last skip saw the produced program";
    EXPECT_THAT(Messages(result), ElementsAre("warning of produce"));
}

TEST_F(ManagerTest, DiagnosticsDoNotAccumulateAcrossTransforms) {
    Program parsed = Parse(kShader);
    // A program that carries a warning of its own, which resolving it again does not repeat.
    ProgramBuilder wrapped = ProgramBuilder::Wrap(parsed);
    wrapped.Diagnostics().AddWarning(diag::System::Program, "warning of the input", Source{});
    Program input(std::move(wrapped));
    ASSERT_THAT(Messages(input), ElementsAre("warning of the input"));

    Manager empty;
    DataMap outputs;
    EXPECT_THAT(Messages(empty.Run(input, DataMap{}, outputs)), IsEmpty());

    Manager two;
    two.Add<Produce>("first");
    two.Add<Produce>("second");
    Program result = two.Run(input, DataMap{}, outputs);
    EXPECT_THAT(Messages(result), ElementsAre("warning of second"));
    EXPECT_EQ(Print(result), kPrinted);
}

TEST_F(ManagerTest, TheRunStopsAtTheFirstInvalidProgram) {
    Program input = Parse(kShader);
    Manager manager;
    manager.Add<Produce>();
    manager.Add<Fail>();
    manager.Add<Produce>("never");
    DataMap outputs;
    Program result = manager.Run(input, DataMap{}, outputs);
    EXPECT_FALSE(result.IsValid());
    EXPECT_THAT(Messages(result), ElementsAre("the transform failed"));
    ASSERT_NE(outputs.Get<Trace>(), nullptr);
    EXPECT_THAT(outputs.Get<Trace>()->ran, ElementsAre("produce", "fail"))
        << "the records of the transforms that ran stay";
}

constexpr std::string_view kDirective = "enable brisalin_disable_uniformity_analysis;\n\n";

// A transform that only puts an enable directive first makes no copy of its own: the next
// transform that copies the program takes the directive, and the result is the one of the two
// run in order.
TEST_F(ManagerTest, ADirectiveAloneRidesOnTheNextCopy) {
    Program input = Parse(kShader);
    Manager manager;
    manager.Add<DisableUniformityAnalysis>();
    manager.Add<Skip>();
    manager.Add<Produce>();
    DataMap outputs;
    Program result = manager.Run(input, DataMap{}, outputs);
    ASSERT_TRUE(result.IsValid()) << result.Diagnostics().Str();
    EXPECT_EQ(Print(result), std::string(kDirective) + std::string(kPrinted));
    EXPECT_TRUE(result.Sem().Module()->Extensions().Contains(
        wgsl::Extension::kBrisalinDisableUniformityAnalysis));
    EXPECT_THAT(Messages(result), ElementsAre("warning of produce"));
    ASSERT_NE(outputs.Get<Trace>(), nullptr);
    EXPECT_THAT(outputs.Get<Trace>()->ran, ElementsAre("skip", "produce"));
    EXPECT_THAT(outputs.Get<Trace>()->inputs, ElementsAre(input.ID(), input.ID()))
        << "no copy was made for the directive alone";

    Transform::Output with_directive = DisableUniformityAnalysis{}.Run(input);
    Transform::Output in_order = Produce{}.Run(with_directive.program);
    EXPECT_EQ(Print(result), Print(in_order.program));
}

// With no copy after it, the directive's transform runs at the end; a program that enables the
// extension already is left alone.
TEST_F(ManagerTest, ADirectiveWithNoCopyAfterItRunsAtTheEnd) {
    Program input = Parse(kShader);
    Manager manager;
    manager.Add<DisableUniformityAnalysis>();
    manager.Add<Skip>();
    DataMap outputs;
    Program result = manager.Run(input, DataMap{}, outputs);
    ASSERT_TRUE(result.IsValid()) << result.Diagnostics().Str();
    EXPECT_EQ(Print(result), std::string(kDirective) + std::string(kPrinted));

    Manager again;
    again.Add<DisableUniformityAnalysis>();
    DataMap again_outputs;
    EXPECT_FALSE(again.Apply(result, DataMap{}, again_outputs).has_value());
}

// A copy that does not take the directive (here one that never copies the module's list of
// declarations) is dropped, and the two transforms run in order after all.
TEST_F(ManagerTest, ACopyThatMissesTheDirectiveIsMadeAgainInOrder) {
    Program input = Parse(kShader);
    Manager manager;
    manager.Add<DisableUniformityAnalysis>();
    manager.Add<CopyPiecewise>();
    DataMap outputs;
    Program result = manager.Run(input, DataMap{}, outputs);
    ASSERT_TRUE(result.IsValid()) << result.Diagnostics().Str();
    EXPECT_EQ(Print(result), kPrinted);
    const Trace* trace = outputs.Get<Trace>();
    ASSERT_NE(trace, nullptr);
    ASSERT_EQ(trace->inputs.size(), 2u);
    EXPECT_EQ(trace->inputs[0], input.ID());
    EXPECT_NE(trace->inputs[1], input.ID()) << "the second run copies the directive's program";

    Transform::Output with_directive = DisableUniformityAnalysis{}.Run(input);
    Transform::Output in_order = CopyPiecewise{}.Run(with_directive.program);
    EXPECT_EQ(Print(result), Print(in_order.program));
}

TEST_F(ManagerTest, TransformRunOfASkippingTransformGivesACopyAndAnEmptyMap) {
    Program input = Parse(kShader);
    Transform::Output skipped = Idle{}.Run(input);
    ASSERT_TRUE(skipped.program.IsValid());
    EXPECT_NE(skipped.program.ID(), input.ID());
    EXPECT_EQ(Print(skipped.program), kPrinted);
    EXPECT_EQ(skipped.outputs.Count(), 0u);

    // The map that Apply is given is the output's own.
    Transform::Output noted = Skip{}.Run(input);
    ASSERT_NE(noted.outputs.Get<Trace>(), nullptr);
    EXPECT_THAT(noted.outputs.Get<Trace>()->ran, ElementsAre("skip"));

    Transform::Output produced = Produce{}.Run(input);
    EXPECT_THAT(Messages(produced.program), ElementsAre("warning of produce"));

    Transform::Output empty;
    EXPECT_FALSE(empty.program.IsValid());
    EXPECT_EQ(empty.outputs.Count(), 0u);
}

}  // namespace
}  // namespace kest::ast::transform
