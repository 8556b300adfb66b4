// AppendVector: builds the vector constructor that appends a scalar to a vector, with semantics.

#include "kest/lang/wgsl/helpers/append_vector.h"

#include <cstdint>
#include <utility>

#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/bool_literal_expression.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/float_literal_expression.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::wgsl {

namespace {

// Builds a flattened vector constructor in both the syntax tree and the semantic tree.
// AppendVector strips references from the operand types, lets ElementTypeName accept or refuse the
// element type, and then collects semantic values in one list, `packed`. That list takes the
// vector's components or the vector itself, then the scalar or its conversion. The constructor's
// syntax arguments, parameters and semantic arguments are all derived from it, so they agree in
// number and order. Each new expression is registered with the builder's semantic info.
template <typename T>
bool IsExactly(const CastableBase* object) {
    // Comparing class records accepts the exact class only, so an object of a derived class does
    // not match. Null gives false, which lets callers pass a missing type or target unchecked.
    return object != nullptr && &object->ClassRecord() == &ClassInfo::Of<T>();
}

// Takes null because it names the refused type in the internal error, and an operand without a
// type gets that far as null.
const char* ClassNameOf(const core::type::Type* type) {
    return type != nullptr ? type->ClassRecord().name : "<null>";
}

/// The name of the element type as WGSL writes it, or null for a type the helper cannot pack.
const char* ElementTypeName(const core::type::Type* type) {
    if (IsExactly<core::type::I32>(type)) {
        return "i32";
    }
    if (IsExactly<core::type::U32>(type)) {
        return "u32";
    }
    if (IsExactly<core::type::F32>(type)) {
        return "f32";
    }
    if (IsExactly<core::type::Bool>(type)) {
        return "bool";
    }
    // Reached for null, for other scalars such as f16, and for a first operand that is neither a
    // vector nor one of the four scalars. AppendVector turns it into an internal error.
    return nullptr;
}

/// A zero literal of `type` (checked by ElementTypeName beforehand).
const ast::Expression* ZeroLiteral(ProgramBuilder* b, const core::type::Type* type) {
    const Source& source = b->CurrentSource();
    // The suffix fixes the literal's type: a bare `0` in WGSL is an abstract integer, which would
    // not match the concrete element type recorded beside it.
    if (IsExactly<core::type::I32>(type)) {
        return b->Literal(source, int32_t{0}, ast::IntLiteralExpression::Suffix::kI);
    }
    if (IsExactly<core::type::U32>(type)) {
        return b->Literal(source, uint32_t{0}, ast::IntLiteralExpression::Suffix::kU);
    }
    if (IsExactly<core::type::F32>(type)) {
        return b->Literal(source, 0.0, ast::FloatLiteralExpression::Suffix::kF);
    }
    // Only bool is left here, because ElementTypeName has refused everything but the four handled
    // types.
    return b->Literal(source, false);
}

// A variable of type ref<vec3<f32>> is treated as vec3<f32>. A missing type stays null and is
// refused later by ElementTypeName.
const core::type::Type* StoreTypeOf(const sem::ValueExpression* expr) {
    return expr->Type() != nullptr ? expr->Type()->UnwrapRef() : nullptr;
}

}  // namespace

