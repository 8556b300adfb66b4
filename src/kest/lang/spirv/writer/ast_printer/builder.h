// Builder: walks a sanitised program and records the SPIR-V module it becomes.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_BUILDER_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_BUILDER_H_

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/core/texel_format.h"
#include "kest/lang/core/unfolding_limits.h"
#include "kest/lang/spirv/writer/ast_printer/scalar_constant.h"
#include "kest/lang/spirv/writer/function.h"
#include "kest/lang/spirv/writer/module.h"
#include "kest/lang/spirv/writer/operand.h"
#include "kest/lang/spirv/writer/spirv_enums.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/call_target.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/symbol/symbol.h"

namespace kest {
class Program;
}  // namespace kest
namespace kest::ast {
class AssignmentStatement;
class BinaryExpression;
class BitcastExpression;
class BlockStatement;
class BreakIfStatement;
class BreakStatement;
class CallExpression;
class ContinueStatement;
class Expression;
class ForLoopStatement;
class Function;
class IdentifierExpression;
class IfStatement;
class IndexAccessorExpression;
class LiteralExpression;
class LoopStatement;
class MemberAccessorExpression;
class ReturnStatement;
class Statement;
class SwitchStatement;
class UnaryOpExpression;
class Variable;
class VariableDeclStatement;
class AccessorExpression;
}  // namespace kest::ast
namespace kest::core::constant {
class Value;
}  // namespace kest::core::constant
namespace kest::core::type {
class Array;
class Matrix;
class Pointer;
class Reference;
class Struct;
class StructMember;
class Texture;
class Type;
class Vector;
}  // namespace kest::core::type
namespace kest::sem {
class BuiltinFn;
class Call;
class Expression;
class Function;
class Variable;
}  // namespace kest::sem

namespace kest::spirv::writer {

/// The GLSL.std.450 instruction that a builtin becomes, or 0 when it is not one of that set.
uint32_t GlslStd450InstructionFor(const sem::BuiltinFn* builtin);

/// The last steps of the sanitising chain that the builder can do itself, with the same
/// instructions and ids as for the program the steps would make.
struct BuilderSteps {
    /// ExpandCompoundAssignment, for programs SupportsCompoundAssignments accepts.
    bool compound_assignments = false;
    /// CanonicalizeEntryPointIO, for programs whose entry points are all compute shaders that
    /// take only builtin values (see SupportsEntryPointIO).
    bool entry_point_io = false;
    /// AddBlockAttribute.
    bool buffer_blocks = false;
    /// PromoteSideEffectsToDecl, for programs in which it would only hoist indices into storage
    /// buffers (see SupportsHoistedIndices) and whose runtime-sized array indices Robustness
    /// clamps, so that each of those ends up as the first argument of a `min`.
    bool hoisted_indices = false;
};

/// Records the SPIR-V module of a sanitised program (one in the shape the writer's transforms
/// leave: no compound assignments, only `loop` loops, one return per function, entry-point
/// inputs and outputs as module-scope variables, and so on).
///
/// Build emits the preamble, then every module-scope variable and every function. Types,
/// constants and the GLSL.std.450 import are made the first time anything needs them and cached
/// for the whole module. Ids are taken from the module's counter at the moment a generator needs
/// one, a composite before its parts, so they are dense from 1.
///
/// Every failure inside the builder is an internal compiler error, followed by a false or 0
/// result that each caller passes up to Build. The only diagnostic the builder adds itself is
/// the one for an unsupported extension.
class Builder {
  public:
    /// The branch that closes the continue construct of a loop, kept until the loop ends so that
    /// a `break if` can replace it.
    struct Backedge {
        Backedge(uint32_t opcode, OperandList operands);
        Backedge(const Backedge&);
        Backedge& operator=(const Backedge&);
        ~Backedge();

        uint32_t opcode;
        OperandList operands;
    };

