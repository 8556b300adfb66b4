// Tests of the validator's type predicates and of its checks of single types.
#include "kest/lang/wgsl/resolver/validator.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::wgsl::resolver {
namespace {

namespace ty = core::type;

/// A validator over an empty builder, for the checks that look at types alone.
class ValidatorTypeTest : public testing::Test {
  protected:
    // Nothing is resolved here: the validator works on types the tests build by hand, and what it
    // reports lands in builder_, where the tests read it back through builder_.Diagnostics().
    ValidatorTypeTest()
        : sem_(&builder_),
          validator_(&builder_, sem_, extensions_, atomic_sources_, checked_layouts_) {}

    ty::Manager& Types() { return builder_.Types(); }

    // Builds a struct type straight from member types, without any WGSL declaration. Each member
    // is requested under the same name "m", as only the types matter to the predicates. An empty
    // list gives a struct without members, which the "empty struct" row relies on.
    const ty::Struct* Struct(std::string_view name,
                             std::initializer_list<const ty::Type*> member_types) {
        Vector<ty::Manager::StructMemberDescriptor, 4> members;
        for (const ty::Type* type : member_types) {
            members.Push({builder_.Symbols().New("m"), type});
        }
        return Types().GetStruct(builder_.Symbols().Register(name), members);
    }

