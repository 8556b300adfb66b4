// The resolver's checker of the WGSL rules: every check takes resolved nodes and reports.
#ifndef SRC_KEST_LANG_WGSL_RESOLVER_VALIDATOR_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_VALIDATOR_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/binding_point.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/core/parameter_usage.h"
#include "kest/lang/wgsl/ast/disable_validation_attribute.h"
#include "kest/lang/wgsl/ast/pipeline_stage.h"
#include "kest/lang/wgsl/diagnostic_rule.h"
#include "kest/lang/wgsl/diagnostic_severity.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/scope_stack.h"
#include "kest/utils/containers/unique_vector.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/source.h"

namespace kest {
class ProgramBuilder;
class SymbolTable;
namespace diag {
class List;
}  // namespace diag
}  // namespace kest
namespace kest::ast {
class Alias;
class Attribute;
class BitcastExpression;
class BuiltinAttribute;
class CallExpression;
class DiagnosticControl;
class IncrementDecrementStatement;
class IndexAttribute;
class InterpolateAttribute;
class LocationAttribute;
class ReturnStatement;
class Statement;
class StrideAttribute;
class SwitchStatement;
class TemplatedIdentifier;
class Variable;
}  // namespace kest::ast
namespace kest::core::type {
class Array;
class Atomic;
class MultisampledTexture;
class Pointer;
class SampledTexture;
class StorageTexture;
class Struct;
class Type;
}  // namespace kest::core::type
namespace kest::sem {
class BreakIfStatement;
class Call;
class ForLoopStatement;
class Function;
class GlobalVariable;
class IfStatement;
class LoopStatement;
class Parameter;
class Statement;
class Struct;
class ValueExpression;
class Variable;
class WhileStatement;
}  // namespace kest::sem

namespace kest::wgsl::resolver {

class SemHelper;

/// A store type in an address space: the key of the memory-layout checks.
using TypeAndAddressSpace = std::pair<const core::type::Type*, core::AddressSpace>;

/// Checks the WGSL rules on the semantic nodes the resolver has just made. Every check returns
/// true when the rule holds and false after it has reported an error (with its notes) to the
/// builder's diagnostics. The validator reads three of the resolver's tables by reference and
/// writes only the memo of checked layouts; its own state is the stack of diagnostic-rule
/// severities, which the resolver pushes, pops and fills, and the answers of the recursive type
/// predicates for each structure.
class Validator {
  public:
    /// The extensions named by the module's `enable` directives, in order, each once.
    using EnabledExtensions = UniqueVector<wgsl::Extension, 4>;
    /// Each array or structure type that holds an atomic, with the source of that atomic.
    using AtomicSources = Hashmap<const core::type::Type*, Source, 8>;
    /// Each (store type, address space) pair whose layout was checked, with the outcome, for the
    /// address spaces that have layout rules: a pair that failed once keeps failing, without a
    /// second report.
    using CheckedLayouts = DenseInlineHashmap<TypeAndAddressSpace, bool, 8>;
    /// The overrides declared with `@id`, by id.
    using OverrideIds = Hashmap<uint16_t, const sem::Variable*, 8>;
    /// The severity of each diagnostic rule, scope by scope; the outermost scope holds the
    /// defaults.
    using DiagnosticFilterStack = ScopeStack<wgsl::DiagnosticRule, wgsl::DiagnosticSeverity>;

    /// Keeps references to the builder's symbols and diagnostics, to `sem` and to the three
    /// tables, which must outlive the validator.
    Validator(ProgramBuilder* builder,
              SemHelper& sem,
              const EnabledExtensions& enabled_extensions,
              const AtomicSources& atomic_sources,
              CheckedLayouts& checked_layouts);
    ~Validator();

    Validator(const Validator&) = delete;
    Validator& operator=(const Validator&) = delete;

    // --- Diagnostics -----------------------------------------------------------------------------

    void AddError(std::string_view message, const Source& source) const;
    void AddWarning(std::string_view message, const Source& source) const;
    void AddNote(std::string_view message, const Source& source) const;

    /// Reports `message` under `rule` at the severity in force; nothing when it is off. False
    /// only when that severity is error.
    bool AddDiagnostic(wgsl::DiagnosticRule rule,
                       std::string_view message,
                       const Source& source) const;

