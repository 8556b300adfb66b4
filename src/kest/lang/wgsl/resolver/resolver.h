// Resolver: turns the syntax tree of a program builder into a typed, checked semantic model.
#ifndef SRC_KEST_LANG_WGSL_RESOLVER_RESOLVER_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_RESOLVER_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/binary_op.h"
#include "kest/lang/core/builtin_type.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/core/interpolation.h"
#include "kest/lang/core/intrinsic/table.h"
#include "kest/lang/core/texel_format.h"
#include "kest/lang/core/texture_dimension.h"
#include "kest/lang/core/unary_op.h"
#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/pipeline_stage.h"
#include "kest/lang/wgsl/builtin_fn.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/resolver/dependency_graph.h"
#include "kest/lang/wgsl/resolver/prefetch_function_nodes.h"
#include "kest/lang/wgsl/resolver/sem_helper.h"
#include "kest/lang/wgsl/resolver/validator.h"
#include "kest/lang/wgsl/resolver/variable_list.h"
#include "kest/lang/wgsl/sem/behavior.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/containers/bit_vector.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/unique_vector.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/result/result.h"

namespace kest::ast {
class AccessorExpression;
class Alias;
class AssignmentStatement;
class Attribute;
class BinaryExpression;
class BindingAttribute;
class BitcastExpression;
class BlockStatement;
class BreakIfStatement;
class BreakStatement;
class BuiltinAttribute;
class CallExpression;
class CallStatement;
class CaseStatement;
class CompoundAssignmentStatement;
class Const;
class ConstAssert;
class ContinueStatement;
class DiagnosticControl;
class DiagnosticDirective;
class DiscardStatement;
class Enable;
class Expression;
class ForLoopStatement;
class Function;
class GroupAttribute;
class Identifier;
class IdentifierExpression;
struct IdentifierView;
class IfStatement;
class IncrementDecrementStatement;
class IndexAccessorExpression;
class IndexAttribute;
class InterpolateAttribute;
class InternalAttribute;
class Let;
class LiteralExpression;
class LocationAttribute;
class LoopStatement;
class MemberAccessorExpression;
class Node;
class Override;
class Parameter;
class ReturnStatement;
class Statement;
class Struct;
class SwitchStatement;
class TemplatedIdentifier;
class TypeDecl;
class UnaryOpExpression;
class Var;
class Variable;
class VariableDeclStatement;
class WhileStatement;
class WorkgroupAttribute;
}  // namespace kest::ast

namespace kest::core::type {
class ArrayCount;
class Array;
class Atomic;
class Matrix;
class Pointer;
class Type;
class Vector;
}  // namespace kest::core::type

namespace kest::sem {
class BlockStatement;
class BuiltinFn;
class Call;
class CallTarget;
class CaseStatement;
class CompoundStatement;
class Expression;
class ForLoopStatement;
class GlobalVariable;
class IfStatement;
class LoopContinuingBlockStatement;
class LoopStatement;
class Parameter;
class Statement;
class Struct;
class ValueConstructor;
class ValueConversion;
class Variable;
class WhileStatement;
}  // namespace kest::sem

namespace kest::wgsl::resolver {

namespace resolver_detail {

/// Gives `variable` a value for the life of the object, then puts the old value back.
template <typename T>
class ScopedAssignment {
  public:
    ScopedAssignment(T& variable, T value) : variable_(variable), saved_(variable) {
        variable = std::move(value);
    }
    ~ScopedAssignment() { variable_ = std::move(saved_); }

    ScopedAssignment(const ScopedAssignment&) = delete;
    ScopedAssignment& operator=(const ScopedAssignment&) = delete;

  private:
    T& variable_;
    T saved_;
};

/// Pushes a scope onto `stack` for the life of the object.
template <typename STACK>
class ScopedPush {
  public:
    explicit ScopedPush(STACK& stack) : stack_(stack) { stack.Push(); }
    ~ScopedPush() { stack_.Pop(); }

    ScopedPush(const ScopedPush&) = delete;
    ScopedPush& operator=(const ScopedPush&) = delete;

  private:
    STACK& stack_;
};

/// Folds `value` into `hash` with one multiplication: the hash of the keys of the resolver's
/// lookup caches, which are looked up for nearly every expression.
constexpr uint64_t MixKey(uint64_t hash, uint64_t value) {
    hash = (hash ^ value) * 0x9e3779b97f4a7c15ull;
    return hash ^ (hash >> 32);
}

/// The bits of a pointer, to be folded into a key's hash.
inline uint64_t KeyBits(const void* pointer) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

/// `node` as a T when its class is exactly T (one comparison of class records), else null.
template <typename T, typename NODE>
const T* ExactlyAs(const NODE* node) {
    return &node->ClassRecord() == &ClassInfo::Of<T>() ? static_cast<const T*>(node) : nullptr;
}

/// A reference to a callable that takes nothing and answers whether it succeeded; the callable
/// must outlive the reference.
class BodyRef {
  public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, BodyRef>)
        BodyRef(F& body)  // NOLINT(runtime/explicit)
        : object_(&body),
          call_([](void* object) -> bool { return (*static_cast<F*>(object))(); }) {}

    bool operator()() const { return call_(object_); }

  private:
    void* object_;
    bool (*call_)(void* object);
};

}  // namespace resolver_detail

/// Resolves the module of `builder` and turns the builder into a program, valid when nothing
/// reported an error (also an error added before resolving). The builder is moved from.
Program Resolve(ProgramBuilder& builder);