    /// Where a `break if` in the continuing block being emitted goes: out to the loop's merge
    /// block, or back to its header.
    struct ContinuingTargets {
        ContinuingTargets(uint32_t loop_header_id, uint32_t break_target_id);

        uint32_t loop_header_id = 0;
        uint32_t break_target_id = 0;
    };

    /// A builder over `program`, which must outlive it. With `zero_initialize_workgroup_memory`
    /// workgroup variables get a null initializer; with `require_subgroup_uniform_control_flow`
    /// the module declares SPV_KHR_subgroup_uniform_control_flow and compute entry points get
    /// its execution mode. `steps` are the steps of the chain that `program` has not been
    /// through and that the builder does as it goes.
    Builder(const Program& program,
            bool zero_initialize_workgroup_memory = false,
            bool require_subgroup_uniform_control_flow = false,
            BuilderSteps steps = {});

    /// Whether the builder can do ExpandCompoundAssignment for `program` and for what the chain
    /// makes of it, with the steps between seeing the statements unexpanded: every compound
    /// assignment and increment or decrement targets a `var`, or a member or component of one,
    /// named directly; its value has no side effects; its operator is not one that
    /// BuiltinPolyfill rewrites (shifts, integer division and remainder); its type has no
    /// padding; and no entry point can discard. With `polyfilled`, for a program that the chain
    /// made after BuiltinPolyfill of one that passed: the values may then call the polyfill's
    /// helpers, and no later step moves them.
    static bool SupportsCompoundAssignments(const Program& program, bool polyfilled = false);

    /// Whether the builder can do CanonicalizeEntryPointIO for `program`: every entry point is a
    /// compute shader whose parameters each carry just a builtin attribute, and no structure
    /// member carries an interface attribute.
    static bool SupportsEntryPointIO(const Program& program);

    /// Whether the builder can do PromoteSideEffectsToDecl for `program`, when that would only
    /// move `hoisted` (PromoteSideEffectsToDecl::OnlyHoists) into `let`s, and for what the chain
    /// makes of it: each of them is the u32 index of the element of a runtime-sized storage array
    /// that an assignment writes, named directly, with a call of a function of the program as
    /// its value. The builder evaluates such an index before the rest of the assignment. Every
    /// other assignment of that shape whose value is or may become a call (or an integer
    /// division) indexes with a `let` or a parameter, so that evaluating it first changes
    /// nothing.
    static bool SupportsHoistedIndices(const Program& program,
                                       VectorRef<const ast::Expression*> hoisted);
    ~Builder();

    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;

    /// Emits the whole module. Call once; false after a failure.
    bool Build();

    /// The program's diagnostics with the builder's own after them.
    const diag::List& Diagnostics() const { return builder_.Diagnostics(); }
    diag::List& Diagnostics() { return builder_.Diagnostics(); }

    writer::Module& Module() { return module_; }
    const writer::Module& Module() const { return module_; }

    // The frame: ids, appending instructions, scopes and the variable registry.

    /// A fresh id.
    uint32_t NextId() { return module_.NextId(); }

    /// Appends an instruction to the function being emitted. Outside a function it reports an
    /// internal compiler error and returns false.
    bool push_function_instruction(uint32_t opcode, OperandList operands);

    /// Appends an OpVariable with `operands` to the function-scope variables of the function
    /// being emitted. Outside a function it reports an internal compiler error first, and then
    /// appends all the same.
    void push_function_var(OperandList operands) {
        if (!current_function_open()) [[unlikely]] {
            KEST_ICE << "push_function_var() called without a function";
        }
        current_function_.PushVariable(std::move(operands));
    }

    /// Appends OpLabel `id` and makes it the block being filled.
    bool GenerateLabel(uint32_t id);

    /// Opens a scope of composites that sees the composites of the scope around it.
    void PushScope();
    /// Closes the innermost scope; the module scope is never closed.
    void PopScope();

    void RegisterVariable(const sem::Variable* var, uint32_t id);
    /// The id registered for `var`; 0 after an internal compiler error when there is none.
    uint32_t LookupVariableId(const sem::Variable* var);

