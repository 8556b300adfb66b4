// FunctionEmitter: the body of one SPIR-V function, its structured control flow and its
// instructions, as statements of the program builder; and the wrapper of an entry point.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_FUNCTION_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_FUNCTION_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kest/lang/spirv/reader/ast_parser/ast_parser.h"
#include "kest/lang/spirv/reader/ast_parser/construct.h"
#include "kest/lang/spirv/reader/ast_parser/statement_frame.h"
#include "kest/utils/containers/vector.h"

namespace spvtools::opt {
class BasicBlock;
}  // namespace spvtools::opt

namespace kest::ast {
class Statement;
class Parameter;
class StructMember;
class CaseStatement;
}  // namespace kest::ast

namespace kest::spirv::reader::ast_parser {

using StatementList = StatementVector;

/// The kind of a branch from one block to another in the structured order, which decides the
/// statement that leaves the block along it.
enum class EdgeClass : uint32_t {
    /// To a block at or before the source: a loop's back edge.
    kBackEdge = 0,
    /// To the merge of the nearest enclosing switch.
    kSwitchExit = 1,
    /// To the merge of the nearest enclosing loop.
    kLoopExit = 2,
    /// To the continue target of the nearest enclosing loop.
    kContinueEdge = 3,
    /// To the merge of the source's own selection, leaving it early or at its end.
    kIfExit = 4,
    /// Into a clause of a switch from a block other than its header.
    kFallthrough = 5,
    kForwardEdge = 6,
};

class FunctionEmitter {
  public:
    /// `entry_point` is the record of the entry point this emission implements, or null.
    FunctionEmitter(ASTParser* parser,
                    const spvtools::opt::Function& function,
                    const EntryPointRecord* entry_point);
    ~FunctionEmitter();

    /// Emits the function (and the wrapper of its entry point) into the parser's builder.
    bool Emit();

  private:
    struct BlockInfo;
    struct DefInfo;
    struct AccessStep;
    struct PointerPath;

    bool Succeeded() const { return parser_.success(); }
    FailStream& Fail() { return parser_.Fail(); }
    ProgramBuilder& b() { return builder_; }

    bool AnalyzeBlocks();
    /// Every block ends in a terminator whose targets are blocks of the function other than
    /// its entry.
    bool TerminatorsAreValid();
    /// Records every structured header's merge block and continue target, refusing merge
    /// instructions that name them wrongly. Runs after TerminatorsAreValid, on its blocks.
    bool RegisterMerges();
    BlockInfo* Block(uint32_t id);
    /// Puts the function's reached blocks in structured order, in `block_order_`.
    void OrderBlocks();
    bool CheckHeaderOrder();
    /// Builds the tree of constructs over the structured order and gives each block its
    /// innermost construct.
    bool LabelControlFlowConstructs();
    /// Marks the default and case targets of every switch with it and gives each case target
    /// its selector values; false after refusing a switch that WGSL cannot express.
    bool MarkSwitchCases();
    /// The header whose merge a break from `construct` leaves to: the loop's or the switch's
    /// own, and for a continue construct its loop's. Null for other constructs and for null.
    const BlockInfo* BreakableHeader(const Construct* construct);
    /// The loop construct that a continue construct belongs to; null for other constructs and
    /// for a continue construct that is the whole loop.
    const Construct* LoopOfContinue(const Construct* construct);
    /// The innermost construct whose names are visible at both positions of the structured
    /// order; a value used at both is declared at its first block.
    const Construct* ScopeSpanning(uint32_t first, uint32_t last);
    /// Gives every edge of every ordered block its class, refusing the branches that structured
    /// control flow forbids, and names the flow guard of a selection left early.
    bool ClassifyCFGEdges();
    /// Refuses a forward edge that leaves its construct past the construct's end or enters a
    /// construct past its header, and a fallthrough from one switch clause into another.
    bool CheckForwardEdge(const BlockInfo& source, const BlockInfo& dest, EdgeClass edge_class);
    /// Records the first blocks of the two clauses of every if-selection and where they meet
    /// before its merge.
    bool MarkIfClauses();
    /// Refuses a pointer that an ordered block makes other than as a variable, an access chain
    /// or a copy: WGSL has no pointer that points nowhere, nor another way to make one.
    bool RejectUnknownPointers();
    bool ComputeHoisting();

    // The structured walk: every block in structured order, into the top statement frame.
    bool EmitBlocksInOrder();
    bool EmitBlock(const BlockInfo& block);
    bool EmitLoopStart(const Construct* construct);
    bool EmitContinuingStart(const Construct* construct);
    bool EmitIfStart(const BlockInfo& block);
    bool EmitSwitchStart(const BlockInfo& block);
    /// The declarations, instructions and phi writes of `block`, once: `*emitted` is set after.
    bool EmitBlockBody(const BlockInfo& block, bool* emitted);
    bool EmitPlainTerminator(const BlockInfo& block);
    /// The statement that leaves `from` for `to`, or null when none is needed. An early exit
    /// from a selection with a flow guard names the guard in `flow_guard` when it is given.
    const ast::Statement* MakeEdgeStatement(const BlockInfo& from,
                                            const BlockInfo& to,
                                            std::string* flow_guard);
    const ast::Statement* MakeBranchIf(const ast::Expression* condition,
                                       const ast::Statement* then_statement,
                                       const ast::Statement* else_statement);
    bool DeclareHoisted(const BlockInfo& block, StatementList& out);
    bool EmitBlockInstructions(const BlockInfo& block, StatementList& out);
    void EmitPhiAssignments(const BlockInfo& from, StatementList& out);

