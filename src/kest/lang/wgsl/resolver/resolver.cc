// The resolver's entry, its run over the module-scope declarations and its shared services.
#include "kest/lang/wgsl/resolver/resolver.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "kest/lang/core/type/array.h"
#include "kest/lang/wgsl/ast/attribute.h"
#include "kest/lang/wgsl/ast/const_assert.h"
#include "kest/lang/wgsl/ast/diagnostic_directive.h"
#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/id_attribute.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/override.h"
#include "kest/lang/wgsl/ast/type_decl.h"
#include "kest/lang/wgsl/ast/var.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/intrinsic/table.h"
#include "kest/lang/wgsl/resolver/uniformity.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/local_variable.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::wgsl::resolver {

Program Resolve(ProgramBuilder& builder) {
    // The resolver's tables take about 50 KiB: on the heap, they leave the stack to its recursion
    // over nested types and expressions, which callers run on small stacks too.
    auto resolver = std::make_unique<Resolver>(&builder);
    // Whether resolution succeeded is in the builder's diagnostics.
    resolver->Resolve();
    return Program(std::move(builder));
}

Resolver::Resolver(ProgramBuilder* builder)
    : builder_(builder),
      sem_info_(builder->Sem()),
      types_(builder->Types()),
      constants_(builder->Constants()),
      diagnostics_(builder->Diagnostics()),
      evaluator_(builder->Constants(), builder->Diagnostics(), /* runtime_semantics */ false),
      overload_context_{intrinsic::WgslTable, builder->Types(), builder->Symbols(),
                        builder->Diagnostics()},
      sem_helper_(builder),
      validator_(builder, sem_helper_, enabled_extensions_, atomic_sources_, checked_layouts_) {}

Resolver::~Resolver() = default;

bool Resolver::Resolve() {
    if (diagnostics_.ContainsErrors()) {
        return false;
    }

    // What a reservation of the semantic arena misses comes in blocks of 1 KiB.
    builder_->SemNodes().SetFirstBlockSize(1024);
    const uint64_t node_count = builder_->LastAllocatedNodeID().value + 1;
    dependency_graph_.identifier_resolutions.Reserve(node_count);

    if (!DependencyGraph::Compute(*builder_->AST(), diagnostics_, dependency_graph_)) {
        return false;
    }
    // Grown after the scan, whose table by id is gone by now: the two are never alive together.
    sem_info_.Grow(node_count);
    visited_.Resize(node_count);

    bool result = ResolveDeclarations();
    if (!result && !diagnostics_.ContainsErrors()) {
        AddICE("resolving failed, but no error was raised", Source{});
        return false;
    }

    // An invalid program keeps its semantic module too, for those who read what resolved.
    sem::Extensions extensions;
    for (wgsl::Extension extension : enabled_extensions_) {
        extensions.Add(extension);
    }
    auto* module =
        builder_->create<sem::Module>(dependency_graph_.sorted_globals, std::move(extensions));
    ApplySeverities(module);
    sem_info_.SetModule(module);

    if (!result ||
        enabled_extensions_.Contains(wgsl::Extension::kBrisalinDisableUniformityAnalysis)) {
        return result;
    }
    // The analysis reads the semantic model and the declaration order only; what it does not
    // read goes first, so that a small program's read peaks lower during the analysis.
    ReleaseScratch();
    return AnalyzeUniformity(*builder_, dependency_graph_);
}

namespace {

/// Empties `scratch` and frees its heap storage. Assigning an empty object would keep the
/// storage for reuse (and a container left without storage takes a block anew, even for what
/// its inline room holds): the object is made anew in place. A container whose entries still
/// fit its inline room has nothing on the heap and is only cleared, which costs less.
template <typename T>
void Free(T& scratch) {
    if constexpr (requires { T::kInlineSlots; }) {
        if (scratch.Capacity() <= T::kInlineSlots) {
            scratch.Clear();
            return;
        }
    } else if constexpr (requires { T::kInlineLength; }) {
        if (scratch.Capacity() <= T::kInlineLength) {
            scratch.Clear();
            return;
        }
    }
    std::destroy_at(&scratch);
    std::construct_at(&scratch);
}

}  // namespace

