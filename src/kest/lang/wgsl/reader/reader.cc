// Parse and WgslToIR: read one WGSL file into a program through the parser, or on into IR.

#include "kest/lang/wgsl/reader/reader.h"

#include <cstddef>
#include <utility>

#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/load.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/materialize.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/struct_member_access.h"
#include "kest/lang/wgsl/sem/swizzle.h"
#include "kest/lang/wgsl/sem/type_expression.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/lang/wgsl/sem/variable_user.h"
#include "kest/utils/memory/reservation_estimate.h"

namespace kest::wgsl::reader {

namespace {

/// Semantic objects of the classes that make up 85% of the semantic bytes of the bench shaders,
/// for a thousand syntax nodes, on average over the shaders (0.72 objects a syntax node in all).
constexpr ClassShare kSemanticShares[] = {
    {139, sizeof(sem::ValueExpression)},
    {116, sizeof(sem::VariableUser)},
    {86, sizeof(sem::TypeExpression)},
    {55, sizeof(sem::Materialize)},
    {50, sizeof(sem::Statement)},
    {49, sizeof(sem::Parameter)},
    {40, sizeof(sem::Call)},
    {33, sizeof(sem::Load)},
    {28, sizeof(sem::LocalVariable)},
    {26, sizeof(sem::StructMemberAccess)},
    {15, sizeof(sem::Swizzle)},
};
/// The bytes of every other class (functions, global variables, builtins, the statements that
/// hold blocks...) for a thousand syntax nodes.
constexpr size_t kOtherSemanticBytesPerThousandNodes = 6000;

/// The bytes of semantic nodes that a syntax node makes, told on the low side: a reservation that
/// falls short is followed by 1 KiB blocks, which the rest fills, while reserved room the program
/// does not use stays taken through the read. Of the bench shaders (36 to 46 bytes a node, the
/// dense module 44), 15/16 of the average leaves the least unused in all, 38 to 41 bytes within a
/// tenth of a source size; for the dense module it only moves its last blocks.
constexpr size_t kSemanticBytesPerNode =
    BytesPerUnit(kSemanticShares, kOtherSemanticBytesPerThousandNodes, 15, 16);

}  // namespace

Program Parse(const Source::File* file) {
    Parser parser(file);
    // Whether parsing succeeded is in the builder's diagnostics.
    parser.Parse();

    ProgramBuilder& builder = parser.builder();
    // The syntax tree is complete: the room its reservation has left goes to the semantic
    // nodes, and the reservation counts it.
    builder.SemNodes().BorrowFrom(builder.ASTNodes());
    static_assert(kSemanticBytesPerNode > 0);
    builder.SemNodes().Reserve(kSemanticBytesPerNode * builder.ASTNodes().Count());

    // A builder that holds a syntax error is not resolved.
    return resolver::Resolve(builder);
}

Result<core::ir::Module> WgslToIR(const Source::File* file) {
    Program program = Parse(file);
    return ProgramToCoreIR(program);
}

}  // namespace kest::wgsl::reader