    // Statement frames.
    void PushStatementFrame(const Construct* construct,
                            uint32_t end_id,
                            CompletionHandler completion,
                            uint32_t nesting);
    const ast::Statement* AppendStatement(const ast::Statement* statement);
    template <typename T, typename... ARGS>
    T* AddBuilderStatement(ARGS&&... args) {
        return statements_stack_.Back().AddBuilderStatement<T>(std::forward<ARGS>(args)...);
    }
    /// Wraps what the walk emits from here up to the block `end_id` in an if on the flow guard
    /// `guard_name`, or on true.
    void PushGuard(const std::string& guard_name, uint32_t end_id);
    void PushTrueGuard(uint32_t end_id);
    void PushGuardOn(const ast::Expression* condition, uint32_t end_id);
    /// The nesting of the statements that go into the top frame.
    uint32_t TopNesting() const;

    bool EmitEntryPointWrapper();
    bool ParseFunctionDeclaration(kest::Vector<const ast::Parameter*, 8>* params,
                                  const Type** return_type);

    // Instructions.
    bool EmitInstruction(const spvtools::opt::Instruction& inst, StatementList& out);
    /// Fails for an instruction that no emitter takes, naming its opcode; gives false.
    bool FailUnhandled(const spvtools::opt::Instruction& inst);
    /// The emitters of one kind of instruction each, which EmitInstruction asks in turn: each
    /// gives whether it emitted an instruction of its kind, and nothing for one of another kind.
    std::optional<bool> EmitMemoryInstruction(const spvtools::opt::Instruction& inst,
                                              DefInfo* def,
                                              StatementList& out);
    std::optional<bool> EmitCallInstruction(const spvtools::opt::Instruction& inst,
                                            StatementList& out);
    std::optional<bool> EmitCompositeInstruction(const spvtools::opt::Instruction& inst,
                                                 StatementList& out);
    std::optional<bool> EmitOperationInstruction(const spvtools::opt::Instruction& inst,
                                                 StatementList& out);
    std::optional<bool> EmitConversionInstruction(const spvtools::opt::Instruction& inst,
                                                  StatementList& out);
    std::optional<bool> EmitExtendedInstruction(const spvtools::opt::Instruction& inst,
                                                StatementList& out);
    std::optional<bool> EmitImageInstruction(const spvtools::opt::Instruction& inst,
                                             StatementList& out);
    bool EmitConstDefOrWriteToHoisted(const spvtools::opt::Instruction& inst,
                                      TypedExpression value,
                                      StatementList& out);
    TypedExpression MakeExpression(uint32_t id);
    TypedExpression MakeOperand(const spvtools::opt::Instruction& inst, uint32_t in_index);
    /// Whether the value of `def` is a pointer into memory (not to an image or sampler), which
    /// has a path.
    bool IsMemoryPointer(const DefInfo& def);
    /// The path of the memory pointer `id`: computed once, from its base's, without recursion
    /// however long the chain of access chains and copies that makes it. Null after a failure.
    const PointerPath* PathOf(uint32_t id);
    /// The path of a pointer whose base path is `base` and that `link` makes: an access chain,
    /// or a copy.
    bool ExtendPath(const spvtools::opt::Instruction& link,
                    const PointerPath& base,
                    PointerPath* path);
    /// The expression of a path, made anew for each use.
    TypedExpression MakePathExpression(const PointerPath& path);
    /// Whether `id` points at the point size, within the per-vertex block or outside it.
    bool IsPointSizePointer(uint32_t id);
    /// Whether `id` is a 32-bit floating-point constant of value 1.0.
    bool IsConstantOne(uint32_t id);
    /// Fails for an instruction that makes the per-vertex block or a pointer to it, which have
    /// no WGSL counterpart.
    bool CheckPerVertexResult(const spvtools::opt::Instruction& inst);
    /// Follows the literal indices of an OpCompositeExtract or OpCompositeInsert from in-operand
    /// `first_index` on, from `current`, a composite of SPIR-V type `type_id`.
    TypedExpression FollowLiteralIndices(const spvtools::opt::Instruction& inst,
                                         TypedExpression current,
                                         uint32_t type_id,
                                         uint32_t first_index);
    TypedExpression MakeCompositeExtract(const spvtools::opt::Instruction& inst);
    TypedExpression MakeVectorShuffle(const spvtools::opt::Instruction& inst);
    TypedExpression MakeBinary(const spvtools::opt::Instruction& inst);
    TypedExpression MakeOuterProduct(const spvtools::opt::Instruction& inst);
    /// The value of a GLSL.std.450 instruction; the matrix inverse declares a let in `out` first.
    TypedExpression MakeGlslStd450(const spvtools::opt::Instruction& inst, StatementList& out);
    /// The GLSL.std.450 instructions whose WGSL builtins take vectors only, on scalars; nothing
    /// for the other instructions.
    std::optional<TypedExpression> MakeScalarGlslStd450(const spvtools::opt::Instruction& inst);
    TypedExpression MakeMatrixInverse(const spvtools::opt::Instruction& inst, StatementList& out);
    TypedExpression MakeImageAccess(const spvtools::opt::Instruction& inst, StatementList& out);
    // The pieces of an image access, in the order they add the builtin's arguments.
    struct ImageAccess;
    TypedExpression MakeImageQuery(const ImageAccess& access);
    bool AddImageCoordinates(ImageAccess& access, uint32_t handle_id);
    const ast::Expression* ImageDivisor(const ImageAccess& access);
    bool ChooseImageBuiltin(ImageAccess& access);
    const ast::Expression* TexelForStorageWrite(const ImageAccess& access, TypedExpression texel);
    bool AddImageOperands(ImageAccess& access);
    bool IsConstantZero(uint32_t id);
    TypedExpression ConvertToI32(TypedExpression value);
    TypedExpression MakeCall(const spvtools::opt::Instruction& inst);
    bool EmitAtomic(const spvtools::opt::Instruction& inst, StatementList& out);
    bool EmitBarrier(const spvtools::opt::Instruction& inst, StatementList& out);
    const ast::Expression* Id(const std::string& name);
    TypedExpression Bitcast(TypedExpression expr, const Type* to);
    TypedExpression AsSigned(TypedExpression expr);
    TypedExpression AsUnsigned(TypedExpression expr);
    const Type* ResultType(const spvtools::opt::Instruction& inst);
    const Type* StoreTypeOfVariable(const spvtools::opt::Instruction& var);
    /// Whether `id` is an image, a sampler or a pointer to UniformConstant memory: a handle,
    /// which WGSL names by the variable or parameter it comes from.
    bool IsHandleValue(uint32_t id);

