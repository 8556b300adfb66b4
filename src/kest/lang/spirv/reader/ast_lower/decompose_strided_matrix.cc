// DecomposeStridedMatrix: the members to replace, their array form and the conversion
// functions, made once per matrix type and stride.

#include "kest/lang/spirv/reader/ast_lower/decompose_strided_matrix.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/index_accessor_expression.h"
#include "kest/lang/wgsl/ast/int_literal_expression.h"
#include "kest/lang/wgsl/ast/member_accessor_expression.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/stride_attribute.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/ast/struct_member_offset_attribute.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/struct_member_access.h"
#include "kest/lang/wgsl/sem/value_expression.h"

namespace kest::spirv::reader {

namespace {

// Turns matrix members of uniform and storage structures, where their stride attribute differs
// from the natural column stride, into arrays of column vectors that carry that stride. Apply
// first collects these members with their layouts and stops without copying when there are none.
// It then registers replacements for the declarations and for the expressions that reach them: a
// column access indexes the array directly, while whole writes and reads go through conversion
// functions made on first use. The new arrays still have stride attributes, which
// DecomposeStridedArray lowers, so that pass has to run after this one.
struct MatrixLayout {
    uint32_t stride = 0;
    const core::type::Matrix* matrix = nullptr;
    // Lets a layout be a map key. Comparing the matrix pointers gives an order that can change
    // from run to run, which does not reach the output because the maps keyed by it are only
    // searched, never walked.
    bool operator<(const MatrixLayout& other) const {
        return std::pair(stride, matrix) < std::pair(other.stride, other.matrix);
    }
};

}  // namespace

DecomposeStridedMatrix::DecomposeStridedMatrix() = default;
DecomposeStridedMatrix::~DecomposeStridedMatrix() = default;

ast::transform::Transform::ApplyResult DecomposeStridedMatrix::Apply(
    const Program& src,
    const ast::transform::DataMap&,
    ast::transform::DataMap&) const {
    // The members to replace are found before anything is copied: most modules have none, and
    // a clone context copies every symbol of the program when it is made.
    std::map<const core::type::StructMember*, MatrixLayout> replaced_members;
    std::vector<std::pair<const sem::StructMember*, MatrixLayout>> replacements;
    for (const ast::Node* node : src.ASTNodes().Objects()) {
        auto* decl = node->As<ast::Struct>();
        if (decl == nullptr) {
            continue;
        }
        auto* str = src.Sem().Get<sem::Struct>(decl);
        // Use in either address space is enough, and the change then holds for every use of the
        // structure, because there is one declaration to replace.
        if (str == nullptr || (!str->UsedAs(core::AddressSpace::kUniform) &&
                               !str->UsedAs(core::AddressSpace::kStorage))) {
            continue;
        }
        for (const core::type::StructMember* member : str->Members()) {
            auto* matrix = member->Type()->As<core::type::Matrix>();
            auto* sem_member = member->As<sem::StructMember>();
            if (matrix == nullptr || sem_member == nullptr) {
                continue;
            }
            const ast::StrideAttribute* stride = nullptr;
            for (auto* attr : sem_member->Declaration()->attributes) {
                if ((stride = attr->As<ast::StrideAttribute>()) != nullptr) {
                    break;
                }
            }
            // A mat3x3 of f32 has 12-byte columns aligned to 16, so a stride of 16 is its natural
            // one and it stays a matrix. The columns of a mat2x2 are 8 bytes apart, so 16 makes it
            // an array.
            if (stride == nullptr || stride->stride == matrix->ColumnStride()) {
                continue;
            }
            const MatrixLayout layout{stride->stride, matrix};
            replaced_members[member] = layout;
            replacements.emplace_back(sem_member, layout);
        }
    }
    if (replaced_members.empty()) {
        return std::nullopt;
    }

    ProgramBuilder b;
    program::CloneContext ctx(&b, &src, true);
    for (const auto& replacement : replacements) {
        const sem::StructMember* sem_member = replacement.first;
        const MatrixLayout layout = replacement.second;
        // The member and its layout are captured by value: they are locals of this loop body, and
        // the function runs later, during the clone.
        ctx.ctx.Replace(sem_member->Declaration(), [&b, &ctx, sem_member, layout] {
            kest::Vector<const ast::Attribute*, 1> array_attributes{
                b.Stride(Source{}, layout.stride)};
            const ast::Type column =
                ast::transform::Transform::CreateASTTypeFor(ctx, layout.matrix->ColumnType());
            const ast::Type array =
                b.ty.array(Source{}, column, layout.matrix->Columns(), array_attributes);
            // The new member takes none of the attributes of the old declaration, so its offset is
            // stated again from the resolved structure; the stride now sits on the array type.
            kest::Vector<const ast::Attribute*, 1> attributes{
                b.create<ast::StructMemberOffsetAttribute>(
                    Source{}, b.Literal(Source{}, static_cast<int32_t>(sem_member->Offset()),
                                        ast::IntLiteralExpression::Suffix::kNone))};
            return b.Member(Source{}, ctx.ctx.Clone(sem_member->Declaration()->name.Get()), array,
                            attributes);
        });
    }

    // Finds the layout when the expression is an access to a replaced member, and gives null for
    // everything else. UnwrapLoad lets a read match as well as a write target. The pointer leads
    // into the map, which no longer changes after the search above.
    auto member_of = [&](const ast::Expression* expr) -> const MatrixLayout* {
        auto* sem = src.Sem().Get<sem::ValueExpression>(expr);
        if (sem == nullptr) {
            return nullptr;
        }
        auto* access = sem->UnwrapLoad()->As<sem::StructMemberAccess>();
        if (access == nullptr) {
            return nullptr;
        }
        auto it = replaced_members.find(access->Member());
        return it != replaced_members.end() ? &it->second : nullptr;
    };
    auto array_type = [&](const MatrixLayout& layout) {
        kest::Vector<const ast::Attribute*, 1> attributes{b.Stride(Source{}, layout.stride)};
        return b.ty.array(
            Source{}, ast::transform::Transform::CreateASTTypeFor(ctx, layout.matrix->ColumnType()),
            layout.matrix->Columns(), attributes);
    };
    // Columns come first: a mat2x2 with a stride of 16 gives `2x2_stride_16`. The scalar type is
    // not in the name, so an f16 and an f32 matrix can ask for the same one, and New then tells
    // them apart.
    auto name_of = [](const MatrixLayout& layout) {
        return std::to_string(layout.matrix->Columns()) + "x" +
               std::to_string(layout.matrix->Rows()) + "_stride_" + std::to_string(layout.stride);
    };
    // Indexing gives a column for the matrix `m` and for the array `arr` alike, so both
    // conversions build their arguments here.
    auto columns_of = [&b](const MatrixLayout& layout, std::string_view name) {
        kest::Vector<const ast::Expression*, 4> columns;
        for (uint32_t i = 0; i < layout.matrix->Columns(); i++) {
            columns.Push(
                b.IndexAccessor(Source{}, b.Expr(b.Ident(Source{}, name)),
                                b.Literal(Source{}, i, ast::IntLiteralExpression::Suffix::kU)));
        }
        return columns;
    };
    std::map<MatrixLayout, Symbol> to_array_functions;
    std::map<MatrixLayout, Symbol> to_matrix_functions;
    // Made on the first whole write of a layout and reused after that, so a program that only
    // reads its members gets no such function.
    auto to_array = [&](const MatrixLayout& layout) {
        auto it = to_array_functions.find(layout);
        if (it != to_array_functions.end()) {
            return it->second;
        }
        const Symbol name = b.Symbols().New("mat" + name_of(layout) + "_to_arr");
        kest::Vector<const ast::Parameter*, 1> params{b.create<ast::Parameter>(
            Source{}, b.Ident(Source{}, "m"),
            ast::transform::Transform::CreateASTTypeFor(ctx, layout.matrix),
            kest::VectorRef<const ast::Attribute*>{})};
        const ast::Type array = array_type(layout);
        kest::Vector<const ast::Statement*, 1> body{
            b.Return(Source{}, b.Call(Source{}, array_type(layout).expr, columns_of(layout, "m")))};
        b.Func(Source{}, name, params, array, body);
        to_array_functions[layout] = name;
        return name;
    };
    auto to_matrix = [&](const MatrixLayout& layout) {
        auto it = to_matrix_functions.find(layout);
        if (it != to_matrix_functions.end()) {
            return it->second;
        }
        const Symbol name = b.Symbols().New("arr_to_mat" + name_of(layout));
        kest::Vector<const ast::Parameter*, 1> params{
            b.create<ast::Parameter>(Source{}, b.Ident(Source{}, "arr"), array_type(layout),
                                     kest::VectorRef<const ast::Attribute*>{})};
        kest::Vector<const ast::Statement*, 1> body{b.Return(
            Source{},
            b.Call(Source{}, ast::transform::Transform::CreateASTTypeFor(ctx, layout.matrix).expr,
                   columns_of(layout, "arr")))};
        b.Func(Source{}, name, params,
               ast::transform::Transform::CreateASTTypeFor(ctx, layout.matrix), body);
        to_matrix_functions[layout] = name;
        return name;
    };

    ctx.ctx.ReplaceAll([&](const ast::IndexAccessorExpression* expr) -> const ast::Expression* {
        // The member is copied past its own replacement below, which would make it a conversion
        // call, and an assignment to `b[1]` would then target the result of a call. In `b[1][0]`
        // only the inner access matches.
        if (member_of(expr->object.Get()) == nullptr) {
            return nullptr;
        }
        // A column goes straight to the array element.
        return b.IndexAccessor(Source{}, ctx.ctx.CloneWithoutReplacement(expr->object.Get()),
                               ctx.ctx.Clone(expr->index));
    });
    ctx.ctx.ReplaceAll([&](const ast::AssignmentStatement* stmt) -> const ast::Statement* {
        const MatrixLayout* layout = member_of(stmt->lhs.Get());
        if (layout == nullptr) {
            return nullptr;
        }
        // The left side skips the member replacement, since a call cannot be assigned to. The
        // right side does not, so `a = c` with strides 16 and 32 becomes `a =
        // mat2x2_stride_16_to_arr(arr_to_mat2x2_stride_32(c))`.
        const Symbol fn = to_array(*layout);
        return b.Assign(Source{}, ctx.ctx.CloneWithoutReplacement(stmt->lhs.Get()),
                        b.Call(Source{}, b.Expr(b.Ident(fn)), ctx.ctx.Clone(stmt->rhs)));
    });
    // Column accesses and whole assignments copy their member past this replacement, so neither
    // gets a conversion to a matrix here.
    ctx.ctx.ReplaceAll([&](const ast::MemberAccessorExpression* expr) -> const ast::Expression* {
        const MatrixLayout* layout = member_of(expr);
        if (layout == nullptr) {
            return nullptr;
        }
        const Symbol fn = to_matrix(*layout);
        return b.Call(Source{}, b.Expr(b.Ident(fn)), ctx.ctx.CloneWithoutReplacement(expr));
    });
    ctx.Clone();
    return wgsl::resolver::Resolve(b);
}

}  // namespace kest::spirv::reader