    /// Closes the function being emitted.
    void ResetCurrentFunction() { current_function_ = Function(); }

    /// Whether the block being filled is still open: no terminator closed it yet.
    bool InsideBasicBlock() const;

    // Types (and the constants that follow the same cache-then-emit pattern).

    /// The id of `type`'s SPIR-V type, declared on first request; 0 after an internal compiler
    /// error. Types that SPIR-V does not tell apart share one id: an atomic and its integer, a
    /// depth texture and the f32 texture of its dimension, pointers of any access and references.
    uint32_t GenerateType(const core::type::Type* type);
    /// The OpTypeFunction id of `function`'s signature; 0 on failure.
    uint32_t GenerateFunctionType(const sem::Function* function);
    /// The id of an OpConstantNull of `type`; 0 on failure.
    uint32_t GenerateConstantNull(const core::type::Type* type);
    /// GenerateConstantNull for a use that a downstream compiler builds element by element (a
    /// variable's initializer, an operand in a function), counted against the module's budget of
    /// zero-value elements first; 0, with an error, past it.
    uint32_t GenerateZeroValueUse(const core::type::Type* type);
    bool GenerateArrayType(const core::type::Array* array, const Operand& result);
    bool GenerateMatrixType(const core::type::Matrix* matrix, const Operand& result);
    bool GeneratePointerType(const core::type::Pointer* pointer, const Operand& result);
    bool GenerateStructType(const core::type::Struct* str, const Operand& result);
    /// Declares the name, offset and layout of member `index`; the member type's id, or 0.
    uint32_t GenerateStructMember(uint32_t struct_id,
                                  uint32_t index,
                                  const core::type::StructMember* member);
    bool GenerateVectorType(const core::type::Vector* vector, const Operand& result);
    bool GenerateTextureType(const core::type::Texture* texture, const Operand& result);
    /// The SPIR-V image format of a texel format; may declare a capability.
    uint32_t ConvertTexelFormat(core::TexelFormat format);

    // Module-scope variables and the conversions they share with the rest.

    bool GenerateGlobalVariable(const ast::Variable* var);
    /// The id of the value that initialises a module-scope variable; 0 on failure.
    uint32_t GenerateInitializer(const ast::Variable* var, const ast::Expression* initializer);
    /// The storage class of an address space, kSpirvEnumMax for one without.
    uint32_t ConvertAddressSpace(core::AddressSpace address_space);
    /// The SPIR-V BuiltIn of a builtin value in a variable of `address_space`, kSpirvEnumMax for
    /// one without; may declare a capability.
    uint32_t ConvertBuiltin(core::BuiltinValue builtin, core::AddressSpace address_space);
    void GenerateInterpolationDecorations(uint32_t id,
                                          core::InterpolationType type,
                                          core::InterpolationSampling sampling);

    // Functions and entry points.

    bool GenerateFunction(const ast::Function* function);
    bool GenerateEntryPoint(const ast::Function* function, uint32_t id);
    bool GenerateExecutionModes(const ast::Function* function, uint32_t id);

    // Expressions, constants and loads.