    // Entry-point wrapper.
    /// Refuses, before anything is made for them, pipeline inputs or outputs that flatten to
    /// more values than any entry point can have.
    bool CheckInterfaceSize();
    /// Makes the parameter or member of one leaf of a pipeline variable: its type, its index
    /// path from the variable and its attributes.
    using PipelineLeaf = std::function<bool(const Type* tip,
                                            const kest::Vector<uint32_t, 8>& index_prefix,
                                            DecorationAttributes& attributes)>;
    /// Walks the matrices, arrays and structures of `tip_type` down to its scalar and vector
    /// leaves, with location numbering across them.
    bool FlattenPipeline(const Type* tip_type,
                         kest::Vector<uint32_t, 8> index_prefix,
                         DecorationAttributes& attributes,
                         const PipelineLeaf& leaf);
    bool FlattenInput(const std::string& var_name,
                      const Type* store_type,
                      kest::Vector<uint32_t, 8> index_prefix,
                      const Type* tip_type,
                      const Type* forced_type,
                      DecorationAttributes& attributes,
                      kest::Vector<const ast::Parameter*, 8>& params,
                      StatementList& stmts);
    bool FlattenOutput(const std::string& var_name,
                       const Type* store_type,
                       kest::Vector<uint32_t, 8> index_prefix,
                       const Type* tip_type,
                       const Type* forced_type,
                       DecorationAttributes& attributes,
                       kest::Vector<const ast::StructMember*, 8>& members,
                       kest::Vector<const ast::Expression*, 8>& values);
    const ast::Expression* IndexInto(const std::string& var_name,
                                     const Type* store_type,
                                     const kest::Vector<uint32_t, 8>& index_prefix);
    void AdvanceLocation(DecorationAttributes& attributes);

    ASTParser& parser_;
    ProgramBuilder& builder_;
    TypeManager& types_;
    Namer& namer_;
    const spvtools::opt::Function& function_;
    const EntryPointRecord* entry_point_;

    std::vector<BlockInfo> blocks_;
    std::unordered_map<uint32_t, size_t> block_index_;
    std::unordered_map<uint32_t, DefInfo> defs_;
    std::vector<uint32_t> block_order_;
    std::vector<std::unique_ptr<Construct>> constructs_;
    /// The open statement lists, innermost last; the function's own is at the bottom.
    kest::Vector<StatementFrame, 8> statements_stack_;
    /// The paths of the memory pointers worked out so far, by id.
    std::unordered_map<uint32_t, PointerPath> pointer_paths_;
    std::unordered_map<uint32_t, const Type*> declared_types_;
    const Type* function_result_ = nullptr;
};

}  // namespace kest::spirv::reader::ast_parser

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_FUNCTION_H_