/// One resolution of one program builder: made by Resolve, run once, destroyed. It walks the
/// module-scope declarations in dependency order and resolves each, with its statements and
/// expressions, into semantic nodes recorded in the builder; every rule is checked on the way by
/// the validator, and the first error stops the walk. Nothing is kept between runs.
class Resolver {
  public:
    explicit Resolver(ProgramBuilder* builder);
    ~Resolver();

    Resolver(const Resolver&) = delete;
    Resolver& operator=(const Resolver&) = delete;

    /// The whole run; call once. True when the program resolved without error.
    bool Resolve();

    /// Variables that one function touches, each with what came with its first addition. Most
    /// functions touch one or two; every function that stores or calls keeps four of these lists
    /// through the peak of a read.
    template <typename VALUE>
    using VariableUses = VariableList<VALUE, 0, 8>;

    /// A function's first read or write of a module-scope variable in its own body, and how many
    /// of the functions it takes accesses from it had called before.
    struct ModuleScopeAccess {
        const sem::ValueExpression* expression = nullptr;
        uint32_t callees_before = 0;
    };

    /// What one function reads and writes: the module-scope variables its own body reads and
    /// writes (a pointer argument to a callee that reads or writes through it counts as such an
    /// access), the functions whose accesses it takes on, and its own pointer parameters that it
    /// reads or writes directly or through its callees. What a callee reaches is looked up in
    /// the callee's records when a call passes a pointer to a module-scope variable, so that a
    /// chain of n functions over g variables keeps no n lists of g.
    struct AliasAnalysisInfo {
        VariableUses<ModuleScopeAccess> module_scope_writes;
        VariableUses<ModuleScopeAccess> module_scope_reads;
        VariableUses<bool> parameter_writes;
        VariableUses<bool> parameter_reads;
        /// The records of the callees whose accesses this function takes on, each once, in the
        /// order first called.
        UniqueVector<const AliasAnalysisInfo*, 0> callees;
        /// The record's place among the records, which are made in the order the functions are
        /// resolved: a callee's record comes before its callers'.
        uint32_t order = 0;
    };

  private:
    /// What kind of name the next expression must name, for the error that an unresolved
    /// identifier gives.
    struct IdentifierHint {
        const ast::Expression* expression = nullptr;
        const char* usage = "identifier";
        const char* const* suggestions = nullptr;
        size_t suggestion_count = 0;
    };

    /// A hint whose suggestions are the names of `names`.
    template <size_t N>
    static IdentifierHint Hint(const ast::Expression* expression,
                               const char* usage,
                               const char* const (&names)[N]) {
        return IdentifierHint{expression, usage, names, N};
    }

    /// The latest stage the expressions being resolved may have, and the words that name the
    /// place in the error; no words while there is no limit.
    struct StageLimit {
        core::EvaluationStage stage = core::EvaluationStage::kRuntime;
        const char* what = nullptr;
    };

    /// The identity of an array or structure constructor target.
    struct CompositeConstructorKey {
        const core::type::Type* type = nullptr;
        uint64_t argument_count = 0;
        core::EvaluationStage stage = core::EvaluationStage::kRuntime;
        uint64_t hash = 0;

        bool operator==(const CompositeConstructorKey& other) const {
            return hash == other.hash && type == other.type &&
                   argument_count == other.argument_count && stage == other.stage;
        }
        uint64_t HashCode() const { return hash; }
    };

    /// The identity of a matched overload: record, return type and parameters.
    struct OverloadKey {
        const core::intrinsic::OverloadRecord* record = nullptr;
        const core::type::Type* return_type = nullptr;
        Vector<core::intrinsic::OverloadParameter, 8> parameters;

        explicit OverloadKey(const core::intrinsic::Overload& overload);
        bool operator==(const OverloadKey& other) const;
        uint64_t HashCode() const;
    };

    /// One expression met by the walk of Expression, with its depth below the outermost root.
    struct WalkEntry {
        const ast::Expression* expr = nullptr;
        uint32_t depth = 0;
        /// Whether the expression is the left operand of a `&&` or `||`.
        bool short_circuits = false;
    };

    /// The identity of an operator lookup: the operator (a unary or binary operator value), the
    /// operand types without references (no second for a unary one) and the earliest stage.
    struct OperatorKey {
        uint32_t op = 0;
        // Beside the operator, where it fills the room a pointer's alignment leaves.
        core::EvaluationStage stage = core::EvaluationStage::kRuntime;
        const core::type::Type* lhs = nullptr;
        const core::type::Type* rhs = nullptr;

        bool operator==(const OperatorKey& other) const = default;
        uint64_t HashCode() const {
            using resolver_detail::KeyBits;
            using resolver_detail::MixKey;
            return MixKey(MixKey(MixKey(MixKey(0, op), KeyBits(lhs)), KeyBits(rhs)),
                          static_cast<uint64_t>(stage));
        }
    };

    /// The identity of a builtin call or value constructor or conversion lookup: the callee (a
    /// builtin function value, or kCtorConvCallee plus a constructor kind) with the earliest
    /// stage, the element type written after a constructor's name and the argument types. The
    /// types lie outside the key: a probe points at the caller's list, a kept key at its copy in
    /// the resolver's CallTypeLists, so that a slot of the cache holds no room for a long list.
    struct CallKey {
        static constexpr uint32_t kCtorConvCallee = 0x10000;
        /// The stage takes the low two bits of `callee_and_stage`.
        static constexpr uint32_t kStageBits = 2;