    /// The id of the value of `expr` (or of the pointer it denotes); 0 on failure.
    uint32_t GenerateExpression(const sem::Expression* expr);
    /// As above, for the semantic expression of a syntax expression.
    uint32_t GenerateExpression(const ast::Expression* expr);
    uint32_t GenerateConstant(const core::constant::Value* value);
    /// GenerateConstant for a use of `value`, counted as SpendConstantUse counts one.
    uint32_t GenerateConstantUse(const core::constant::Value* value);
    /// Counts `elements` of a zero value of `type` against the module's budget; false, with an
    /// error, past it.
    bool SpendZeroValueElements(uint64_t elements, const core::type::Type* type);
    /// Counts a use of `value`, which a downstream compiler builds where it is used: the zero
    /// arrays and structures it holds, as GenerateZeroValueUse counts one, and the elements of
    /// its copy beside them against the constant copies' budget; false, with an error, past
    /// either.
    bool SpendConstantUse(const core::constant::Value* value);
    /// The constant array or structure that `expr` is, or names through `let`s; null for any
    /// other expression.
    const core::constant::Value* CountedConstantOf(const ast::Expression* expr);
    /// Counts the store of `value`, an array or a structure that is not a constant, which a
    /// downstream compiler stores element by element, against the module's budget
    /// (kMaxStoredValueElements); false, with an error, past it.
    bool SpendStoredValue(const ast::Expression* value);
    uint32_t GenerateScalarConstant(const ScalarConstant& constant);
    uint32_t GenerateCompositeConstant(const core::constant::Value* value,
                                       const core::type::Type* type,
                                       uint32_t count);
    /// A constant vector of `type` whose elements are all the scalar constant `scalar_id`.
    uint32_t GenerateSplatConstant(const core::type::Vector* type, uint32_t scalar_id);
    uint32_t GenerateLiteral(const ast::LiteralExpression* literal);
    /// Loads through `pointer_id`, of the store type of `type`.
    uint32_t GenerateLoad(const core::type::Reference* type, uint32_t pointer_id);
    /// Loads when `type` is a reference; otherwise `id` itself.
    uint32_t GenerateLoadIfNeeded(const core::type::Type* type, uint32_t id);
    /// The id of the module's "GLSL.std.450" import, made on first request.
    uint32_t GenerateGlslStd450Import();

    // Accessors and identifiers.

    /// The working record of one nest of accessors.
    struct AccessorState {
        /// What the nest has reached so far: a pointer while it addresses memory, else a value.
        uint32_t source_id = 0;
        /// Its type; a reference while the nest addresses memory.
        const core::type::Type* source_type = nullptr;
        /// The indices of the pending OpAccessChain.
        Vector<uint32_t, 8> access_chain_indices;
    };

    /// A whole nest of index and member accessors: one OpAccessChain while it addresses memory,
    /// extracts and shuffles once it works on a value.
    uint32_t GenerateAccessorExpression(const ast::AccessorExpression* expr);
    bool GenerateIndexAccessor(const ast::IndexAccessorExpression* accessor, AccessorState& state);
    bool GenerateMemberAccessor(const ast::MemberAccessorExpression* accessor,
                                AccessorState& state);
    uint32_t GenerateIdentifierExpression(const ast::IdentifierExpression* expr);

    // Initialisers and conversions.

    /// A value constructor or conversion; `var` is the variable it initialises, or null.
    uint32_t GenerateValueConstructorOrConversion(const sem::Call* call, const ast::Variable* var);
    /// `from` converted to `to`; `is_module_scope` makes it an error, since such conversions
    /// must have been folded.
    uint32_t GenerateConversion(const core::type::Type* to,
                                const ast::Expression* from,
                                bool is_module_scope);
    /// Whether `expr` is made only of literals and value constructors.
    bool IsConstantConstructor(const ast::Expression* expr) const;

    // Operators.

    uint32_t GenerateUnaryOpExpression(const ast::UnaryOpExpression* expr);
    uint32_t GenerateBitcastExpression(const ast::BitcastExpression* expr);
    uint32_t GenerateBinaryExpression(const ast::BinaryExpression* expr);
    /// `lhs op rhs` of values `lhs_id` and `rhs_id`, of result type `type`; the operand types
    /// may be references, which count as their store types.
    uint32_t GenerateBinaryOperation(core::BinaryOp op,
                                     uint32_t lhs_id,
                                     const core::type::Type* lhs_type,
                                     uint32_t rhs_id,
                                     const core::type::Type* rhs_type,
                                     const core::type::Type* type);
    uint32_t GenerateShortCircuitBinaryExpression(const ast::BinaryExpression* expr);
    /// A vector of `type` with every element `scalar_id`.
    uint32_t GenerateSplat(uint32_t scalar_id, const core::type::Type* type);
    uint32_t GenerateMatrixAddOrSub(uint32_t lhs_id,
                                    uint32_t rhs_id,
                                    const core::type::Matrix* type,
                                    uint32_t opcode);

