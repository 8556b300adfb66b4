// Tests of AppendVector: vectors and scalars, zero vectors, conversions and references.

#include "kest/lang/wgsl/helpers/append_vector.h"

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
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/templated_identifier.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl {
namespace {

using core::EvaluationStage;

// Runs AppendVector on small hand-resolved expressions and checks the call it returns in both
// trees. Value and Construct make operands and register their semantic nodes in the shared builder
// `b`, which has to happen before AppendVector looks them up. ExpectConstructor then compares the
// result's type name, semantic type, arguments and parameters with the expected ones. Tests look
// separately at nodes that AppendVector made itself, such as zeros and conversions.
class AppendVectorTest : public testing::Test {
  protected:
    // Goes through the builder's type manager, as AppendVector does, so that the expected type can
    // be compared with the result's by address.
    const core::type::Type* Vec(const core::type::Type* element, uint32_t width) {
        return b.Types().GetVec(element, width);
    }

    /// An identifier expression resolved to a value of `type`.
    const ast::Expression* Value(const char* name, const core::type::Type* type) {
        auto* expr = b.Expr(b.Ident(Source{}, name));
        // The statement and constant are null and the stage is runtime, so the operand offers
        // AppendVector little more than its type and declaration.
        b.Sem().Add(expr, b.create<sem::ValueExpression>(expr, type, EvaluationStage::kRuntime,
                                                         nullptr, nullptr, false));
        return expr;
    }

    /// `type(args...)` resolved as a call of a value constructor, or of a value conversion.
    const ast::Expression* Construct(const core::type::Type* type,
                                     std::vector<const ast::Expression*> args,
                                     bool conversion = false) {
        Vector<const ast::Expression*, 4> ast_args;
        Vector<const sem::ValueExpression*, 4> sem_args;
        Vector<const sem::Parameter*, 4> params;
        for (const ast::Expression* arg : args) {
            ast_args.Push(arg);
            const sem::ValueExpression* value = b.Sem().Get(arg);
            sem_args.Push(value);
            // The length is read before the push, so parameters are numbered 0, 1, 2 in argument
            // order.
            params.Push(b.create<sem::Parameter>(nullptr, static_cast<uint32_t>(params.Length()),
                                                 value->Type(), core::AddressSpace::kUndefined,
                                                 core::Access::kUndefined));
        }
        // The callee's name is a mere placeholder: AppendVector decides by the class of the
        // semantic call target, not by the spelling.
        auto* call = b.Call(Source{}, b.Expr(b.Ident(Source{}, "ctor")), ast_args);
        const sem::CallTarget* target = nullptr;
        if (conversion) {
            // A conversion reads `params[0]`, so it needs at least one argument. An empty list is
            // only good for a constructor, where it means the zero vector.
            target = b.create<sem::ValueConversion>(type, params[0], EvaluationStage::kRuntime);
        } else {
            target = b.create<sem::ValueConstructor>(type, params, EvaluationStage::kRuntime);
        }
        b.Sem().Add(call, b.create<sem::Call>(call, target, EvaluationStage::kRuntime, sem_args,
                                              nullptr, nullptr, false));
        return call;
    }

    /// The WGSL name of the type that `call` constructs, as "vecN<E>".
    static std::string TargetName(const ast::CallExpression* call) {
        const ast::IdentifierView identifier = call->target->identifier.View();
        std::string name = identifier->symbol.Name();
        // A templated name such as vec3 with argument f32 becomes "vec3<f32>", while a plain f32
        // stays as it is. Arguments are joined without a separator, which suits the single element
        // type used here.
        if (auto* templated = identifier->As<ast::TemplatedIdentifier>()) {
            name += "<";
            for (const ast::Expression* argument : templated->arguments) {
                name += argument->As<ast::IdentifierExpression>()->identifier->symbol.Name();
            }
            name += ">";
        }
        return name;
    }

    /// Checks the constructor call: its type name, its arguments (syntax and semantic), and a
    /// parameter of each argument's type without reference.
    void ExpectConstructor(const sem::Call* call,
                           const char* type_name,
                           const core::type::Type* type,
                           std::vector<const ast::Expression*> args) {
        // A failed ASSERT leaves this helper at once, so the lines after it can dereference the
        // call.
        ASSERT_NE(call, nullptr);
        EXPECT_EQ(TargetName(call->Declaration()), type_name);
        EXPECT_EQ(call->Type(), type);
        // The lookup from syntax must lead back to the very same semantic call, which proves that
        // it was registered.
        EXPECT_EQ(b.Sem().Get(call->Declaration()), call);
        auto* constructor = call->Target()->As<sem::ValueConstructor>();
        ASSERT_NE(constructor, nullptr);
        EXPECT_EQ(constructor->ReturnType(), type);
        EXPECT_EQ(call->Stage(), EvaluationStage::kRuntime);
        // All three lengths are settled before the loop, which indexes the three lists with the
        // same i.
        ASSERT_EQ(call->Declaration()->args.Length(), args.size());
        ASSERT_EQ(call->Arguments().Length(), args.size());
        ASSERT_EQ(constructor->Parameters().Length(), args.size());
        for (size_t i = 0; i < args.size(); i++) {
            SCOPED_TRACE(i);
            // A null entry stands for an argument that AppendVector creates, whose address the
            // test cannot know beforehand. The checks below still apply to it.
            if (args[i] != nullptr) {
                EXPECT_EQ(call->Declaration()->args[i], args[i]);
            }
            EXPECT_EQ(call->Arguments()[i]->Declaration(), call->Declaration()->args[i]);
            // The argument may be a reference, but the parameter must have its store type.
            EXPECT_EQ(constructor->Parameters()[i]->Type(),
                      call->Arguments()[i]->Type()->UnwrapRef());
            EXPECT_EQ(constructor->Parameters()[i]->Index(), i);
        }
    }

    // GoogleTest makes a new fixture object for each test, so nodes and types do not carry over
    // from one test to the next.
    ProgramBuilder b;
};

// The plain path: `v` is no constructor call, so it is passed whole and the width grows from 2 to
// 3.
TEST_F(AppendVectorTest, AVectorAndAScalarOfItsElementType) {
    const core::type::Type* f32 = b.Types().GetF32();
    const ast::Expression* v = Value("v", Vec(f32, 2));
    const ast::Expression* s = Value("s", f32);
    ExpectConstructor(AppendVector(&b, v, s), "vec3<f32>", Vec(f32, 3), {v, s});
}

// vec3<i32>() has no arguments to reuse, so three literals must appear before `s`.
TEST_F(AppendVectorTest, TheZeroVectorIsSpelledOut) {
    const core::type::Type* i32 = b.Types().GetI32();
    const ast::Expression* zero = Construct(Vec(i32, 3), {});
    const ast::Expression* s = Value("s", i32);
    const sem::Call* call = AppendVector(&b, zero, s);
    ExpectConstructor(call, "vec4<i32>", Vec(i32, 4), {nullptr, nullptr, nullptr, s});
    for (size_t i = 0; i < 3; i++) {
        auto* literal = call->Declaration()->args[i]->As<ast::IntLiteralExpression>();
        ASSERT_NE(literal, nullptr);
        EXPECT_EQ(literal->value, 0);
        // The i suffix shows that the zeros are concrete i32 literals, matching the semantic type
        // checked next.
        EXPECT_EQ(literal->suffix, ast::IntLiteralExpression::Suffix::kI);
        EXPECT_EQ(call->Arguments()[i]->Type(), i32);
        EXPECT_EQ(b.Sem().Get(literal), call->Arguments()[i]);
    }
}

// Two arguments for two components: `a` and `c` are reused directly, and the inner vec2 call is
// absent from the result.
TEST_F(AppendVectorTest, AConstructorOfScalarsContributesItsComponents) {
    const core::type::Type* u32 = b.Types().GetU32();
    const ast::Expression* a = Value("a", u32);
    const ast::Expression* c = Value("c", u32);
    const ast::Expression* pair = Construct(Vec(u32, 2), {a, c});
    const ast::Expression* s = Value("s", u32);
    ExpectConstructor(AppendVector(&b, pair, s), "vec3<u32>", Vec(u32, 3), {a, c, s});
}

// Two calls that must not be taken apart. The splat has one argument for two components, and the
// conversion's target is not a ValueConstructor.
TEST_F(AppendVectorTest, OtherVectorsAreUsedWhole) {
    const core::type::Type* u32 = b.Types().GetU32();
    const core::type::Type* i32 = b.Types().GetI32();
    // vec2<u32>(w): a splat of one argument.
    const ast::Expression* splat = Construct(Vec(u32, 2), {Value("w", u32)});
    const ast::Expression* s = Value("s", u32);
    ExpectConstructor(AppendVector(&b, splat, s), "vec3<u32>", Vec(u32, 3), {splat, s});

    // vec2<i32>(x) of a vec2<u32>: a conversion, not a constructor.
    const ast::Expression* converted =
        Construct(Vec(i32, 2), {Value("x", Vec(u32, 2))}, /* conversion */ true);
    const ast::Expression* t = Value("t", i32);
    ExpectConstructor(AppendVector(&b, converted, t), "vec3<i32>", Vec(i32, 3), {converted, t});
}

// With no vector to extend, the first scalar supplies the element type and the width is 2.
TEST_F(AppendVectorTest, TwoScalarsMakeATwoElementVector) {
    const core::type::Type* f32 = b.Types().GetF32();
    const ast::Expression* a = Value("a", f32);
    const ast::Expression* s = Value("s", f32);
    ExpectConstructor(AppendVector(&b, a, s), "vec2<f32>", Vec(f32, 2), {a, s});
}

// The vector's f32 elements decide the type, so the i32 scalar is wrapped as f32(s). Its slot is
// null in the expected list because the wrapper is a new node.
TEST_F(AppendVectorTest, AScalarOfAnotherTypeIsConvertedWithItsOwnCall) {
    const core::type::Type* f32 = b.Types().GetF32();
    const core::type::Type* i32 = b.Types().GetI32();
    const ast::Expression* v = Value("v", Vec(f32, 2));
    const ast::Expression* s = Value("s", i32);
    const sem::Call* call = AppendVector(&b, v, s);
    ExpectConstructor(call, "vec3<f32>", Vec(f32, 3), {v, nullptr});

    auto* conversion = call->Arguments()[1]->As<sem::Call>();
    ASSERT_NE(conversion, nullptr);
    EXPECT_EQ(b.Sem().Get(conversion->Declaration()), conversion);
    EXPECT_EQ(TargetName(conversion->Declaration()), "f32");
    ASSERT_EQ(conversion->Declaration()->args.Length(), 1u);
    EXPECT_EQ(conversion->Declaration()->args[0], s);
    auto* target = conversion->Target()->As<sem::ValueConversion>();
    ASSERT_NE(target, nullptr);
    // The conversion's source is the scalar's type and its target the element type; swapping them
    // would still leave a well-formed vec3<f32> call around it.
    EXPECT_EQ(target->Source(), i32);
    EXPECT_EQ(target->Target(), f32);
    ASSERT_EQ(conversion->Arguments().Length(), 1u);
    // The scalar's existing semantic node is reused inside the conversion rather than made anew.
    EXPECT_EQ(conversion->Arguments()[0], b.Sem().Get(s));
}

// Both operands keep their reference types as arguments, yet the width, the element type and the
// parameters come from the store types. The f32 reference also has to count as f32, or a
// conversion would replace `s` in the result.
TEST_F(AppendVectorTest, ReferencesAreHandledThroughTheirStoreTypes) {
    const core::type::Type* f32 = b.Types().GetF32();
    auto ref = [&](const core::type::Type* store) {
        return b.Types().Get<core::type::Reference>(core::AddressSpace::kFunction, store,
                                                    core::Access::kReadWrite);
    };
    const ast::Expression* v = Value("v", ref(Vec(f32, 3)));
    const ast::Expression* s = Value("s", ref(f32));
    const sem::Call* call = AppendVector(&b, v, s);
    ExpectConstructor(call, "vec4<f32>", Vec(f32, 4), {v, s});
    const auto* constructor = call->Target()->As<sem::ValueConstructor>();
    EXPECT_EQ(constructor->Parameters()[0]->Type(), Vec(f32, 3));
    EXPECT_EQ(constructor->Parameters()[1]->Type(), f32);
}

TEST_F(AppendVectorTest, AnUnsupportedElementTypeIsAnInternalError) {
    const core::type::Type* f16 = b.Types().GetF16();
    const ast::Expression* v = Value("v", Vec(f16, 2));
    const ast::Expression* s = Value("s", f16);
    // The capture has to exist before the call, so that the internal error is recorded in it for
    // the checks below.
    ICECaptureForTesting ice;
    EXPECT_EQ(AppendVector(&b, v, s), nullptr);
    ASSERT_EQ(ice.Reports().size(), 1u);
    EXPECT_EQ(ice.Reports()[0].message,
              "KEST_UNREACHABLE unsupported vector element type: kest::core::type::F16");
    // Searching for part of the path lets the test pass whatever directory prefix the build puts
    // before it.
    EXPECT_NE(ice.Reports()[0].file.find("src/kest/lang/wgsl/helpers/append_vector"),
              std::string::npos);
}

}  // namespace
}  // namespace kest::wgsl