    /// The severity scopes, for the resolver to push, pop and fill.
    DiagnosticFilterStack& DiagnosticFilters() { return diagnostic_filters_; }
    const DiagnosticFilterStack& DiagnosticFilters() const { return diagnostic_filters_; }

    // --- Predicates (no diagnostics) -------------------------------------------------------------

    /// Scalars, vectors, matrices, atomics, arrays and structures.
    bool IsPlain(const core::type::Type* type) const;
    /// Plain types, textures and samplers.
    bool IsStorable(const core::type::Type* type) const;
    /// Types that may live in host-visible memory: no bool, no abstract numbers, no handles.
    bool IsHostShareable(const core::type::Type* type) const;
    /// Types without a runtime-sized array anywhere in them.
    bool IsFixedFootprint(const core::type::Type* type) const;

    /// True unless `attributes` holds a disable-validation attribute of `kind`.
    bool IsValidationEnabled(VectorRef<const ast::Attribute*> attributes,
                             ast::ValidationKind kind) const;
    /// True when `attributes` holds a disable-validation attribute of `kind`.
    bool IsValidationDisabled(VectorRef<const ast::Attribute*> attributes,
                              ast::ValidationKind kind) const;

    /// The continuing block (or for-loop continuing statement) around `statement`, or null.
    /// With `stop_at_loop`, a loop, or a for-loop or while body, met first ends the walk.
    const ast::Statement* ClosestContinuing(bool stop_at_loop,
                                            const sem::Statement* statement) const;

    // --- Types -----------------------------------------------------------------------------------

    bool Atomic(const ast::TemplatedIdentifier* identifier, const core::type::Atomic* atomic) const;
    bool Pointer(const ast::TemplatedIdentifier* identifier,
                 const core::type::Pointer* pointer) const;
    bool StorageTexture(const core::type::StorageTexture* texture, const Source& source) const;
    bool SampledTexture(const core::type::SampledTexture* texture, const Source& source) const;
    bool MultisampledTexture(const core::type::MultisampledTexture* texture,
                             const Source& source) const;
    /// `from` must convert implicitly to `to`.
    bool Materialize(const core::type::Type* to,
                     const core::type::Type* from,
                     const ast::NodeSource& source) const;
    /// The initializer must have exactly the store type.
    bool VariableInitializer(const ast::Variable* declaration,
                             const core::type::Type* store_type,
                             const sem::ValueExpression* initializer) const;

    bool VectorElementType(const core::type::Type* element, const Source& source) const;
    bool MatrixElementType(const core::type::Type* element, const Source& source) const;
    /// `element_source` is the source of the element type expression.
    bool ArrayElementType(const core::type::Array* array, const Source& element_source) const;
    bool ArrayStrideAttribute(const ast::StrideAttribute* attribute,
                              uint32_t element_size,
                              uint32_t element_align) const;
    /// Accepts every alias.
    bool Alias(const ast::Alias* alias) const;

    /// The checks of a resolved structure; `stage` is that of the function being resolved, or
    /// none at module scope.
    bool Structure(const sem::Struct* structure, ast::PipelineStage stage) const;
    bool LocationAttribute(const ast::LocationAttribute* attribute,
                           const core::type::Type* type,
                           ast::PipelineStage stage,
                           const Source& source,
                           bool is_input) const;
    bool IndexAttribute(const ast::IndexAttribute* attribute, ast::PipelineStage stage) const;

    // --- Value constructors ----------------------------------------------------------------------

    bool StructureConstructor(const ast::CallExpression* call,
                              const core::type::Struct* structure) const;
    bool ArrayConstructor(const ast::CallExpression* call, const core::type::Array* array) const;

    // --- Address spaces and memory layout --------------------------------------------------------

    /// The rules of `address_space` for `store_type`, its layout first. `attributes` are the
    /// declaration's (empty for a pointer type).
    bool TypeInAddressSpace(const core::type::Type* store_type,
                            core::Access access,
                            core::AddressSpace address_space,
                            VectorRef<const ast::Attribute*> attributes,
                            const Source& source) const;
    /// The uniform, storage and push-constant layout rules, checked once per pair.
    bool AddressSpaceLayout(const core::type::Type* store_type,
                            core::AddressSpace address_space,
                            const Source& source) const;
    /// An array or structure holding an atomic is allowed only in workgroup, or in storage with
    /// read_write access.
    bool AtomicCompositeAddressSpace(const core::type::Type* store_type,
                                     core::AddressSpace address_space,
                                     core::Access access,
                                     const Source& source) const;