    // Calls and builtins.

    uint32_t GenerateCallExpression(const ast::CallExpression* expr);
    uint32_t GenerateFunctionCall(const sem::Call* call, const sem::Function* function);
    uint32_t GenerateBuiltinCall(const sem::Call* call, const sem::BuiltinFn* builtin);
    bool GenerateTextureBuiltin(const sem::Call* call,
                                const sem::BuiltinFn* builtin,
                                Operand result_type,
                                Operand result_id);
    /// An OpSampledImage of a texture and a sampler; 0 when it cannot be appended.
    uint32_t GenerateSampledImage(const core::type::Type* texture_type,
                                  Operand texture_operand,
                                  Operand sampler_operand);
    bool GenerateAtomicBuiltin(const sem::Call* call,
                               const sem::BuiltinFn* builtin,
                               Operand result_type,
                               Operand result_id);
    bool GenerateBarrierBuiltin(const sem::BuiltinFn* builtin);

    // Statements.

    bool GenerateStatement(const ast::Statement* statement);
    bool GenerateBlockStatement(const ast::BlockStatement* block);
    bool GenerateStatementList(const ast::BlockStatement* block);
    bool GenerateAssignStatement(const ast::AssignmentStatement* assign);
    /// With hoisted_indices: the part of `assign`'s target that the builder evaluates first,
    /// or null.
    const ast::Expression* HoistedIndexOf(const ast::AssignmentStatement* assign);
    /// `target op= value` (`value` null for an increment or decrement, whose value is 1) as the
    /// chain expands it, `target = target op value`: the target is evaluated twice.
    bool GenerateCompoundAssignment(const ast::Expression* target,
                                    const ast::Expression* value,
                                    core::BinaryOp op);
    bool GenerateStore(uint32_t pointer_id, uint32_t value_id);
    bool GenerateVariableDeclStatement(const ast::VariableDeclStatement* decl);
    bool GenerateFunctionVariable(const ast::Variable* var);
    bool GenerateReturnStatement(const ast::ReturnStatement* ret);
    bool GenerateIfStatement(const ast::IfStatement* statement);
    bool GenerateConditional(const ast::Expression* condition,
                             const ast::BlockStatement* body,
                             const ast::Statement* else_statement);
    bool GenerateLoopStatement(const ast::LoopStatement* loop);
    /// Emits `for (init; cond; cont) { body }` as the sanitising chain used to lower it:
    /// `{ init; loop { if (!(cond)) { break; } body continuing { cont } } }`, with the same
    /// instructions and ids.
    bool GenerateForLoopStatement(const ast::ForLoopStatement* statement);
    /// The loop shared by `loop` and `for`: `exit_unless`, when given, is tested first in the
    /// body and leaves the loop when false; `continuing` holds the continuing block's statements.
    bool GenerateLoop(const ast::Expression* exit_unless,
                      const ast::BlockStatement* body,
                      VectorRef<const ast::Statement*> continuing);
    /// `if (!(condition)) { break; }` at the top of a loop's body.
    bool GenerateLoopExitUnless(const ast::Expression* condition);
    bool GenerateSwitchStatement(const ast::SwitchStatement* statement);
    bool GenerateBreakStatement(const ast::BreakStatement* statement);
    bool GenerateContinueStatement(const ast::ContinueStatement* statement);
    bool GenerateBreakIfStatement(const ast::BreakIfStatement* statement);

  private:
    /// The composites of one scope: an operand list (result type, a 0 in place of the result id,
    /// then the elements) to the id made for it.
    struct ScopeEntry {
        uint32_t id = 0;
        /// When the entry was made, to tell what a scope opened later has seen.
        uint64_t sequence = 0;
    };
    struct Scope {
        Hashmap<HashedOperandList, ScopeEntry, 4> composites;
        /// The sequence number at which the scope was opened.
        uint64_t opened = 0;
    };