        uint32_t callee_and_stage = 0;
        uint32_t arg_count = 0;
        const core::type::Type* template_type = nullptr;
        const core::type::Type* const* args = nullptr;

        CallKey(uint32_t callee,
                const core::type::Type* template_type,
                core::EvaluationStage stage,
                VectorRef<const core::type::Type*> arg_types);
        bool operator==(const CallKey& other) const {
            return callee_and_stage == other.callee_and_stage && arg_count == other.arg_count &&
                   template_type == other.template_type &&
                   std::equal(args, args + arg_count, other.args);
        }
        uint64_t HashCode() const {
            using resolver_detail::KeyBits;
            using resolver_detail::MixKey;
            uint64_t value =
                MixKey(MixKey(MixKey(0, callee_and_stage), KeyBits(template_type)), arg_count);
            for (uint32_t i = 0; i < arg_count; i++) {
                value = MixKey(value, KeyBits(args[i]));
            }
            return value;
        }
    };

    /// The argument types of the kept call keys, copied into chunks that never move, so that a
    /// kept key can point at its own list.
    class CallTypeLists {
      public:
        /// A copy of `types` that stays where it is as long as the store; null for no types.
        const core::type::Type* const* Keep(VectorRef<const core::type::Type*> types);

      private:
        /// The types of the first chunk and of each after it: about what the selections of a
        /// small program took before the cache kept the lists apart. A longer list gets a chunk
        /// of its own length.
        static constexpr size_t kFirstChunkLength = 16;
        static constexpr size_t kChunkLength = 32;

        Vector<std::unique_ptr<const core::type::Type*[]>, 4> chunks_;
        /// The types used and the room of the last chunk.
        size_t used_ = 0;
        size_t capacity_ = 0;
    };

    /// The identity of a literal's value: its kind and the bits of the number written.
    struct LiteralKey {
        enum Kind : uint32_t { kBool, kAInt, kI32, kU32, kAFloat, kF32, kF16 };
        Kind kind = kBool;
        uint64_t bits = 0;

        bool operator==(const LiteralKey& other) const = default;
        uint64_t HashCode() const {
            return resolver_detail::MixKey(resolver_detail::MixKey(0, kind), bits);
        }
    };

    /// The identity of a conversion of a constant: the value and the type converted to.
    struct ConversionKey {
        const core::constant::Value* value = nullptr;
        const core::type::Type* type = nullptr;

        bool operator==(const ConversionKey& other) const = default;
        uint64_t HashCode() const {
            using resolver_detail::KeyBits;
            using resolver_detail::MixKey;
            return MixKey(MixKey(0, KeyBits(value)), KeyBits(type));
        }
    };

    /// What a successful call lookup selected, and the call target made for it; no target for a
    /// lookup that failed.
    struct CallSelection {
        /// The overload's evaluator, where the table keeps it: null when the call cannot be
        /// evaluated at compile time. The rest of the overload is in the target.
        const core::constant::Eval::Function* evaluator = nullptr;
        sem::CallTarget* target = nullptr;
    };

    /// The identity of a builtin call target.
    struct BuiltinKey {
        OverloadKey overload;
        wgsl::BuiltinFn fn;

        bool operator==(const BuiltinKey& other) const {
            return fn == other.fn && overload == other.overload;
        }
        uint64_t HashCode() const;
    };

    /// The overrides that a module-scope declaration or an array type refers to, in the order
    /// first referenced.
    using OverrideSet = UniqueVector<const sem::GlobalVariable*, 4>;

    /// The arguments of a call, rewritten in place as they are materialised and loaded.
    using ArgumentList = Vector<const sem::ValueExpression*, 8>;

    // --- The run, marking and module-scope declarations (resolver.cc) ----------------------------

    bool ResolveDeclarations();
    /// Records the first visit of `node`; false, with an internal error, for a null node, a node
    /// of another builder or a second visit.
    bool Mark(const ast::Node* node) {
        if (node != nullptr) [[likely]] {
            prefetcher_.Step(node);
            if (visited_.SetIfClear(node->node_id.value)) [[likely]] {
                return true;
            }
        }
        return MarkFailed(node);
    }
    /// The error of a Mark that fails.
    [[gnu::cold, gnu::noinline]] bool MarkFailed(const ast::Node* node);
    bool AssignOverrideIds();
    void LinkShadows();
    /// Frees what only resolving needed (identifier resolutions, shadowing records, alias records,
    /// the visit marks, the lookup caches) once every declaration is resolved.
    void ReleaseScratch();
    sem::GlobalVariable* GlobalVariable(const ast::Variable* declaration);

    /// Copies the severities of the innermost diagnostic scope onto `node`.
    template <typename NODE>
    void ApplySeverities(NODE* node) {
        for (auto entry : validator_.DiagnosticFilters().Top()) {
            node->SetDiagnosticSeverity(entry.key, entry.value);
        }
    }

    void AddError(std::string_view message, const Source& source) const;
    void AddWarning(std::string_view message, const Source& source) const;
    void AddNote(std::string_view message, const Source& source) const;
    /// Raises an internal compiler error and adds a diagnostic of that severity.
    void AddICE(std::string_view message, const Source& source) const;
    /// "@<name> is not valid for <use>" at the attribute.
    void ErrorInvalidAttribute(const ast::Attribute* attribute, std::string_view use);

    // --- Variables (resolver_variable.cc) --------------------------------------------------------

