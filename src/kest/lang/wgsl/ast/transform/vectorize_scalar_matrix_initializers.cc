// VectorizeScalarMatrixInitializers: the candidate test, the column constructors and the build
// functions shared by matrix type.

#include "kest/lang/wgsl/ast/transform/vectorize_scalar_matrix_initializers.h"

#include <functional>
#include <string>
#include <utility>

#include "kest/lang/core/type/abstract_numeric.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/scalar.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/value_constructor.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/ice/ice.h"

namespace kest::ast::transform {
namespace {

/// The matrix that `call` constructs from a scalar first argument, or null.
const core::type::Matrix* ScalarMatrixConstruction(const sem::Call* call) {
    if (call == nullptr || !IsExactly<sem::ValueConstructor>(call->Target()) ||
        call->Arguments().IsEmpty()) {
        return nullptr;
    }
    return ExactlyAs<core::type::Matrix>(call->Type());
}

}  // namespace

/// The state of one Apply.
struct VectorizeScalarMatrixInitializers::State {
    using ElementFn = std::function<const Expression*(uint32_t column, uint32_t row)>;

    State(const Program& source, ProgramBuilder& builder)
        : src(source), b(builder), ctx(&builder, &source, /* auto_clone_symbols */ true) {}

    /// The matrix constructor of column vectors whose elements `element` gives.
    const Expression* Construct(const core::type::Matrix* matrix, const ElementFn& element) {
        const Source& source = b.CurrentSource();
        Vector<const Expression*, 4> columns;
        for (uint32_t c = 0; c < matrix->Columns(); c++) {
            Vector<const Expression*, 4> elements;
            for (uint32_t r = 0; r < matrix->Rows(); r++) {
                elements.Push(element(c, r));
            }
            Type column_type = b.ty.vec(
                source, Transform::CreateASTTypeFor(ctx, matrix->ElementType()), matrix->Rows());
            columns.Push(b.Call(source, column_type.expr, std::move(elements)));
        }
        return b.Call(source, Transform::CreateASTTypeFor(ctx, matrix).expr, std::move(columns));
    }

    /// The function that builds `matrix` with one value in every element, made and appended to
    /// the module the first time.
    Symbol BuildFunction(const core::type::Matrix* matrix) {
        if (std::optional<Symbol> found = build_functions.Get(matrix)) {
            return *found;
        }
        const Source& source = b.CurrentSource();
        const Symbol name = b.Symbols().New("build_mat" + std::to_string(matrix->Columns()) + "x" +
                                            std::to_string(matrix->Rows()));
        const Symbol value = b.Symbols().Register("value");
        Vector<const Parameter*, 1> params{b.create<Parameter>(
            b.Ident(value), Transform::CreateASTTypeFor(ctx, matrix->ElementType()),
            Vector<const Attribute*, 0>{})};
        Type return_type = Transform::CreateASTTypeFor(ctx, matrix);
        const Expression* constructed =
            Construct(matrix, [&](uint32_t, uint32_t) { return b.Expr(b.Ident(value)); });
        b.Func(source, name, std::move(params), return_type,
               Vector<const Statement*, 1>{b.Return(source, constructed)});
        build_functions.Replace(matrix, name);
        return name;
    }

    /// The replacement of `call`, or null to copy it as it is.
    const Expression* Vectorize(const CallExpression* call) {
        const sem::ValueExpression* value = src.Sem().Get(call);
        auto* sem_call = value != nullptr ? value->UnwrapMaterialize()->As<sem::Call>() : nullptr;
        const core::type::Matrix* matrix = ScalarMatrixConstruction(sem_call);
        if (matrix == nullptr) {
            return nullptr;
        }
        const core::type::Type* first = sem_call->Arguments()[0]->Type()->UnwrapRef();
        if (first->IsAnyOf<core::type::Matrix, core::type::Vector, core::type::AbstractNumeric>()) {
            return nullptr;
        }
        const size_t count = call->args.Length();
        if (count == 1) {
            const Symbol function = BuildFunction(matrix);
            return b.Call(b.CurrentSource(), b.Ident(function), ctx.ctx.Clone(call->args[0]));
        }
        if (count == matrix->Columns() * matrix->Rows()) {
            return Construct(matrix, [&](uint32_t c, uint32_t r) {
                return ctx.ctx.Clone(call->args[c * matrix->Rows() + r]);
            });
        }
        KEST_ICE << "matrix initializer has unexpected number of arguments";
        return nullptr;
    }

    const Program& src;
    ProgramBuilder& b;
    program::CloneContext ctx;
    Hashmap<const core::type::Matrix*, Symbol, 4> build_functions;
};

VectorizeScalarMatrixInitializers::VectorizeScalarMatrixInitializers() = default;
VectorizeScalarMatrixInitializers::~VectorizeScalarMatrixInitializers() = default;

Transform::ApplyResult VectorizeScalarMatrixInitializers::Apply(const Program& src,
                                                                const DataMap&,
                                                                DataMap&) const {
    if (!AnyNode(src, [&](const Node* node) {
            // Only call expressions have call semantics: the others skip the look-up.
            if (!node->Is<CallExpression>()) {
                return false;
            }
            auto* call = ExactlyAs<sem::Call>(src.Sem().Get<CastableBase>(node));
            return ScalarMatrixConstruction(call) != nullptr &&
                   call->Arguments()[0]->Type()->UnwrapRef()->Is<core::type::Scalar>();
        })) {
        return std::nullopt;
    }

    ProgramBuilder b;
    State state(src, b);
    state.ctx.ctx.ReplaceAll(
        [&state](const CallExpression* call) -> const Node* { return state.Vectorize(call); });
    state.ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::ast::transform