    /// The id recorded for `key` in the scope at `depth` (0 the module scope), as that scope
    /// sees it: its own entries and those its enclosing scopes held when it was opened.
    uint32_t LookupComposite(size_t depth, const HashedOperandList& key) const;
    void RecordComposite(size_t depth, HashedOperandList key, uint32_t id);

    bool current_function_open() const { return current_function_.Declaration().Opcode() != 0; }

    /// With steps.entry_point_io: the input variables and the inner function's name of each
    /// entry point with parameters, named as CanonicalizeEntryPointIO names them.
    void PlanEntryPointIO();
    /// Emits the input variables of PlanEntryPointIO.
    bool GenerateEntryPointInputs();
    /// Emits the entry point that calls `function`, an entry point emitted as its inner
    /// function `inner_id`, with its inputs.
    bool GenerateEntryPointWrapper(const ast::Function* function, uint32_t inner_id);

    /// With steps.buffer_blocks: the structures that are blocks and the wrapper structure of each
    /// buffer whose store type is wrapped, made as AddBlockAttribute makes them, names included.
    void PlanBufferBlocks();
    /// Whether `str` is decorated as a Block.
    bool IsBlock(const core::type::Struct* str) const;
    /// The buffer variable `expr` names when its store type is wrapped, else null.
    const sem::Variable* WrappedBufferOf(const ast::Expression* expr) const;
    /// The pointer to the wrapped store of `var`, a variable WrappedBufferOf gives: the access
    /// chain to the wrapper's only member.
    uint32_t GenerateWrappedBufferPointer(const sem::Variable* var,
                                          const core::type::Type* reference);

    void GenerateExtension(wgsl::Extension extension);

    /// Whether a value of `type` with `id` can be passed to a function: any value that is not a
    /// pointer, and pointers that SPIR-V's logical addressing takes as arguments. Reports an
    /// internal compiler error for the others.
    bool IsPassablePointer(const core::type::Type* type, uint32_t id);

    /// The value of argument `i` of a call of `builtin`, loaded unless the builtin takes a pointer
    /// there; 0 on failure.
    uint32_t GenerateBuiltinArgument(const sem::Call* call,
                                     const sem::BuiltinFn* builtin,
                                     size_t i);
    /// The values of the arguments at `indices` of a call of `builtin`, generated in that order
    /// by GenerateBuiltinArgument; nullopt when one fails.
    template <size_t N>
    std::optional<std::array<uint32_t, N>> GenerateBuiltinArguments(const sem::Call* call,
                                                                    const sem::BuiltinFn* builtin,
                                                                    const size_t (&indices)[N]);

    // The builtins that GenerateBuiltinCall does not emit as one instruction of their arguments.
    // Each gives `result_id`, or 0 on failure.

    /// arrayLength() of a runtime-sized array at the end of a buffer's structure or in a wrapper.
    uint32_t GenerateArrayLength(const sem::Call* call,
                                 uint32_t result_type_id,
                                 uint32_t result_id);
    /// dot() of integer vectors of `vector`'s type: a product and sum per component.
    uint32_t GenerateIntegerDot(const sem::Call* call,
                                const sem::BuiltinFn* builtin,
                                const core::type::Vector* vector,
                                uint32_t result_id);
    /// dot4I8Packed() and dot4U8Packed().
    uint32_t GeneratePackedDot(const sem::Call* call,
                               const sem::BuiltinFn* builtin,
                               uint32_t result_type_id,
                               uint32_t result_id);
    /// mix(), its scalar factor splat to a vector's width.
    uint32_t GenerateMix(const sem::Call* call,
                         const sem::BuiltinFn* builtin,
                         uint32_t result_type_id,
                         uint32_t result_id);
    /// select(), its scalar condition splat to a vector's width.
    uint32_t GenerateSelect(const sem::Call* call,
                            const sem::BuiltinFn* builtin,
                            uint32_t result_type_id,
                            uint32_t result_id);
    uint32_t GenerateSubgroupBallot(uint32_t result_type_id, uint32_t result_id);
    uint32_t GenerateSubgroupBroadcast(const sem::Call* call,
                                       const sem::BuiltinFn* builtin,
                                       uint32_t result_type_id,
                                       uint32_t result_id);