void Resolver::ReleaseScratch() {
    Free(dependency_graph_.identifier_resolutions);
    Free(dependency_graph_.shadowed_declarations);
    // The records lie in the arena: the map that points at them goes first.
    Free(alias_infos_);
    alias_info_function_ = nullptr;
    alias_info_ = nullptr;
    Free(alias_info_storage_);
    Free(first_module_scope_access_[0]);
    Free(first_module_scope_access_[1]);
    Free(visited_);
    // The lookup caches: the semantic nodes they point at live in the builder.
    Free(short_circuit_parents_);
    Free(no_const_eval_);
    Free(nesting_depths_);
    Free(literal_values_);
    Free(converted_values_);
    Free(builtin_targets_);
    Free(call_selections_);
    Free(call_type_lists_);
    Free(conversion_targets_);
    Free(constructor_targets_);
    Free(operator_overloads_);
    Free(array_constructors_);
    Free(struct_constructors_);
    Free(walk_pending_);
    Free(walk_visited_);
    // What the validator and the call walks kept: the analysis reads none of it either.
    Free(checked_layouts_);
    Free(atomic_sources_);
    Free(override_ids_);
    Free(entry_points_);
}

bool Resolver::ResolveDeclarations() {
    if (!Mark(builder_->AST())) {
        return false;
    }

    Vector<const ast::DiagnosticControl*, 4> diagnostic_controls;
    for (const ast::Node* declaration : dependency_graph_.sorted_globals) {
        if (!Mark(declaration)) {
            return false;
        }
        bool resolved = false;
        if (auto* directive = declaration->As<ast::DiagnosticDirective>()) {
            diagnostic_controls.Push(&directive->control);
            resolved = DiagnosticDirective(directive);
        } else if (auto* enable = declaration->As<ast::Enable>()) {
            resolved = Enable(enable);
        } else if (auto* type_decl = declaration->As<ast::TypeDecl>()) {
            resolved = TypeDecl(type_decl) != nullptr;
        } else if (auto* function = declaration->As<ast::Function>()) {
            resolved = Function(function) != nullptr;
        } else if (auto* variable = declaration->As<ast::Variable>()) {
            resolved = GlobalVariable(variable) != nullptr;
        } else if (auto* assertion = declaration->As<ast::ConstAssert>()) {
            resolved = ConstAssert(assertion) != nullptr;
        } else {
            KEST_UNREACHABLE << "unhandled global declaration: " << declaration->ClassRecord().name;
            return false;
        }
        if (!resolved) {
            return false;
        }
        // Each identifier is looked up while its declaration is resolved, and no more after.
        dependency_graph_.identifier_resolutions.Done(declaration);
    }

    if (!AssignOverrideIds()) {
        return false;
    }
    LinkShadows();

    if (!validator_.DiagnosticControls(diagnostic_controls, "directive") ||
        !validator_.PipelineStageUses(entry_points_) ||
        !validator_.UniqueModuleScopeVariables(entry_points_)) {
        return false;
    }

    // Ids are unique among the builder's nodes and below the count taken at the start, so when
    // every id was marked, every node was; only otherwise are the nodes walked to name those
    // missed.
    if (visited_.AllSet()) {
        return true;
    }
    bool complete = true;
    for (const ast::Node* node : builder_->ASTNodes().Objects()) {
        const uint64_t id = node->node_id.value;
        if (id < visited_.Length() && visited_.Get(id)) {
            continue;
        }
        StringStream message;
        message << "AST node '" << node->ClassRecord().name << "' was not reached by the resolver\n"
                << "Pointer: " << static_cast<const void*>(node);
        AddICE(message.str(), node->source);
        complete = false;
    }
    return complete;
}

bool Resolver::MarkFailed(const ast::Node* node) {
    if (node == nullptr) {
        AddICE("Resolver::Mark() called with nullptr", Source{});
        return false;
    }
    if (node->node_id.value >= visited_.Length()) {
        // A node made after the run started, or of another builder: it cannot be a node of the
        // tree being resolved.
        StringStream message;
        message << "AST node '" << node->ClassRecord().name
                << "' was not allocated by the program being resolved\n"
                << "Pointer: " << static_cast<const void*>(node);
        AddICE(message.str(), node->source);
        return false;
    }
    StringStream message;
    message << "AST node '" << node->ClassRecord().name
            << "' was encountered twice in the same AST of a Program\n"
            << "Pointer: " << static_cast<const void*>(node);
    AddICE(message.str(), node->source);
    return false;
}

