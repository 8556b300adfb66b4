// Tests of the attribute nodes: names, validation kinds, construction checks and clones.

#include "kest/lang/wgsl/ast/attribute.h"

#include <string>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/binding_attribute.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/diagnostic_attribute.h"
#include "kest/lang/wgsl/ast/diagnostic_rule_name.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/group_attribute.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/index_attribute.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/interpolate_attribute.h"
#include "kest/lang/wgsl/ast/invariant_attribute.h"
#include "kest/lang/wgsl/ast/location_attribute.h"
#include "kest/lang/wgsl/ast/must_use_attribute.h"
#include "kest/lang/wgsl/ast/stage_attribute.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_align_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"
#include "kest/lang/wgsl/ast/struct_member_size_attribute.h"
#include "kest/lang/wgsl/ast/workgroup_attribute.h"

namespace kest::ast {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Builds attribute nodes in the fixture's builder and checks their names, their fields and the
// internal errors they raise. The clone tests pass a node through a CloneContext made from `dst`
// and the ID of `b`, then read the copy, so source and destination trees stay apart. Where node
// IDs are compared, they show the order in which children and parents were created. Captured
// errors add up over a test, so one that looks for errors from a later step resets the capture
// first.
class AttributeTest : public AstTest {
  protected:
    Builder dst;
};

TEST_F(AttributeTest, Names) {
    auto* one = b.Expr(1);
    struct Case {
        const Attribute* attr;
        const char* name;
    };
    const Case cases[] = {
        {b.create<IdAttribute>(one), "id"},
        {b.Builtin(Source{}, core::BuiltinValue::kPosition), "builtin"},
        {b.Interpolate(Source{}, core::InterpolationType::kFlat,
                       core::InterpolationSampling::kUndefined),
         "interpolate"},
        {b.Stage(Source{}, PipelineStage::kVertex), "stage"},
        {b.WorkgroupSize(Source{}, one), "workgroup_size"},
        {b.Binding(Source{}, one), "binding"},
        {b.Group(Source{}, one), "group"},
        {b.Location(Source{}, one), "location"},
        {b.Index(Source{}, one), "index"},
        {b.create<DiagnosticAttribute>(DiagnosticControl(
             wgsl::DiagnosticSeverity::kOff,
             b.DiagnosticRuleName(wgsl::CoreDiagnosticRule::kDerivativeUniformity))),
         "diagnostic"},
        {b.Invariant(Source{}), "invariant"},
        {b.create<MustUseAttribute>(), "must_use"},
        {b.create<StructMemberOffsetAttribute>(one), "offset"},
        {b.MemberSize(Source{}, one), "size"},
        {b.MemberAlign(Source{}, one), "align"},
        {b.Stride(Source{}, 16), "stride"},
        {b.create<DisableValidationAttribute>(ValidationKind::kIgnoreStride), "internal"},
    };
    for (const Case& c : cases) {
        // The pointer is to the base class, so this call goes through the class operations to the
        // Name of the attribute's own class.
        EXPECT_EQ(c.attr->Name(), c.name);
    }
    // A failed assertion on construction is captured and the test runs on, so the names alone
    // would not show it.
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(AttributeTest, ValidationKindTexts) {
    // The index is cast to the kind, so the texts must stand in the order of the enumerators:
    // index 5 is read as kIgnoreStride. The last one, index 9, must give the fallback text.
    const char* const texts[] = {
        "disable_validation__function_has_no_body",
        "disable_validation__binding_point_collision",
        "disable_validation__ignore_address_space",
        "disable_validation__entry_point_parameter",
        "disable_validation__function_parameter",
        "disable_validation__ignore_stride",
        "disable_validation__ignore_invalid_pointer_argument",
        "disable_validation__ignore_pointer_aliasing",
        "disable_validation__ignore_struct_member",
        "<invalid>",
    };
    for (uint32_t kind = 0; kind < std::size(texts); kind++) {
        auto* attr = b.create<DisableValidationAttribute>(static_cast<ValidationKind>(kind));
        EXPECT_EQ(attr->InternalName(), texts[kind]);
    }
}

TEST_F(AttributeTest, ValidationAttributeHasNoSourceNorDependencies) {
    b.SetSource(At(3, 4, 5));
    auto* attr = b.create<DisableValidationAttribute>(ValidationKind::kFunctionParameter);
    EXPECT_EQ(attr->source.range, Source::Range{});
    // A source passed by the caller must be dropped as well.
    auto* explicit_source =
        b.create<DisableValidationAttribute>(At(1, 1, 2), ValidationKind::kFunctionParameter);
    EXPECT_EQ(explicit_source->source.range, Source::Range{});

    // The destination gets a current source too, so the empty range of the copy shows that cloning
    // does not pick it up.
    dst.SetSource(At(8, 8, 9));
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(attr);
    EXPECT_EQ(copy->validation, ValidationKind::kFunctionParameter);
    EXPECT_EQ(copy->source.range, Source::Range{});
    EXPECT_TRUE(copy->dependencies.IsEmpty());
    EXPECT_EQ(copy->generation_id, dst.ID());
}

TEST_F(AttributeTest, WorkgroupCloneKeepsTheMissingDimensions) {
    CloneContext ctx(&dst, b.ID());
    // Omitted dimensions are null, and the copy must keep them so: a reader can then still tell a
    // missing y from one written as 1.
    auto* x_only = ctx.Clone(b.WorkgroupSize(Source{}, b.Expr(8)));
    EXPECT_EQ(kest::As<IntLiteralExpression>(x_only->x)->value, 8);
    EXPECT_EQ(x_only->y, nullptr);
    EXPECT_EQ(x_only->z, nullptr);

    auto* all = ctx.Clone(b.WorkgroupSize(Source{}, b.Expr(1), b.Expr(2), b.Expr(3)));
    // IDs grow in order of creation, so x < y < z < attribute means that the dimensions were
    // copied in order and before their parent.
    EXPECT_LT(all->x->node_id.value, all->y->node_id.value);
    EXPECT_LT(all->y->node_id.value, all->z->node_id.value);
    EXPECT_LT(all->z->node_id.value, all->node_id.value);
    EXPECT_EQ(kest::As<IntLiteralExpression>(all->z)->value, 3);
}

TEST_F(AttributeTest, InterpolateCloneWithAndWithoutSampling) {
    CloneContext ctx(&dst, b.ID());
    auto* flat = ctx.Clone(b.Interpolate(Source{}, core::InterpolationType::kFlat,
                                         core::InterpolationSampling::kUndefined));
    EXPECT_EQ(NameOf(flat->type), "flat");
    // An undefined sampling is held as a null expression, which the clone must pass on rather than
    // copy.
    EXPECT_EQ(flat->sampling, nullptr);
    auto* linear = ctx.Clone(b.Interpolate(Source{}, core::InterpolationType::kLinear,
                                           core::InterpolationSampling::kCenter));
    EXPECT_EQ(NameOf(linear->sampling), "center");
    // The type has the lower ID because it is copied before the sampling.
    EXPECT_LT(linear->type->node_id.value, linear->sampling->node_id.value);
}

TEST_F(AttributeTest, BuiltinWithoutExpressionIsReportedOnEveryCopy) {
    auto* attr = b.create<BuiltinAttribute>(static_cast<const Expression*>(nullptr));
    // The null is reported, yet construction still completes and returns a node, which the clone
    // below needs.
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL(b, generation_id)"));
    EXPECT_EQ(ice.Reports()[0].file, "src/kest/lang/wgsl/ast/builtin_attribute.cc");
    // Without this reset the second check would find two messages, and ElementsAre with one
    // element would fail.
    ice.Reset();
    CloneContext ctx(&dst, b.ID());
    auto* copy = ctx.Clone(attr);
    EXPECT_EQ(copy->builtin, nullptr);
    // The copy is constructed from the same null, so the check on construction fails once more.
    EXPECT_THAT(Errors(), ElementsAre("KEST_ASSERT_GENERATION_IDS_EQUAL(b, generation_id)"));
}

TEST_F(AttributeTest, ClonesCopyEveryField) {
    CloneContext ctx(&dst, b.ID());
    // Read before cloning, because creating the copy moves the last allocated ID on.
    const NodeID before = dst.LastAllocatedNodeID();
    auto* stage = ctx.Clone(b.Stage(At(1, 1, 9), PipelineStage::kFragment));
    EXPECT_EQ(stage->stage, PipelineStage::kFragment);
    EXPECT_EQ(stage->source.range, At(1, 1, 9).range);
    EXPECT_EQ(stage->node_id.value, before.value + 1);  // No child to copy first.
    EXPECT_EQ(ctx.Clone(b.Stride(Source{}, 48))->stride, 48u);
    EXPECT_EQ(NameOf(ctx.Clone(b.Builtin(Source{}, core::BuiltinValue::kFragDepth))->builtin),
              "frag_depth");
    EXPECT_EQ(
        kest::As<IntLiteralExpression>(ctx.Clone(b.Binding(Source{}, b.Expr(7)))->expr)->value, 7);
    EXPECT_TRUE(ctx.Clone(b.Invariant(Source{}))->Is<InvariantAttribute>());

    auto* rule = b.DiagnosticRuleName(wgsl::CoreDiagnosticRule::kDerivativeUniformity);
    auto* diagnostic =
        b.create<DiagnosticAttribute>(DiagnosticControl(wgsl::DiagnosticSeverity::kWarning, rule));
    auto* diagnostic_copy = ctx.Clone(diagnostic);
    EXPECT_EQ(diagnostic_copy->control.severity, wgsl::DiagnosticSeverity::kWarning);
    ASSERT_NE(diagnostic_copy->control.rule_name, nullptr);
    // The rule name must be a new node in the destination, equal in text but not shared with the
    // source tree.
    EXPECT_NE(diagnostic_copy->control.rule_name, rule);
    EXPECT_EQ(diagnostic_copy->control.rule_name->String(), "derivative_uniformity");
    EXPECT_THAT(Errors(), IsEmpty());
}

TEST_F(AttributeTest, CloneIntoAMovedBuilderIsReported) {
    auto* attr = b.Invariant(Source{});
    CloneContext ctx(&dst, b.ID());
    // The context keeps its pointer to `dst`, so after this move the clone below tries to create
    // its node in a moved-from builder.
    Builder elsewhere(std::move(dst));
    // Clears what was captured so far, so that the match below sees just what the clone raises.
    ice.Reset();
    ctx.Clone(attr);
    EXPECT_THAT(Errors(), ElementsAre("Attempting to use Builder after it has been moved"));
}

}  // namespace
}  // namespace kest::ast