    // --- Declarations ----------------------------------------------------------------------------

    /// A function-scope `var`, `let` or `const`.
    bool Variable(const sem::Variable* variable) const;
    /// A module-scope `var`, `override` or `const`.
    bool GlobalVariable(const sem::GlobalVariable* global, const OverrideIds& override_ids) const;
    /// Notes a module-scope `var` with a binding point once it is resolved: while no two of
    /// those resolved share a binding point, no entry point reaches two that collide.
    void AddBoundVariable(const sem::GlobalVariable* global);
    bool Var(const sem::Variable* variable) const;
    bool Let(const sem::Variable* variable) const;
    bool Override(const sem::GlobalVariable* variable, const OverrideIds& override_ids) const;
    bool Parameter(const sem::Parameter* parameter) const;
    /// After removing a reference, an array whose count is an override expression.
    bool IsArrayWithOverrideCount(const core::type::Type* type) const;
    void ArrayWithOverrideCountError(const Source& source) const;

    // --- Functions and entry points --------------------------------------------------------------

    /// A function whose body is resolved; `stage` is none for a function that is no entry point.
    bool Function(const sem::Function* function, ast::PipelineStage stage) const;
    bool EntryPoint(const sem::Function* function, ast::PipelineStage stage) const;
    bool BuiltinAttribute(const ast::BuiltinAttribute* attribute,
                          const core::type::Type* store_type,
                          ast::PipelineStage stage,
                          bool is_input) const;
    bool InterpolateAttribute(const ast::InterpolateAttribute* attribute,
                              const core::type::Type* store_type) const;

    // --- Expressions and statements --------------------------------------------------------------

    /// `expression` may be evaluated no later than `latest`; `constraint` names what asks so.
    bool EvaluationStage(const sem::ValueExpression* expression,
                         core::EvaluationStage latest,
                         std::string_view constraint) const;
    /// Reports the first unreachable statement of the list under `brisalin.unreachable_code`.
    bool Statements(VectorRef<const ast::Statement*> statements) const;
    bool Bitcast(const ast::BitcastExpression* cast, const core::type::Type* to) const;
    bool BreakStatement(const sem::Statement* statement, const sem::Statement* current) const;
    bool ContinueStatement(const sem::Statement* statement, const sem::Statement* current) const;
    bool BreakIfStatement(const sem::BreakIfStatement* statement,
                          const sem::Statement* current) const;
    bool LoopStatement(const sem::LoopStatement* statement) const;
    bool ForLoopStatement(const sem::ForLoopStatement* statement) const;
    bool WhileStatement(const sem::WhileStatement* statement) const;
    bool IfStatement(const sem::IfStatement* statement) const;
    /// `value_type` is the returned value's type, void for a bare `return`.
    bool Return(const ast::ReturnStatement* statement,
                const core::type::Type* function_return_type,
                const core::type::Type* value_type,
                const sem::Statement* current) const;
    bool SwitchStatement(const ast::SwitchStatement* statement) const;
    /// An assignment or compound assignment; `rhs_type` is the stored value's type.
    bool Assignment(const ast::Statement* statement, const core::type::Type* rhs_type) const;
    bool IncrementDecrementStatement(const ast::IncrementDecrementStatement* statement) const;

    // --- Calls -----------------------------------------------------------------------------------

    /// A call statement may not drop the result of a must-use target. `current` is null at
    /// module scope.
    bool MustUse(const sem::Call* call, const sem::Statement* current) const;
    /// A builtin without a result may only be called as a statement.
    bool BuiltinCall(const sem::Call* call) const;
    /// The constant offset and component arguments of the texture builtins.
    bool TextureBuiltinFn(const sem::Call* call) const;
    bool RequiredExtensionForBuiltinFn(const sem::Call* call) const;
    bool WorkgroupUniformLoad(const sem::Call* call) const;
    bool SubgroupBroadcast(const sem::Call* call) const;
    /// The `f16` type, a literal or a conversion of it needs the extension.
    bool CheckF16Enabled(const Source& source) const;
    /// A call of a user function; `current` is null at module scope.
    bool FunctionCall(const sem::Call* call, const sem::Statement* current) const;