bool Resolver::AssignOverrideIds() {
    constexpr uint32_t kLargestId = 0xffff;
    uint32_t next_id = 0;
    bool exhausted = false;
    for (const ast::Node* declaration : builder_->AST()->global_declarations) {
        auto* override = As<ast::Override>(declaration);
        if (override == nullptr) {
            continue;
        }
        auto* variable = sem_helper_.Get<sem::GlobalVariable>(override);
        if (variable == nullptr) {
            return false;
        }
        bool has_id_attribute = false;
        for (const ast::Attribute* attribute : override->attributes) {
            if (attribute->Is<ast::IdAttribute>()) {
                has_id_attribute = true;
                break;
            }
        }
        if (has_id_attribute) {
            continue;
        }

        bool failed = exhausted;
        while (!failed && override_ids_.Contains(static_cast<uint16_t>(next_id))) {
            if (next_id == kLargestId) {
                failed = true;
            } else {
                next_id++;
            }
        }
        if (failed) {
            StringStream message;
            message << "number of 'override' variables exceeded limit of " << kLargestId;
            AddError(message.str(), override->source);
            return false;
        }
        const_cast<sem::GlobalVariable*>(variable)->SetOverrideId(static_cast<uint16_t>(next_id));
        if (next_id == kLargestId) {
            exhausted = true;
        } else {
            next_id++;
        }
    }
    return true;
}

void Resolver::LinkShadows() {
    for (auto entry : dependency_graph_.shadowed_declarations) {
        const ast::Variable* shadowing = entry.key;
        const ast::Node* shadowed = entry.value;
        const CastableBase* shadowed_sem = sem_info_.Get(shadowed);
        if (shadowed_sem == nullptr) {
            StringStream message;
            message << "AST node '" << shadowed->ClassRecord().name << "' had no semantic info\n"
                    << "Pointer: " << static_cast<const void*>(shadowed);
            AddICE(message.str(), shadowed->source);
            continue;
        }
        auto* variable = sem_helper_.Get<sem::Variable>(shadowing);
        if (auto* local = As<sem::LocalVariable>(variable)) {
            const_cast<sem::LocalVariable*>(local)->SetShadows(shadowed_sem);
        } else if (auto* parameter = As<sem::Parameter>(variable)) {
            const_cast<sem::Parameter*>(parameter)->SetShadows(shadowed_sem);
        }
    }
}

sem::GlobalVariable* Resolver::GlobalVariable(const ast::Variable* declaration) {
    OverrideSet referenced_overrides;
    OverrideSet* saved_collector = std::exchange(override_collector_, &referenced_overrides);
    sem::Variable* resolved = Variable(declaration, /* is_global */ true);
    override_collector_ = saved_collector;

    auto* global = As<sem::GlobalVariable>(resolved);
    if (global == nullptr) {
        return nullptr;
    }
    if (!validator_.NoDuplicateAttributes(declaration->attributes) ||
        !validator_.GlobalVariable(global, override_ids_)) {
        return nullptr;
    }

    if (declaration->Is<ast::Var>() && global->BindingPoint()) {
        validator_.AddBoundVariable(global);
    }
    for (const sem::GlobalVariable* referenced : referenced_overrides) {
        global->AddReferencedOverride(referenced);
    }
    if (auto* array = As<core::type::Array>(global->Type()->UnwrapRef())) {
        if (auto* array_overrides = sem_info_.ReferencedOverrides(array)) {
            for (const sem::GlobalVariable* referenced : *array_overrides) {
                global->AddReferencedOverride(referenced);
            }
        }
    }
    return global;
}

void Resolver::AddError(std::string_view message, const Source& source) const {
    diagnostics_.AddError(diag::System::Resolver, message, source);
}

void Resolver::AddWarning(std::string_view message, const Source& source) const {
    diagnostics_.AddWarning(diag::System::Resolver, message, source);
}

void Resolver::AddNote(std::string_view message, const Source& source) const {
    diagnostics_.AddNote(diag::System::Resolver, message, source);
}

void Resolver::AddICE(std::string_view message, const Source& source) const {
    {
        InternalCompilerError ice(__FILE__, __LINE__);
        ice << message;
    }
    diag::Diagnostic diagnostic;
    diagnostic.severity = diag::Severity::InternalCompilerError;
    diagnostic.system = diag::System::Resolver;
    diagnostic.source = source;
    diagnostic.message = message;
    diagnostics_.Add(std::move(diagnostic));
}

void Resolver::ErrorInvalidAttribute(const ast::Attribute* attribute, std::string_view use) {
    AddError("@" + attribute->Name() + " is not valid for " + std::string(use), attribute->source);
}

}  // namespace kest::wgsl::resolver