    // Members are constructed in declaration order, whatever the initializer list says. builder_
    // has to come first because sem_ and validator_ take its address, and validator_ last because
    // it is handed all the others; it is then also destroyed first.
    ProgramBuilder builder_;
    SemHelper sem_;
    Validator::EnabledExtensions extensions_;
    Validator::AtomicSources atomic_sources_;
    Validator::CheckedLayouts checked_layouts_;
    Validator validator_;
};

// Checks four predicates against one table. The rows show how they differ: samplers and textures
// are storable but not plain, while pointers, references and void are neither. Containers take on
// the limits of their contents: the struct with a bool loses host-shareability but keeps its fixed
// footprint, and the struct ending in array<f32> does the reverse.
TEST_F(ValidatorTypeTest, Predicates) {
    struct Expectation {
        std::string name;
        const ty::Type* type;
        // The rows fill these four flags by position, so swapping two of them, in a row or here,
        // still compiles and silently changes what is expected.
        bool plain;
        bool storable;
        bool host_shareable;
        bool fixed_footprint;
    };
    const ty::Type* i32 = Types().GetI32();
    const ty::Type* f32 = Types().GetF32();
    const ty::Type* boolean = Types().GetBool();
    const ty::Type* runtime_array = Types().GetRuntimeArray(f32);
    const std::vector<Expectation> expectations = {
        {"i32", i32, true, true, true, true},
        {"u32", Types().GetU32(), true, true, true, true},
        {"f32", f32, true, true, true, true},
        {"f16", Types().GetF16(), true, true, true, true},
        {"bool", boolean, true, true, false, true},
        {"abstract-int", Types().GetAInt(), true, true, false, true},
        {"abstract-float", Types().GetAFloat(), true, true, false, true},
        {"vec3<f32>", Types().GetVec3(f32), true, true, true, true},
        {"vec2<bool>", Types().GetVec2(boolean), true, true, false, true},
        {"mat2x3<f32>", Types().GetMat2x3(f32), true, true, true, true},
        {"atomic<u32>", Types().GetAtomic(Types().GetU32()), true, true, true, true},
        {"array<i32, 4>", Types().array(i32, 4), true, true, true, true},
        {"array<bool, 2>", Types().array(boolean, 2), true, true, false, true},
        {"array<f32>", runtime_array, true, true, true, false},
        {"struct with a bool", Struct("B", {f32, boolean}), true, true, false, true},
        {"struct ending in array<f32>", Struct("R", {i32, runtime_array}), true, true, true, false},
        {"empty struct", Struct("E", {}), true, true, true, true},
        {"sampler", Types().Get<ty::Sampler>(ty::SamplerKind::kSampler), false, true, false, false},
        {"texture_2d<f32>", Types().Get<ty::SampledTexture>(ty::TextureDimension::k2d, f32), false,
         true, false, false},
        {"ptr<function, i32, read_write>",
         Types().GetPtr(core::AddressSpace::kFunction, i32, core::Access::kReadWrite), false, false,
         false, false},
        {"reference",
         Types().Get<ty::Reference>(core::AddressSpace::kFunction, i32, core::Access::kReadWrite),
         false, false, false, false},
        {"void", Types().GetVoid(), false, false, false, false},
    };
    for (const Expectation& e : expectations) {
        // All rows share the same four EXPECT lines, so the trace is what tells which type failed.
        SCOPED_TRACE(e.name);
        EXPECT_EQ(validator_.IsPlain(e.type), e.plain);
        EXPECT_EQ(validator_.IsStorable(e.type), e.storable);
        EXPECT_EQ(validator_.IsHostShareable(e.type), e.host_shareable);
        EXPECT_EQ(validator_.IsFixedFootprint(e.type), e.fixed_footprint);
    }
}

// IsValidationDisabled looks for an attribute naming the given kind, and IsValidationEnabled must
// give the opposite answer for the same list.
TEST_F(ValidatorTypeTest, ValidationSwitches) {
    auto* ignore_stride =
        builder_.create<ast::DisableValidationAttribute>(ast::ValidationKind::kIgnoreStride);
    auto* ignore_space =
        builder_.create<ast::DisableValidationAttribute>(ast::ValidationKind::kIgnoreAddressSpace);
    // With two attributes in the list, finding kIgnoreAddressSpace requires the search to go on
    // past a first attribute of another kind.
    Vector<const ast::Attribute*, 2> attributes{ignore_stride, ignore_space};

    EXPECT_TRUE(validator_.IsValidationDisabled(attributes, ast::ValidationKind::kIgnoreStride));
    EXPECT_TRUE(
        validator_.IsValidationDisabled(attributes, ast::ValidationKind::kIgnoreAddressSpace));
    EXPECT_FALSE(
        validator_.IsValidationDisabled(attributes, ast::ValidationKind::kFunctionHasNoBody));
    EXPECT_FALSE(validator_.IsValidationEnabled(attributes, ast::ValidationKind::kIgnoreStride));
    EXPECT_TRUE(
        validator_.IsValidationEnabled(attributes, ast::ValidationKind::kFunctionHasNoBody));
    // An empty attribute list switches nothing off, so the validation stays enabled.
    EXPECT_TRUE(validator_.IsValidationEnabled(VectorRef<const ast::Attribute*>{},
                                               ast::ValidationKind::kIgnoreStride));
}

// gtest builds a new fixture for each test, so these are the severities the validator starts with,
// before any Set.
TEST_F(ValidatorTypeTest, DefaultSeverities) {
    auto& filters = validator_.DiagnosticFilters();
    EXPECT_EQ(filters.Get(CoreDiagnosticRule::kDerivativeUniformity), DiagnosticSeverity::kError);
    EXPECT_EQ(filters.Get(BrisalinDiagnosticRule::kUnreachableCode), DiagnosticSeverity::kWarning);
}

// AddDiagnostic looks up the rule's severity in the innermost scope that sets it, and returns
// false only when that severity is an error. The test nests three scopes (off, info, error) over
// the default warning, then unwinds them.
TEST_F(ValidatorTypeTest, DiagnosticUnderARule) {
    auto& filters = validator_.DiagnosticFilters();
    const DiagnosticRule rule = BrisalinDiagnosticRule::kUnreachableCode;

    // The default severity of the rule: a warning that does not fail.
    EXPECT_TRUE(validator_.AddDiagnostic(rule, "at warning", Source{}));

    // Push comes before Set so that the new severity belongs to the inner scope and goes away with
    // its Pop; without the Push, Set would change the outer scope instead.
    filters.Push();
    filters.Set(rule, DiagnosticSeverity::kOff);
    EXPECT_TRUE(validator_.AddDiagnostic(rule, "at off", Source{}));

    filters.Push();
    filters.Set(rule, DiagnosticSeverity::kInfo);
    EXPECT_TRUE(validator_.AddDiagnostic(rule, "at info", Source{}));

    filters.Push();
    filters.Set(rule, DiagnosticSeverity::kError);
    EXPECT_FALSE(validator_.AddDiagnostic(rule, "at error", Source{}));

    // Popping scopes brings the outer severities back.
    filters.Pop();
    filters.Pop();
    // Two of the three scopes are gone by now, error and then info, which leaves the off scope in
    // force: the call succeeds and must add nothing.
    EXPECT_TRUE(validator_.AddDiagnostic(rule, "off again", Source{}));
    // Matches the first Push, so the number of scopes is back to what it was at the start.
    filters.Pop();

    std::vector<std::pair<diag::Severity, std::string>> diagnostics;
    for (const diag::Diagnostic& diagnostic : builder_.Diagnostics()) {
        EXPECT_EQ(diagnostic.system, diag::System::Resolver);
        diagnostics.emplace_back(diagnostic.severity, diagnostic.message);
    }
    // Five calls leave three diagnostics, since both made under kOff are dropped. kInfo comes out
    // as a Note, and the order is that of the calls.
    const std::vector<std::pair<diag::Severity, std::string>> expected = {
        {diag::Severity::Warning, "at warning"},
        {diag::Severity::Note, "at info"},
        {diag::Severity::Error, "at error"},
    };
    EXPECT_EQ(diagnostics, expected);
    EXPECT_EQ(builder_.Diagnostics().ErrorCount(), 1u);
}

// A stride is valid when it is at least the element size and also a multiple of the element
// alignment. For size 12 and alignment 16, stride 12 covers the size but is no multiple of 16, and
// 24 leaves a remainder of 8, so both fail, while 16 and 32 pass.
TEST_F(ValidatorTypeTest, ArrayStride) {
    struct Stride {
        uint32_t stride;
        uint32_t element_size;
        uint32_t element_align;
        bool is_valid;
    };
    const std::vector<Stride> strides = {
        // vec3<f32>: size 12, alignment 16.
        {12, 12, 16, false},
        {16, 12, 16, true},
        {32, 12, 16, true},
        {24, 12, 16, false},
        // vec2<f32>: size 8, alignment 8.
        {4, 8, 8, false},
        {8, 8, 8, true},
        {12, 8, 8, false},
    };
    for (const Stride& s : strides) {
        SCOPED_TRACE(std::to_string(s.stride) + " for size " + std::to_string(s.element_size) +
                     " and alignment " + std::to_string(s.element_align));
        auto* attribute = builder_.create<ast::StrideAttribute>(s.stride);
        // Errors pile up in the one builder across rows, so the count is taken before the call and
        // only the increase is checked: none for a valid stride, exactly one for an invalid one.
        const size_t errors = builder_.Diagnostics().ErrorCount();
        EXPECT_EQ(validator_.ArrayStrideAttribute(attribute, s.element_size, s.element_align),
                  s.is_valid);
        EXPECT_EQ(builder_.Diagnostics().ErrorCount(), errors + (s.is_valid ? 0 : 1));
    }
    // The four invalid rows must all have produced this same message. The loop would pass on an
    // empty list, so it relies on the counts checked above to prove that the errors are there.
    for (const diag::Diagnostic& diagnostic : builder_.Diagnostics()) {
        EXPECT_EQ(diagnostic.message,
                  "arrays decorated with the stride attribute must have a stride that is at "
                  "least the size of the element type, and be a multiple of the element type's "
                  "alignment value");
    }
}

}  // namespace
}  // namespace kest::wgsl::resolver