    sem::Variable* Variable(const ast::Variable* declaration, bool is_global);
    sem::Variable* Let(const ast::Let* declaration, bool is_global);
    sem::Variable* Const(const ast::Const* declaration, bool is_global);
    /// Checks the initializer of a `let` or `const` (`kind` names it for notes) and makes its
    /// semantic variable of type `type`. Null after an error.
    sem::Variable* ValueDeclaration(const ast::Variable* declaration,
                                    const char* kind,
                                    const core::type::Type* type,
                                    const sem::ValueExpression* initializer,
                                    bool is_global);
    sem::Variable* Override(const ast::Override* declaration);
    sem::Variable* Var(const ast::Var* declaration, bool is_global);
    sem::Parameter* Parameter(const ast::Parameter* declaration,
                              const ast::Function* function,
                              uint32_t index);
    sem::Statement* ConstAssert(const ast::ConstAssert* assertion);
    /// "while instantiating <what> <name>" at the declaration.
    void NoteInstantiating(const char* what, const ast::Variable* declaration);

    // --- Functions and attributes (resolver_function.cc) -----------------------------------------

    sem::Function* Function(const ast::Function* declaration);
    Result<uint32_t> LocationAttribute(const ast::LocationAttribute* attribute);
    Result<uint32_t> IndexAttribute(const ast::IndexAttribute* attribute);
    Result<uint32_t> BindingAttribute(const ast::BindingAttribute* attribute);
    Result<uint32_t> GroupAttribute(const ast::GroupAttribute* attribute);
    Result<sem::WorkgroupSize> WorkgroupAttribute(const ast::WorkgroupAttribute* attribute);
    Result<core::BuiltinValue> BuiltinAttribute(const ast::BuiltinAttribute* attribute);
    Result<std::pair<core::InterpolationType, core::InterpolationSampling>> InterpolateAttribute(
        const ast::InterpolateAttribute* attribute);
    bool InternalAttribute(const ast::InternalAttribute* attribute);
    bool DiagnosticControl(const ast::DiagnosticControl& control);
    bool DiagnosticDirective(const ast::DiagnosticDirective* directive);
    bool Enable(const ast::Enable* enable);
    void ErrorInvalidParameterAttribute(const ast::Attribute* attribute);
    /// The shared steps of @location, @index, @binding and @group.
    struct IntegerAttributeTexts;
    Result<uint32_t> IntegerAttribute(const ast::Attribute* attribute,
                                      const ast::Expression* expr,
                                      const IntegerAttributeTexts& texts);

    // --- Structures and type declarations (resolver_struct.cc) -----------------------------------

    const core::type::Type* TypeDecl(const ast::TypeDecl* declaration);
    sem::Struct* Structure(const ast::Struct* declaration);
    const core::type::Type* Alias(const ast::Alias* declaration);
    /// The constant value of a layout attribute's argument, materialised; null after an error.
    const sem::ValueExpression* LayoutAttributeValue(const ast::Expression* expr,
                                                     const char* description);

    // --- Statements (resolver_statement.cc) ------------------------------------------------------

    sem::Statement* Statement(const ast::Statement* statement);
    bool Statements(VectorRef<const ast::Statement*> statements);
    /// Resolves `statement` in a scope of its own: records `sem` for it, takes its attributes and
    /// makes it the current statement while `body` runs. Null after an error.
    template <typename SEM, typename F>
    SEM* StatementScope(const ast::Statement* statement, SEM* sem, F&& body) {
        return StatementScopeImpl(statement, sem, resolver_detail::BodyRef(body)) ? sem : nullptr;
    }
    /// Creates the semantic node of `statement` in the current compound statement and function.
    template <typename SEM, typename AST>
    SEM* CreateStatement(const AST* statement) {
        return builder_->create<SEM>(statement, current_compound_statement_, current_function_);
    }
    /// Counts a syntax-tree node recorded as `statement`, or as an expression of it, among the
    /// expressions and statements of the function whose body is being resolved
    /// (sem::Function::ExpressionsAndStatements): each node once, where it is first recorded.
    /// The nodes of a function's attributes, parameters and return type lie in no statement.
    void CountInFunction(const sem::Statement* statement) {
        body_expressions_and_statements_ += statement != nullptr;
    }
    bool StatementScopeImpl(const ast::Statement* statement,
                            sem::Statement* node,
                            resolver_detail::BodyRef body);
    sem::BlockStatement* BlockStatement(const ast::BlockStatement* statement,
                                        sem::BlockStatement* node);
    sem::Statement* ReturnStatement(const ast::ReturnStatement* statement);
    sem::Statement* DiscardStatement(const ast::DiscardStatement* statement);
    sem::Statement* VariableDeclStatement(const ast::VariableDeclStatement* statement);
    sem::Statement* AssignmentStatement(const ast::AssignmentStatement* statement);
    sem::Statement* CompoundAssignmentStatement(const ast::CompoundAssignmentStatement* statement);
    sem::Statement* IncrementDecrementStatement(const ast::IncrementDecrementStatement* statement);
    sem::Statement* CallStatement(const ast::CallStatement* statement);

    // --- Control flow (resolver_control_flow.cc) -------------------------------------------------

