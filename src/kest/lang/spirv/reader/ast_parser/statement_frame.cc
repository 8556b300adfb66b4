// StatementFrame and the statement builders: placing, finalizing and building.

#include "kest/lang/spirv/reader/ast_parser/statement_frame.h"

#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/utils/ice/ice.h"

namespace kest::spirv::reader::ast_parser {

// Frames own their builders through pointers to this base, so deleting one relies on the
// destructor being virtual.
StatementBuilder::~StatementBuilder() = default;

const ast::Statement* IfStatementBuilder::Build(ProgramBuilder& builder) const {
    const ast::BlockStatement* then_block =
        body != nullptr ? body : builder.Block(Source{}, StatementVector{});
    return builder.If(Source{}, condition, then_block, else_statement);
}

const ast::Statement* SwitchStatementBuilder::Build(ProgramBuilder& builder) const {
    kest::Vector<const ast::CaseStatement*, 4> in_order;
    // Counts from the length down to 1 and reads at i - 1, so the unsigned index never passes
    // below 0. Slots added as A, B, C come out as C, B, A, and an empty list stays empty.
    for (size_t i = cases.Length(); i > 0; i--) {
        in_order.Push(cases[i - 1]);
    }
    return builder.Switch(Source{}, condition, in_order);
}

const ast::Statement* LoopStatementBuilder::Build(ProgramBuilder& builder) const {
    const ast::BlockStatement* loop_body =
        body != nullptr ? body : builder.Block(Source{}, StatementVector{});
    // Only the body gets an empty block in place of null; the continuing block is passed on as it
    // is, null included.
    return builder.Loop(Source{}, loop_body, continuing);
}

StatementFrame::StatementFrame(const Construct* construct,
                               uint32_t end_id,
                               CompletionHandler completion)
    : construct_(construct), end_id_(end_id), completion_(std::move(completion)) {}

// Builders live on the heap, so a pointer returned by AddBuilderStatement stays valid when its
// frame is moved.
StatementFrame::StatementFrame(StatementFrame&&) = default;
StatementFrame& StatementFrame::operator=(StatementFrame&&) = default;
StatementFrame::~StatementFrame() = default;

void StatementFrame::Add(const ast::Statement* statement) {
    KEST_ASSERT(!finalized_);
    statements_.Push(statement);
}

void StatementFrame::AddBuilder(std::unique_ptr<StatementBuilder> builder) {
    KEST_ASSERT(!finalized_);
    // The index must be taken before the push below: with two statements in the list, the builder
    // gets index 2 and the length becomes 3.
    builders_.push_back({statements_.Length(), std::move(builder)});
    // The place stays empty until the frame is finalized.
    statements_.Push(nullptr);
}

// The newest builder is last only if nothing was added after it: index 2 matches a length of 3,
// but one more Add makes the length 4 and the result null.
StatementBuilder* StatementFrame::LastAddedBuilder() const {
    if (statements_.IsEmpty() || builders_.empty() ||
        builders_.back().index + 1 != statements_.Length()) {
        return nullptr;
    }
    return builders_.back().builder.get();
}

// Parts set on a builder after this point no longer reach its statement. All places are filled
// before the completion handler runs, so it sees none of the null placeholders.
void StatementFrame::Finalize(ProgramBuilder& builder) {
    KEST_ASSERT(!finalized_);
    for (const PlacedBuilder& placed : builders_) {
        statements_[placed.index] = placed.builder->Build(builder);
    }
    // A frame may have no handler, and calling an empty std::function would throw.
    if (completion_) {
        completion_(statements_);
    }
    finalized_ = true;
}

}  // namespace kest::spirv::reader::ast_parser