    // --- Attribute lists and diagnostic controls -------------------------------------------------

    /// An attribute written twice, then the list's diagnostic controls.
    bool NoDuplicateAttributes(VectorRef<const ast::Attribute*> attributes) const;
    /// Two controls that give one rule different severities; `use` is "attribute" or
    /// "directive".
    bool DiagnosticControls(VectorRef<const ast::DiagnosticControl*> controls,
                            std::string_view use) const;

    // --- Whole-module checks of the entry points -------------------------------------------------

    /// Address spaces, builtins and `discard` against the stage of each entry point that
    /// reaches them, each entry point's functions in the order of
    /// sem::Function::TransitivelyCalledFunctions.
    bool PipelineStageUses(VectorRef<sem::Function*> entry_points) const;
    /// At most one `push_constant` and one `pixel_local` variable per entry point.
    bool UniqueModuleScopeVariables(VectorRef<sem::Function*> entry_points) const;
    bool UniqueModuleScopeVariablesOfSpace(const sem::Function* entry_point,
                                           core::AddressSpace address_space) const;
    /// Calls `callback` with `to`, then with each function on the call path from `from` to `to`
    /// back towards `from`, `from` left out. At each step the path takes the first function
    /// called that reaches `to`, in the order of first calls.
    void TraverseCallChain(const sem::Function* from,
                           const sem::Function* to,
                           const std::function<void(const sem::Function*)>& callback) const;

  private:
    /// A structure of entry-point IO, with the stage and the direction (input) of its use: twice
    /// the stage, plus one for an input.
    using IOUse = std::pair<const sem::Struct*, uint32_t>;
    /// Builtins and (location, index) pairs of entry-point IO, each of which a side (inputs or
    /// output) may consume once.
    struct IOConsumption {
        Hashset<core::BuiltinValue, 4> builtins;
        Hashset<std::pair<uint32_t, uint32_t>, 8> locations;

        uint64_t Size() const { return builtins.Count() + locations.Count(); }
    };
    static IOUse UseOf(const sem::Struct* structure, ast::PipelineStage stage, bool is_input) {
        return {structure, static_cast<uint32_t>(stage) * 2u + (is_input ? 1u : 0u)};
    }
    /// What one entry-point check has consumed on the side it is checking: the parameters and
    /// members it walked, and whole the structures whose members passed for this use before.
    struct EntryPointInterface {
        const sem::Function* function = nullptr;
        ast::PipelineStage stage = ast::PipelineStage::kNone;
        IOConsumption walked;
        Vector<const IOConsumption*, 4> structures;
        /// While a structure's members are walked, what they consume, to keep for its next uses.
        IOConsumption* recording = nullptr;
        /// The inputs' structures that can be taken whole, in order, and whether they were found
        /// disjoint before, while the ones taken are the first of them.
        Vector<const IOConsumption*, 4> expected;
        bool expected_disjoint = false;

        bool HasBuiltin(core::BuiltinValue builtin) const;
        void AddBuiltin(core::BuiltinValue builtin);
        /// False when the pair is consumed already.
        bool AddLocation(std::pair<uint32_t, uint32_t> location);
        void Clear();
    };
    /// What `type` consumes, where it is a structure whose members passed for this use before
    /// and large enough to take whole; null otherwise.
    const IOConsumption* TakenWhole(const core::type::Type* type,
                                    ast::PipelineStage stage,
                                    bool is_input) const;
    /// Whether `interface` takes `structure`, one of TakenWhole's, whole: not where it consumes
    /// something that `interface` has consumed.
    bool TakeCheckedStructure(EntryPointInterface& interface, const IOConsumption* structure) const;

    bool EntryPointIO(EntryPointInterface& interface,
                      VectorRef<const ast::Attribute*> attributes,
                      const core::type::Type* type,
                      const Source& source,
                      bool is_input,
                      std::optional<uint32_t> location,
                      std::optional<uint32_t> index) const;
    bool EntryPointIOAttributes(EntryPointInterface& interface,
                                VectorRef<const ast::Attribute*> attributes,
                                const core::type::Type* type,
                                const Source& source,
                                bool is_input,
                                bool is_struct_member,
                                std::optional<uint32_t> location,
                                std::optional<uint32_t> index) const;

