// VectorizeMatrixConversions: the conversions found, their columns, and the shared conversion
// functions for arguments with side effects.

#include "kest/lang/spirv/writer/ast_raise/vectorize_matrix_conversions.h"

#include <optional>
#include <string>
#include <utility>

#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/value_conversion.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::writer {
namespace {

/// A conversion of one float matrix to a matrix type: the call, its argument and both types.
struct MatrixConversion {
    const sem::Call* call = nullptr;
    // The argument's own semantic node, reference included when it names a variable; its
    // declaration is what gets cloned into the new program.
    const sem::ValueExpression* argument = nullptr;
    const core::type::Matrix* destination = nullptr;
    // The argument's type with any reference removed, so a matrix variable and a matrix value are
    // described alike.
    const core::type::Matrix* source = nullptr;
};

// Decides from the resolved semantic information, not from the syntax, whether a call converts a
// matrix. The early scan and the replacement callback in Apply both rely on it, so a program is
// cloned only when there is a call to rewrite.
std::optional<MatrixConversion> AsMatrixConversion(const Program& src,
                                                   const ast::CallExpression* expr) {
    auto* value = src.Sem().Get(expr);
    if (value == nullptr) {
        return std::nullopt;
    }
    // The semantic node may be a materialization wrapped around the call; without unwrapping it
    // the cast to sem::Call would miss the conversion inside. The target check then drops matrix
    // constructors, such as one built from scalars.
    auto* call = value->UnwrapMaterialize()->As<sem::Call>();
    if (call == nullptr || !call->Target()->Is<sem::ValueConversion>() ||
        call->Arguments().Length() != 1) {
        return std::nullopt;
    }
    auto* destination = call->Type()->As<core::type::Matrix>();
    // An argument like `v` in `mat2x2<f16>(v)` can have a reference type, which would not pass the
    // float matrix test as it stands.
    const core::type::Type* argument_type = call->Arguments()[0]->Type()->UnwrapRef();
    if (destination == nullptr || !argument_type->IsFloatMatrix()) {
        return std::nullopt;
    }
    return MatrixConversion{call, call->Arguments()[0], destination,
                            argument_type->As<core::type::Matrix>()};
}

}  // namespace

VectorizeMatrixConversions::VectorizeMatrixConversions() = default;
VectorizeMatrixConversions::~VectorizeMatrixConversions() = default;

VectorizeMatrixConversions::ApplyResult VectorizeMatrixConversions::Apply(
    const Program& src,
    const ast::transform::DataMap&,
    ast::transform::DataMap&) const {
    if (!ast::transform::AnyNode(src, [&](const ast::Node* node) {
            auto* call = node->As<ast::CallExpression>();
            return call != nullptr && AsMatrixConversion(src, call).has_value();
        })) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, /* auto_clone_symbols */ true);
    using TypePair = std::pair<const core::type::Type*, const core::type::Type*>;
    // Keyed by destination first, then source, so f32 to f16 and f16 to f32 get separate
    // functions. The replacement callback holds this map by reference and fills it while the
    // program is being cloned.
    Hashmap<TypePair, Symbol, 4> conversion_functions;

    // The destination matrix built from the columns of `value()`, each converted.
    auto build_columns = [&](const Source& source, const MatrixConversion& conversion,
                             auto&& value) -> const ast::Expression* {
        const core::type::Matrix* destination = conversion.destination;
        Vector<const ast::Expression*, 4> columns;
        // The destination's column count drives the loop, which is valid for indexing the source
        // only because the caller has checked that both shapes match. A mat4x2 yields four vec2
        // conversions, indexed 0 to 3.
        for (uint32_t c = 0; c < destination->Columns(); c++) {
            const ast::Type column_type =
                ast::transform::Transform::CreateASTTypeFor(ctx, destination->ColumnType());
            // `value()` is called anew for each column, so each index accessor gets an expression
            // node of its own. It also means the expression appears once per column in the output,
            // which is why the caller must not pass one with side effects.
            const ast::Expression* column = b.IndexAccessor(
                source, value(),
                b.Literal(source, int64_t{c}, ast::IntLiteralExpression::Suffix::kNone));
            columns.Push(
                b.Call(source, column_type.expr, Vector<const ast::Expression*, 1>{column}));
        }
        const ast::Type matrix_type = ast::transform::Transform::CreateASTTypeFor(ctx, destination);
        return b.Call(source, matrix_type.expr, std::move(columns));
    };

    // This only registers the callback; the calls are visited during the Clone at the end.
    // Returning nullptr leaves a call that is not a matrix conversion to the ordinary cloning.
    ctx.ctx.ReplaceAll([&](const ast::CallExpression* expr) -> const ast::Node* {
        std::optional<MatrixConversion> conversion = AsMatrixConversion(src, expr);
        if (!conversion) {
            return nullptr;
        }
        const core::type::Matrix* destination = conversion->destination;
        const core::type::Matrix* source_type = conversion->source;
        // A conversion changes the element type and never the shape. The column loop and the
        // generated function name both depend on this, so a mismatch is reported as an internal
        // error.
        if (destination->Rows() != source_type->Rows() ||
            destination->Columns() != source_type->Columns()) {
            KEST_ICE << "source and destination matrix has different shape in matrix conversion";
            return nullptr;
        }
        const Source& source = expr->source;
        const ast::Expression* argument = conversion->argument->Declaration();
        // Repeating the argument per column is fine here: `mat2x2<f16>(v)` reads `v[0]` and
        // `v[1]`, and no function is needed. The lambda clones the argument afresh on each call
        // because the declaration belongs to the source program.
        if (!conversion->argument->HasSideEffects()) {
            return build_columns(source, *conversion, [&] { return ctx.ctx.Clone(argument); });
        }

        const TypePair key{destination, source_type};
        // An invalid symbol stands for a type pair that has no function yet.
        Symbol function = conversion_functions.Get(key).value_or(Symbol{});
        if (!function.IsValid()) {
            // Converting a mat2x3 of f32 to f16 gives `convert_mat2x3_f32_f16`: columns, rows,
            // source element, destination element.
            const std::string name = "convert_mat" + std::to_string(source_type->Columns()) + "x" +
                                     std::to_string(source_type->Rows()) + "_" +
                                     source_type->ElementType()->FriendlyName() + "_" +
                                     destination->ElementType()->FriendlyName();
            // New picks a symbol that is not in use, so a shader that already declares this name
            // gets a suffixed function such as `convert_mat2x2_f32_f16_1`.
            function = b.Symbols().New(name);
            const Symbol value = b.Symbols().Register("value");
            Vector<const ast::Parameter*, 1> params{b.create<ast::Parameter>(
                b.Ident(value), ast::transform::Transform::CreateASTTypeFor(ctx, source_type),
                Vector<const ast::Attribute*, 0>{})};
            // The body repeats the parameter for each column, not the caller's expression, so the
            // side effects stay at the call site.
            const ast::Expression* result =
                build_columns(source, *conversion, [&] { return b.Expr(b.Ident(value)); });
            // The function is added while the function containing the conversion is still being
            // cloned, so it comes out ahead of that function in the module.
            b.Func(source, function, std::move(params),
                   ast::transform::Transform::CreateASTTypeFor(ctx, destination),
                   Vector<const ast::Statement*, 1>{b.Return(source, result)});
            conversion_functions.Add(key, function);
        }
        // The single clone of the argument here is what keeps it evaluated once.
        return b.Call(source, b.Ident(function),
                      Vector<const ast::Expression*, 1>{ctx.ctx.Clone(argument)});
    });
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::spirv::writer