    /// A texture builtin's instruction, chosen and filled by GenerateTextureBuiltin.
    class TextureBuiltin;

    ProgramBuilder builder_;
    writer::Module module_;
    Function current_function_;
    uint32_t current_label_id_ = 0;
    Hashmap<const sem::Variable*, uint32_t, 16> var_to_id_;
    Hashmap<uint32_t, const sem::Variable*, 16> id_to_var_;
    Hashmap<std::string, uint32_t, 2> import_name_to_id_;
    Hashmap<Symbol, uint32_t, 8> function_to_id_;
    Hashmap<sem::CallTargetSignature, uint32_t, 8> function_type_to_id_;
    Hashmap<const core::type::Type*, uint32_t, 16> type_to_id_;
    Hashmap<ScalarConstant, uint32_t, 16> scalar_constant_to_id_;
    Hashmap<const core::type::Type*, uint32_t, 8> null_constant_to_id_;
    Hashmap<uint64_t, uint32_t, 8> splat_constant_to_id_;
    /// The composite constants generated, by value: values are unique, and one that holds
    /// another several times (a structure whose members share a type) would otherwise be walked
    /// once per path to each element.
    Hashmap<const core::constant::Value*, uint32_t, 8> composite_constant_to_id_;
    Hashmap<const core::type::Type*, uint32_t, 4> sampled_image_type_to_id_;
    Vector<Scope, 8> scope_stack_;
    uint64_t scope_sequence_ = 0;
    Vector<uint32_t, 8> merge_stack_;
    Vector<uint32_t, 8> continue_stack_;
    bool zero_initialize_workgroup_memory_ = false;
    bool require_subgroup_uniform_control_flow_ = false;
    BuilderSteps steps_;
    /// The elements of the zero values, of the copies of other constants and of the values
    /// stored whole that a downstream compiler builds, against the module's budgets
    /// (kMaxZeroValueElements, kMaxConstantCopyElements, kMaxStoredValueElements), and how many
    /// each type and constant holds, held past the limit that the three budgets share.
    core::UnfoldingBudget zero_value_elements_;
    core::UnfoldingBudget constant_copy_elements_;
    core::UnfoldingBudget stored_value_elements_;
    core::ZeroValueElements zero_value_elements_of_;
    /// The `let`s that name a constant array or structure, by the constant: each use of one is a
    /// use of the constant.
    Hashmap<const sem::Variable*, const core::constant::Value*, 4> constant_lets_;
    /// An input variable that an entry point's wrapper passes to its inner function.
    struct EntryPointInput {
        Symbol name;
        const core::type::Type* type = nullptr;
        core::BuiltinValue builtin = core::BuiltinValue::kUndefined;
        uint32_t id = 0;
    };
    struct EntryPointIO {
        Symbol inner_name;
        Vector<EntryPointInput, 4> inputs;
    };
    Vector<const ast::Function*, 4> wrapped_entry_points_;
    Hashmap<const ast::Function*, EntryPointIO, 4> entry_point_io_;
    Hashset<const core::type::Struct*, 4> block_structs_;
    Hashmap<const sem::Variable*, const core::type::Struct*, 4> buffer_wrappers_;
    Vector<ContinuingTargets, 4> continuing_stack_;
    Vector<Backedge, 4> backedge_stack_;
    /// The index the current assignment evaluated first (hoisted_indices), and its id.
    const ast::Expression* hoisted_index_ = nullptr;
    uint32_t hoisted_index_id_ = 0;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_BUILDER_H_