    sem::IfStatement* IfStatement(const ast::IfStatement* statement, sem::IfStatement* node);
    sem::Statement* SwitchStatement(const ast::SwitchStatement* statement);
    sem::CaseStatement* CaseStatement(const ast::CaseStatement* statement,
                                      sem::CaseStatement* node,
                                      const core::type::Type* type);
    sem::LoopStatement* LoopStatement(const ast::LoopStatement* statement,
                                      sem::LoopStatement* node);
    sem::ForLoopStatement* ForLoopStatement(const ast::ForLoopStatement* statement,
                                            sem::ForLoopStatement* node);
    sem::WhileStatement* WhileStatement(const ast::WhileStatement* statement,
                                        sem::WhileStatement* node);
    /// Resolves the body of a `for` or `while` loop and adds its behaviours to `behaviors`.
    bool LoopBody(const ast::BlockStatement* body, sem::Behaviors& behaviors);
    sem::Statement* BreakStatement(const ast::BreakStatement* statement);
    sem::Statement* BreakIfStatement(const ast::BreakIfStatement* statement);
    sem::Statement* ContinueStatement(const ast::ContinueStatement* statement);

    // --- Expressions (resolver_expression.cc) ----------------------------------------------------

    const sem::Expression* Expression(const ast::Expression* root);
    /// The pieces of Expression, apart so that its frame, which nests, stays small.
    [[gnu::noinline]] bool CollectExpressions(const ast::Expression* root);
    [[gnu::noinline]] const sem::Expression* ResolveExpression(const ast::Expression* expr);
    /// The last cases of ResolveExpression, the phony and the internal error of a class no case
    /// takes, whose arguments would add to its frame.
    [[gnu::noinline]] const sem::Expression* ResolveRareExpression(const ast::Expression* expr);
    [[gnu::noinline]] bool RecordExpression(const WalkEntry& entry,
                                            const sem::Expression* result,
                                            const ast::Expression* root);
    [[gnu::cold, gnu::noinline]] void ErrorExpressionDepth(const ast::Expression* expr);
    /// Adds `expr` and every expression below it to the expressions never evaluated: the operand
    /// that a short-circuiting `&&` or `||` skips. False when the walk failed.
    [[gnu::noinline]] bool MarkNotEvaluated(const ast::Expression* expr);
    const sem::TypeExpression* TypeExpression(const ast::Expression* expr);
    const sem::FunctionExpression* FunctionExpression(const ast::Expression* expr);
    const sem::BuiltinEnumExpression<core::BuiltinValue>* BuiltinValueExpression(
        const ast::Expression* expr);
    const sem::BuiltinEnumExpression<core::TexelFormat>* TexelFormatExpression(
        const ast::Expression* expr);
    const sem::BuiltinEnumExpression<core::InterpolationSampling>* InterpolationSamplingExpression(
        const ast::Expression* expr);
    const sem::BuiltinEnumExpression<core::InterpolationType>* InterpolationTypeExpression(
        const ast::Expression* expr);
    // The resolvers of the walk are kept out of it, so that the walks of template arguments,
    // which nest, each cost only the frames of the path they take.
    [[gnu::noinline]] const sem::ValueExpression* IndexAccessor(
        const ast::IndexAccessorExpression* expr);
    [[gnu::noinline]] const sem::ValueExpression* MemberAccessor(
        const ast::MemberAccessorExpression* expr);
    [[gnu::noinline]] const sem::ValueExpression* Binary(const ast::BinaryExpression* expr);
    [[gnu::noinline]] const sem::ValueExpression* UnaryOp(const ast::UnaryOpExpression* expr);
    [[gnu::noinline]] const sem::ValueExpression* Bitcast(const ast::BitcastExpression* expr);
    [[gnu::noinline]] const sem::ValueExpression* Literal(const ast::LiteralExpression* expr);
    /// Whether `expr` lies in an operand that a short-circuiting `&&` or `||` never evaluates.
    /// Most programs have no such operand, and the set is then not looked up at all.
    bool NotEvaluated(const ast::Expression* expr) const {
        return !no_const_eval_.IsEmpty() && no_const_eval_.Contains(expr);
    }
    /// The concrete type to which a value of `type` materialises, or null when it needs none.
    /// `source` is a node's: it is made a Source only for an array, which reports there.
    const core::type::Type* ConcreteType(const core::type::Type* type,
                                         const core::type::Type* target,
                                         const ast::NodeSource& source);
    static bool ShouldMaterializeArgument(const core::type::Type* parameter_type);
    /// What the resolver keeps of an operator's overload: the types and the evaluator, in less
    /// room than the lookup's result (no record, and of the parameters only their types): the
    /// cache of them is alive through the peak of a read.
    struct SelectedOperator {
        const core::type::Type* return_type = nullptr;
        /// The types of the operands as the overload takes them (the second null for a unary
        /// operator): all of the parameters that the resolver reads.
        const core::type::Type* parameter_types[2] = {nullptr, nullptr};
        /// Where the table keeps the evaluator; null when the overload cannot be evaluated at
        /// compile time.
        const core::constant::Eval::Function* evaluator = nullptr;

        SelectedOperator() = default;
        SelectedOperator(const core::intrinsic::Overload& overload,
                         const core::constant::Eval::Function* evaluator_slot);
    };
    /// The overload of an operator for its operand types, looked up once per distinct key; null
    /// after the table has reported that none fits. `source` is a node's: it is made a Source
    /// only for a lookup, which may report there.
    const SelectedOperator* OperatorOverload(core::BinaryOp op,
                                             const core::type::Type* lhs,
                                             const core::type::Type* rhs,
                                             core::EvaluationStage stage,
                                             const ast::NodeSource& source,
                                             bool is_compound);
    const SelectedOperator* OperatorOverload(core::UnaryOp op,
                                             const core::type::Type* operand,
                                             core::EvaluationStage stage,
                                             const ast::NodeSource& source);
    /// Replaces `value` by its conversion to `type`; false after the evaluator's error.
    bool Convert(const core::constant::Value*& value,
                 const core::type::Type* type,
                 const Source& source);
    /// Resolves `expr` with the kind-specific hint, and checks the kind with `as`.
    template <typename SEM>
    const SEM* KindExpression(const IdentifierHint& hint, const char* wanted);