// No semantic node is created before the operand, element type and width checks have passed, so a
// null result leaves nothing new in the semantic info.
const sem::Call* AppendVector(ProgramBuilder* b,
                              const ast::Expression* vector_ast,
                              const ast::Expression* scalar_ast) {
    const sem::ValueExpression* vector_sem = b->Sem().Get(vector_ast);
    const sem::ValueExpression* scalar_sem = b->Sem().Get(scalar_ast);
    if (vector_sem == nullptr || scalar_sem == nullptr) {
        KEST_ICE << "AppendVector of an expression without a semantic value expression";
        return nullptr;
    }

    const core::type::Type* vector_type = StoreTypeOf(vector_sem);
    // These defaults serve a scalar first operand: f32 gives width 2 with element f32. A vector
    // replaces both, so vec3<f32> gives width 4 with element f32.
    uint32_t packed_width = 2;
    const core::type::Type* element_type = vector_type;
    if (auto* vec = As<core::type::Vector>(vector_type)) {
        packed_width = vec->Width() + 1;
        element_type = vec->ElementType();
    }

    const char* element_name = ElementTypeName(element_type);
    if (element_name == nullptr) {
        KEST_UNREACHABLE << "unsupported vector element type: " << ClassNameOf(element_type);
        return nullptr;
    }
    const Source& source = b->CurrentSource();
    const ast::Type element_ast_type = b->ty(b->Symbols().Register(element_name));

    // Every semantic node made below is attributed to the vector operand's statement; the scalar's
    // own statement is not consulted.
    const sem::Statement* statement = vector_sem->Stmt();
    const ast::Type packed_ast_type = b->ty.vec(source, element_ast_type, packed_width);
    if (!packed_ast_type) {
        // Appending to a four-element vector: the vector helper has reported the width.
        return nullptr;
    }
    // The semantic twin of `packed_ast_type`. It comes after the width check, so a width of 5 is
    // never requested here.
    const core::type::Vector* packed_type = b->Types().GetVec(element_type, packed_width);

    Vector<const sem::ValueExpression*, 4> packed;
    // The exact class test must come first, since it guarantees that `call` is not null when its
    // target is read. Testing the target for ValueConstructor keeps conversions whole. The vector
    // test keeps scalar constructors whole: f32(x) has one argument and `packed_width` is 2, so it
    // would otherwise pass the length test below.
    if (auto* call = vector_sem->As<sem::Call>();
        IsExactly<sem::Call>(vector_sem) && IsExactly<sem::ValueConstructor>(call->Target()) &&
        call->Target()->ReturnType() != nullptr &&
        call->Target()->ReturnType()->Is<core::type::Vector>()) {
        const VectorRef<const sem::ValueExpression*> arguments = call->Arguments();
        if (arguments.IsEmpty()) {
            // The zero vector: spell out its components.
            for (uint32_t i = 0; i + 1 < packed_width; i++) {
                // Each component gets its own literal, so each has its own semantic entry. For
                // vec3<i32>() `packed_width` is 4 and the loop makes three.
                const ast::Expression* zero = ZeroLiteral(b, element_type);
                auto* zero_sem = b->create<sem::ValueExpression>(
                    zero, element_type, core::EvaluationStage::kRuntime, statement,
                    /* constant */ nullptr, /* has_side_effects */ false);
                b->Sem().Add(zero, zero_sem);
                packed.Push(zero_sem);
            }
        } else if (arguments.Length() + 1 == packed_width) {
            // Every component given as a scalar: use them directly.
            for (const sem::ValueExpression* argument : arguments) {
                // Each argument supplies at least one component, so as many arguments as
                // components means that all are scalars. vec2<u32>(a, c) has 2 + 1 == 3 and is
                // taken apart; the splat vec2<u32>(w) has 1 + 1 and adds nothing here.
                packed.Push(argument);
            }
        }
    }
    if (packed.IsEmpty()) {
        // Covers whatever was not taken apart: variables, conversions, splats, constructors with a
        // vector among their arguments, and a scalar first operand.
        packed.Push(vector_sem);
    }

    const core::type::Type* scalar_type = StoreTypeOf(scalar_sem);
    // Types are compared by address after removing references, so a ref<f32> scalar beside f32
    // elements needs no conversion, while an i32 one does.
    if (scalar_type == element_type) {
        packed.Push(scalar_sem);
    } else {
        const ast::CallExpression* conversion_ast =
            b->Call(source, element_ast_type.expr, scalar_ast);
        // The parameter has the scalar's own type without its reference; the conversion goes from
        // that type to the element type.
        auto* parameter = b->create<sem::Parameter>(
            /* declaration */ nullptr, /* index */ 0u, scalar_type, core::AddressSpace::kUndefined,
            core::Access::kUndefined);
        auto* conversion = b->create<sem::ValueConversion>(element_type, parameter,
                                                           core::EvaluationStage::kRuntime);
        auto* conversion_sem =
            b->create<sem::Call>(conversion_ast, conversion, core::EvaluationStage::kRuntime,
                                 Vector<const sem::ValueExpression*, 1>{scalar_sem}, statement,
                                 /* constant */ nullptr, /* has_side_effects */ false);
        b->Sem().Add(conversion_ast, conversion_sem);
        packed.Push(conversion_sem);
    }

    Vector<const ast::Expression*, 4> constructor_arguments;
    Vector<const sem::Parameter*, 4> parameters;
    for (uint32_t i = 0; i < packed.Length(); i++) {
        // Reading the syntax argument back from the semantic value keeps position i the same
        // expression in both trees. Parameter types drop references although the arguments may
        // keep theirs.
        constructor_arguments.Push(packed[i]->Declaration());
        parameters.Push(b->create<sem::Parameter>(
            /* declaration */ nullptr, i, StoreTypeOf(packed[i]), core::AddressSpace::kUndefined,
            core::Access::kUndefined));
    }
    const ast::CallExpression* constructor_ast =
        b->Call(source, packed_ast_type.expr, std::move(constructor_arguments));
    auto* constructor =
        b->create<sem::ValueConstructor>(packed_type, parameters, core::EvaluationStage::kRuntime);
    auto* constructor_sem = b->create<sem::Call>(
        constructor_ast, constructor, core::EvaluationStage::kRuntime, packed, statement,
        /* constant */ nullptr, /* has_side_effects */ false);
    // Makes a lookup of the new syntax node yield the returned call. The call is not placed in any
    // statement here; the caller reaches its syntax through Declaration().
    b->Sem().Add(constructor_ast, constructor_sem);
    return constructor_sem;
}

}  // namespace kest::wgsl