    /// Two module-scope variables with one binding point, `variable` met after `first`.
    struct BindingCollision {
        const ast::Variable* variable = nullptr;
        const ast::Variable* first = nullptr;
        BindingPoint binding_point;
    };
    /// The first collision among the transitive globals of `function`, in their order, that the
    /// first variable does not allow; none when no two variables collide.
    BindingCollision FirstBindingCollision(const sem::Function* function) const;
    /// The module-scope `var`s with a binding point that a function and its callees name: the
    /// variables themselves while they are few, and whether two of them share a binding point.
    struct BoundVariables {
        static constexpr size_t kFew = 16;
        /// More than kFew: the variables are not kept.
        bool many = false;
        bool may_collide = false;
        Vector<const sem::GlobalVariable*, 4> variables;
    };
    BoundVariables BoundVariablesOf(const sem::Function* function) const;

    /// The checks of `function` for an entry point of `stage`, by `PipelineStageUses`.
    bool PipelineStageUsesOf(const sem::Function* entry_point, const sem::Function* function) const;
    /// The notes that lead from `function` back to `entry_point`.
    void AddCallChainNotes(const sem::Function* function, const sem::Function* entry_point) const;

    bool CheckOneTextureArgument(const sem::Call* call,
                                 core::ParameterUsage usage,
                                 int64_t min,
                                 int64_t max) const;

    /// Atomics live only in workgroup memory, or in storage with read_write access.
    bool AtomicAddressSpace(core::AddressSpace address_space,
                            core::Access access,
                            const Source& source) const;

    /// `condition`, when there is one, must be a bool; `what` names the statement.
    bool BoolCondition(const sem::ValueExpression* condition, std::string_view what) const;

    /// The layout rules of AddressSpaceLayout, for a pair not checked before.
    bool CheckLayout(const core::type::Type* store_type,
                     core::AddressSpace address_space,
                     const Source& source) const;

    bool IsEnabled(wgsl::Extension extension) const {
        return enabled_extensions_.Contains(extension);
    }

    SymbolTable& symbols_;
    diag::List& diagnostics_;
    SemHelper& sem_;
    DiagnosticFilterStack diagnostic_filters_;
    const EnabledExtensions& enabled_extensions_;
    const AtomicSources& atomic_sources_;
    CheckedLayouts& checked_layouts_;
    // Structures may share member types, so a walk that does not remember its answers visits a
    // member type once per path to it: 2^K times for K levels of two members each. Types are
    // unique, so each structure's answer is computed once. The footprint of arrays is kept too:
    // it is asked at each level of a nest of arrays, which would walk the levels below again.
    mutable Hashmap<const core::type::Struct*, bool, 8> host_shareable_structs_;
    mutable Hashmap<const core::type::Type*, bool, 8> fixed_footprint_;
    /// BoundVariablesOf's answers: entry points that share callees ask about them again.
    mutable Hashmap<const sem::Function*, BoundVariables, 8> bound_variables_;
    /// The first bound variable resolved at each binding point, and whether a second one was.
    Hashmap<BindingPoint, const sem::GlobalVariable*, 8> bound_variables_by_point_;
    bool binding_point_shared_ = false;
    /// FirstBindingCollision of each function whose globals entry points share.
    mutable Hashmap<const sem::Function*, BindingCollision, 8> shared_binding_collisions_;
    // Many entry points can take one structure: walking its members for each of them would cost
    // entry points x members. Their checks depend only on the stage and the direction, and once
    // they pass, the structure always consumes the same builtins and locations.
    /// The uses (structure, stage and direction) whose members passed the entry-point IO checks.
    mutable Hashset<IOUse, 8> checked_io_uses_;
    /// What each structure of a passed use consumes, kept in `io_consumption_store_`.
    mutable Hashmap<const sem::Struct*, const IOConsumption*, 8> io_consumptions_;
    mutable std::deque<IOConsumption> io_consumption_store_;
    /// Whether two structures' consumptions are disjoint, for each pair met in one entry point.
    mutable Hashmap<std::pair<const IOConsumption*, const IOConsumption*>, bool, 8>
        disjoint_io_consumptions_;
    /// The lists of consumptions (their addresses' bytes) that an entry point's inputs took whole,
    /// disjoint: the same list in another entry point is not compared pair by pair again.
    mutable Hashset<std::string, 4> disjoint_io_sets_;
};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_VALIDATOR_H_