    // --- Identifiers and calls (resolver_call.cc) ------------------------------------------------

    [[gnu::noinline]] const sem::Expression* Identifier(const ast::IdentifierExpression* expr);
    [[gnu::noinline]] const sem::Call* Call(const ast::CallExpression* expr);
    /// The use of a variable by `expr`, with the bookkeeping of referenced globals.
    [[gnu::noinline]] const sem::Expression* VariableUse(const ast::IdentifierExpression* expr,
                                                         const sem::Variable* variable);
    /// What `expr` is when its resolution (not null) names neither a declaration nor a builtin
    /// type: an enumerant, or an error. Apart from `Identifier`, whose frame is on the stack once
    /// per level of nested types.
    [[gnu::noinline]] const sem::Expression* EnumerantOrError(const ast::IdentifierExpression* expr,
                                                              const ResolvedIdentifier* resolved);
    /// The internal error of an identifier that the dependency graph did not resolve.
    [[gnu::cold, gnu::noinline]] void ErrorIdentifierNotResolved(
        const ast::IdentifierExpression* expr);
    /// The error of an identifier that names nothing.
    [[gnu::cold, gnu::noinline]] void ErrorUnresolvedIdentifier(
        const ast::IdentifierExpression* expr,
        const std::string& name);
    bool CheckNotTemplated(const char* use, const ast::IdentifierView* identifier);
    /// The expression naming the enumerant `value`; `use` names its kind in the error for
    /// template arguments it must not have.
    template <typename E>
    const sem::Expression* EnumerantExpression(const ast::IdentifierExpression* expr,
                                               const char* use,
                                               E value);
    [[gnu::cold, gnu::noinline]] void ErrorTemplated(const char* use,
                                                     const ast::IdentifierView* identifier);
    void ErrorMismatchedResolvedIdentifier(const Source& source,
                                           const ResolvedIdentifier& resolved,
                                           std::string_view wanted);
    void CollectTextureSamplerPairs(const sem::BuiltinFn* builtin,
                                    VectorRef<const sem::ValueExpression*> args) const;
    const sem::Call* BuiltinCall(const ast::CallExpression* expr,
                                 wgsl::BuiltinFn fn,
                                 ArgumentList& args);
    const sem::Call* FunctionCall(const ast::CallExpression* expr,
                                  sem::Function* target,
                                  ArgumentList& args,
                                  sem::Behaviors arg_behaviors);
    bool MaybeMaterializeAndLoadArguments(ArgumentList& args, const sem::CallTarget* target);
    /// The selection of the call lookup of `callee` with `template_type` at `stage` for the types
    /// of `args`: a kept one, or else the result of `lookup` (given the argument types) with the
    /// target `make_target` makes for it. No target after an error.
    template <typename LOOKUP, typename MAKE_TARGET>
    CallSelection SelectCall(uint32_t callee,
                             const core::type::Type* template_type,
                             core::EvaluationStage stage,
                             VectorRef<const sem::ValueExpression*> args,
                             LOOKUP&& lookup,
                             MAKE_TARGET&& make_target);
    /// Where the dialect table keeps the evaluator of `overload`: a pointer to it takes half the
    /// room of the evaluator itself in the lookup caches. Null for an overload without one.
    const core::constant::Eval::Function* EvaluatorSlot(
        const core::intrinsic::Overload& overload) const;
    Result<Vector<const core::constant::Value*, 8>> ConvertArguments(const ArgumentList& args,
                                                                     const sem::CallTarget* target);
    /// For a call of constant stage: folds it with `fold` (which returns the evaluator's result)
    /// into `value`, or leaves it not evaluated where its constant evaluation is switched off. A
    /// call that folds to no value becomes a runtime call. False after an error.
    template <typename FOLD>
    bool FoldCall(const ast::CallExpression* expr,
                  core::EvaluationStage& stage,
                  const core::constant::Value*& value,
                  FOLD&& fold);
    /// Evaluates a call of `target` with the overload's evaluation function `evaluator`; none
    /// is an internal compiler error.
    core::constant::Eval::Result EvaluateCall(const core::constant::Eval::Function* evaluator,
                                              const sem::CallTarget* target,
                                              const ArgumentList& args,
                                              const Source& source);
    /// A call of the value constructor or conversion of `type`.
    const sem::Call* ConstructOrConvert(const ast::CallExpression* expr,
                                        const core::type::Type* type,
                                        ArgumentList& args,
                                        core::EvaluationStage arg_stage,
                                        bool has_side_effects);
    /// A call of the value constructor or conversion of `kind`, looked up in the tables.
    const sem::Call* CtorOrConv(const ast::CallExpression* expr,
                                core::intrinsic::CtorConvKind kind,
                                const core::type::Type* element,
                                ArgumentList& args,
                                core::EvaluationStage arg_stage,
                                bool has_side_effects);
    /// A call of an array or structure constructor `target`.
    const sem::Call* CompositeConstruct(const ast::CallExpression* expr,
                                        const core::type::Type* type,
                                        const sem::CallTarget* target,
                                        ArgumentList& args,
                                        core::EvaluationStage arg_stage,
                                        bool has_side_effects);
    /// A call of `array(...)`, whose element type is inferred from the arguments.
    const sem::Call* InferredArrayConstructor(const ast::CallExpression* expr,
                                              ArgumentList& args,
                                              core::EvaluationStage arg_stage,
                                              bool has_side_effects);

