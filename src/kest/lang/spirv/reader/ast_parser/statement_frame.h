// StatementFrame and the statement builders: the open statement lists of the function emitter,
// and the if, switch and loop statements that stand in them until their parts are known.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_STATEMENT_FRAME_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_STATEMENT_FRAME_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "kest/utils/containers/vector.h"

namespace kest {
class ProgramBuilder;
}  // namespace kest

namespace kest::ast {
class BlockStatement;
class CaseStatement;
class Expression;
class Statement;
}  // namespace kest::ast

namespace kest::spirv::reader::ast_parser {

struct Construct;

using StatementVector = kest::Vector<const ast::Statement*, 8>;
/// Hands the finished statements of a frame to the statement that encloses them.
using CompletionHandler = std::function<void(const StatementVector&)>;

/// A statement placed in its parent's list before its parts are known; the frame that holds it
/// replaces it by the real statement when the frame is finalized.
class StatementBuilder {
  public:
    enum class Kind { kIf, kSwitch, kLoop };

    virtual ~StatementBuilder();
    virtual const ast::Statement* Build(ProgramBuilder& builder) const = 0;

    const Kind kind;

  protected:
    explicit StatementBuilder(Kind builder_kind) : kind(builder_kind) {}
};

class IfStatementBuilder final : public StatementBuilder {
  public:
    explicit IfStatementBuilder(const ast::Expression* if_condition)
        : StatementBuilder(Kind::kIf), condition(if_condition) {}
    /// The if statement; a then block that was never set is empty.
    const ast::Statement* Build(ProgramBuilder& builder) const override;

    const ast::Expression* const condition;
    const ast::BlockStatement* body = nullptr;
    const ast::Statement* else_statement = nullptr;
};

class SwitchStatementBuilder final : public StatementBuilder {
  public:
    explicit SwitchStatementBuilder(const ast::Expression* selector)
        : StatementBuilder(Kind::kSwitch), condition(selector) {}
    /// The switch statement, its clauses in the reverse of the order their slots were added.
    const ast::Statement* Build(ProgramBuilder& builder) const override;

    const ast::Expression* const condition;
    kest::Vector<const ast::CaseStatement*, 4> cases;
};

class LoopStatementBuilder final : public StatementBuilder {
  public:
    LoopStatementBuilder() : StatementBuilder(Kind::kLoop) {}
    /// The loop statement; a body that was never set is empty.
    const ast::Statement* Build(ProgramBuilder& builder) const override;

    const ast::BlockStatement* body = nullptr;
    const ast::BlockStatement* continuing = nullptr;
};

/// One open statement list: the statements of one structured region, collected until the walk
/// reaches `end_id`. A builder takes a place in the list, kept empty until `Finalize` fills it.
class StatementFrame {
  public:
    StatementFrame(const Construct* construct, uint32_t end_id, CompletionHandler completion);
    StatementFrame(StatementFrame&&);
    StatementFrame& operator=(StatementFrame&&);
    StatementFrame(const StatementFrame&) = delete;
    StatementFrame& operator=(const StatementFrame&) = delete;
    ~StatementFrame();

    const Construct* construct() const { return construct_; }
    void SetConstruct(const Construct* construct) { construct_ = construct; }
    uint32_t end_id() const { return end_id_; }
    const StatementVector& statements() const { return statements_; }
    /// How many statement blocks enclose this frame's statements in the function's body.
    uint32_t nesting() const { return nesting_; }
    void SetNesting(uint32_t nesting) { nesting_ = nesting; }

    void Add(const ast::Statement* statement);

    template <typename T, typename... ARGS>
    T* AddBuilderStatement(ARGS&&... args) {
        auto builder = std::make_unique<T>(std::forward<ARGS>(args)...);
        T* result = builder.get();
        AddBuilder(std::move(builder));
        return result;
    }

    /// The builder in the last place of the list; null when the list is empty or its last
    /// statement is a made one.
    StatementBuilder* LastAddedBuilder() const;

    /// Replaces every builder by its statement, then runs the completion handler.
    void Finalize(ProgramBuilder& builder);

  private:
    struct PlacedBuilder {
        size_t index;
        std::unique_ptr<StatementBuilder> builder;
    };

    void AddBuilder(std::unique_ptr<StatementBuilder> builder);

    const Construct* construct_;
    uint32_t end_id_;
    CompletionHandler completion_;
    StatementVector statements_;
    std::vector<PlacedBuilder> builders_;
    uint32_t nesting_ = 0;
    bool finalized_ = false;
};

}  // namespace kest::spirv::reader::ast_parser

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_STATEMENT_FRAME_H_