    // --- Builtin types and arrays (resolver_type.cc) ---------------------------------------------

    const core::type::Type* BuiltinType(core::BuiltinType builtin,
                                        const ast::IdentifierView* identifier);
    /// `BuiltinType` for every name: apart, so that the frame of the whole dispatch is not on the
    /// stack once per level of nested arrays, which `BuiltinType` hands to `ArrayTemplate` first.
    [[gnu::noinline]] const core::type::Type* AnyBuiltinType(core::BuiltinType builtin,
                                                             const ast::IdentifierView* identifier);
    [[gnu::cold, gnu::noinline]] void
    ErrorTemplateArgumentCount(const ast::IdentifierView* identifier, size_t min, size_t max);
    const ast::TemplatedIdentifier* TemplateArgs(const ast::IdentifierView* identifier,
                                                 size_t min,
                                                 size_t max = 0);
    const core::type::Type* F16Type(const ast::IdentifierView* identifier);
    const core::type::Vector* VecTemplate(const ast::IdentifierView* identifier, uint32_t width);
    const core::type::Matrix* MatTemplate(const ast::IdentifierView* identifier,
                                          uint32_t columns,
                                          uint32_t rows);
    const core::type::Vector* VectorType(const ast::IdentifierView* identifier,
                                         const core::type::Type* element,
                                         uint32_t width);
    const core::type::Matrix* MatrixType(const ast::IdentifierView* identifier,
                                         const core::type::Type* element,
                                         uint32_t columns,
                                         uint32_t rows);
    const core::type::Type* AtomicType(const ast::IdentifierView* identifier);
    const core::type::Type* PointerType(const ast::IdentifierView* identifier);
    const core::type::Type* SampledTextureType(const ast::IdentifierView* identifier,
                                               core::type::TextureDimension dimension);
    const core::type::Type* MultisampledTextureType(const ast::IdentifierView* identifier,
                                                    core::type::TextureDimension dimension);
    /// The check of a texture type of class TEXTURE.
    template <typename TEXTURE>
    using TextureCheck = bool (Validator::*)(const TEXTURE*, const Source&) const;
    /// A texture of one sample-type template argument, checked by `check`.
    template <typename TEXTURE>
    const core::type::Type* TextureOfSampleType(const ast::IdentifierView* identifier,
                                                core::type::TextureDimension dimension,
                                                TextureCheck<TEXTURE> check);
    const core::type::Type* StorageTextureType(const ast::IdentifierView* identifier,
                                               core::type::TextureDimension dimension);
    const core::type::Type* PackedVec3Type(const ast::IdentifierView* identifier);
    const core::type::Type* ArrayTemplate(const ast::IdentifierView* identifier);
    /// Records what array type `array` contains: its atomic and the overrides of its template.
    [[gnu::noinline]] void RecordArray(const core::type::Array* array,
                                       const Source& element_source,
                                       const OverrideSet& overrides);
    [[gnu::noinline]] const core::type::ArrayCount* ArrayCount(const ast::Expression* count_expr);
    bool ArrayAttributes(VectorRef<const ast::Attribute*> attributes,
                         const core::type::Type* element,
                         uint32_t& explicit_stride);
    [[gnu::noinline]] const core::type::Array* ArrayType(const Source& array_source,
                                                         const Source& element_source,
                                                         const Source& count_source,
                                                         const core::type::Type* element,
                                                         const core::type::ArrayCount* count,
                                                         uint32_t explicit_stride);
    uint32_t NestDepth(const core::type::Type* type) const;

    // --- Values, loads, materialisation, address spaces (resolver_value.cc) ----------------------

    const core::type::Type* Type(const ast::Expression* expr);
    const sem::ValueExpression* ValueExpression(const ast::Expression* expr);
    const sem::BuiltinEnumExpression<core::Access>* AccessExpression(const ast::Expression* expr);
    const sem::BuiltinEnumExpression<core::AddressSpace>* AddressSpaceExpression(
        const ast::Expression* expr);
    const sem::ValueExpression* Materialize(const sem::ValueExpression* expr,
                                            const core::type::Type* target = nullptr);
    const sem::ValueExpression* Load(const sem::ValueExpression* expr);
    /// The steps of Materialize and Load past their quick answers for the values that stay as
    /// they are, kept apart so that those answers take no frame.
    [[gnu::noinline]] const sem::ValueExpression* MaterializeValue(const sem::ValueExpression* expr,
                                                                   const core::type::Type* target);
    [[gnu::noinline]] const sem::ValueExpression* LoadReference(const sem::ValueExpression* expr);
    bool ApplyAddressSpaceToType(core::AddressSpace address_space,
                                 const core::type::Type* type,
                                 const Source& usage);

    // --- Pointer-argument alias analysis (resolver_alias_analysis.cc) ----------------------------

    void RegisterStore(const sem::ValueExpression* expr);
    /// Notes that the current function reads or writes `global` at `expression`.
    void RecordModuleScopeAccess(AliasAnalysisInfo& info,
                                 const sem::Variable* global,
                                 const sem::ValueExpression* expression,
                                 bool write);
    /// The first expression that reads (or writes) `global` in the function of `info` or in one
    /// it calls, in the order the function's body and its callees' bodies access it; null for
    /// none.
    const sem::ValueExpression* FirstModuleScopeAccess(const AliasAnalysisInfo& info,
                                                       const sem::Variable* global,
                                                       bool write);
    /// The record of `current_function_`, made on first use.
    AliasAnalysisInfo& CurrentAliasInfo();
    bool AliasAnalysis(const sem::Call* call);

    // --- Members, in construction order ----------------------------------------------------------

    ProgramBuilder* const builder_;
    /// The builder's semantic table, types and constants, looked up once.
    sem::Info& sem_info_;
    core::type::Manager& types_;
    core::constant::Manager& constants_;
    diag::List& diagnostics_;
    core::constant::Eval evaluator_;
    core::intrinsic::Context overload_context_;
    DependencyGraph dependency_graph_;
    SemHelper sem_helper_;
    Validator validator_;
    Validator::EnabledExtensions enabled_extensions_;
    Vector<sem::Function*, 8> entry_points_;
    /// The functions resolved so far: the next one's place in the order.
    uint32_t functions_resolved_ = 0;
    Validator::AtomicSources atomic_sources_;
    /// One bit for each node id of the tree, set once Mark met the node.
    BitVector<0> visited_;
    /// Asks for the nodes of the function being resolved a little ahead of the walk: each Mark
    /// asks for a few more lines.
    FunctionNodePrefetcher prefetcher_;
    StageLimit stage_limit_;
    /// The record of each function that has one; the records are owned by `alias_info_storage_`,
    /// so that growing the table moves pointers only. Each record is a heap object of its own:
    /// a small program has a few, which an arena's first block would hold many times over.
    Hashmap<const sem::Function*, AliasAnalysisInfo*, 8> alias_infos_;
    Vector<std::unique_ptr<AliasAnalysisInfo>, 0> alias_info_storage_;
    /// The record of the function it was last looked up for.
    const sem::Function* alias_info_function_ = nullptr;
    AliasAnalysisInfo* alias_info_ = nullptr;
    /// For each module-scope variable read (index 0) or written (index 1), the order of the
    /// first record that accesses it itself: no record before it reaches an access.
    Hashmap<const sem::Variable*, uint32_t, 8> first_module_scope_access_[2];
    Validator::OverrideIds override_ids_;
    DenseInlineHashmap<CompositeConstructorKey, sem::ValueConstructor*, 8> array_constructors_;
    DenseInlineHashmap<CompositeConstructorKey, sem::ValueConstructor*, 8> struct_constructors_;
    sem::Function* current_function_ = nullptr;
    /// The expressions and statements of the function body being resolved (CountInFunction).
    uint32_t body_expressions_and_statements_ = 0;
    sem::Statement* current_statement_ = nullptr;
    /// The `continuing` block around a statement, remembered for the last statement asked about:
    /// the names of one statement are looked up in a row, and a statement keeps its parents.
    struct EnclosingContinuing {
        const sem::Statement* statement = nullptr;
        const sem::LoopContinuingBlockStatement* continuing = nullptr;
    };
    EnclosingContinuing enclosing_continuing_;
    /// The `continuing` block that `current_statement_`, not null, lies in, if any.
    const sem::LoopContinuingBlockStatement* CurrentContinuing();
    sem::CompoundStatement* current_compound_statement_ = nullptr;
    uint32_t statement_depth_ = 0;
    OverrideSet* override_collector_ = nullptr;
    Validator::CheckedLayouts checked_layouts_;
    Hashmap<const ast::Expression*, const ast::BinaryExpression*, 8> short_circuit_parents_;
    Hashset<const ast::Expression*, 8> no_const_eval_;
    IdentifierHint ident_hint_;
    // The lookup caches fill their inline slots to seven in eight: a small program's caches stop
    // a few entries past three quarters of them, where a heap table of twice their size would
    // hold the same entries.
    DenseInlineHashmap<const core::type::Type*, uint32_t, 8> nesting_depths_;
    /// The values of the literals met so far; a module repeats few numbers many times.
    DenseInlineHashmap<LiteralKey, const core::constant::Value*, 16> literal_values_;
    /// The constants that materialisation converted without error, by value and target type.
    DenseInlineHashmap<ConversionKey, const core::constant::Value*, 16> converted_values_;
    DenseInlineHashmap<BuiltinKey, sem::BuiltinFn*, 64> builtin_targets_;
    /// The builtin call and constructor lookups that succeeded so far, with their targets; most
    /// calls of a module repeat one of a few argument lists.
    DenseInlineHashmap<CallKey, CallSelection, 16> call_selections_;
    /// The argument types of the keys of `call_selections_`.
    CallTypeLists call_type_lists_;
    DenseInlineHashmap<OverloadKey, sem::ValueConversion*, 16> conversion_targets_;
    DenseInlineHashmap<OverloadKey, sem::ValueConstructor*, 16> constructor_targets_;
    /// The operator overloads looked up so far; the pointers handed out stay good until the next
    /// lookup adds one.
    DenseInlineHashmap<OperatorKey, SelectedOperator, 16> operator_overloads_;
    /// The operands the walk has still to visit, and the expressions it has visited. The walks of
    /// template arguments and bitcast types, which run while the walk of the expression holding
    /// them resolves, continue these from their end and leave them as they found them, so that
    /// nested walks cost little stack and no allocation.
    Vector<WalkEntry, 32> walk_pending_;
    Vector<WalkEntry, 64> walk_visited_;
    /// The depth given to the root of the next walk: that of the template arguments of the
    /// expression being resolved, so that nested walks continue the depth count of the
    /// expression that holds them.
    uint32_t expression_depth_ = 0;
};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_RESOLVER_H_
