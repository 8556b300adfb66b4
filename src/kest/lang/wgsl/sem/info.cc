// sem::Info: adding entries, generation checks, referenced overrides, severities and wrapping.

#include "kest/lang/wgsl/sem/info.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/sem/compound_statement.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/module.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

namespace {

wgsl::DiagnosticSeverity Lookup(const DiagnosticSeverities& severities,
                                const wgsl::DiagnosticRule& rule) {
    auto severity = severities.Get(rule);
    return severity.value_or(wgsl::DiagnosticSeverity::kUndefined);
}

}  // namespace

Info::Info() = default;

Info::Info(GenerationID generation_id) : generation_id_(generation_id) {}

Info::Info(Info&& other)
    : nodes_(std::move(other.nodes_)),
      referenced_overrides_(std::move(other.referenced_overrides_)),
      module_(other.module_),
      generation_id_(other.generation_id_),
      origin_(other.origin_) {}

Info& Info::operator=(Info&& other) {
    if (this != &other) {
        nodes_ = std::move(other.nodes_);
        referenced_overrides_ = std::move(other.referenced_overrides_);
        module_ = other.module_;
        generation_id_ = other.generation_id_;
        origin_ = other.origin_;
    }
    return *this;
}

Info::~Info() = default;

Info Info::Wrap(const Info& inner) {
    Info info(inner.generation_id_);
    info.nodes_ = inner.nodes_;
    info.module_ = inner.module_;
    info.origin_ = inner.origin_;
    return info;
}

const CastableBase** Info::Slot(const ast::Node* ast_node) {
    if (ast_node == nullptr) {
        KEST_ICE << "KEST_ASSERT(ast_node != nullptr)";
        return nullptr;
    }
    const GenerationID node_generation = ast_node->generation_id;
    if (node_generation != generation_id_ && node_generation && generation_id_) {
        // The id would name another node of this table's generation: record nothing.
        ReportOtherGeneration(node_generation);
        return nullptr;
    }
    const uint64_t id = ast_node->node_id.value;
    if (nodes_.Length() < id + 1) {
        // Ids mostly arrive in rising order, one past the end: grow the storage geometrically.
        nodes_.Reserve(std::max<uint64_t>(id + 1, nodes_.Length() * 2));
        nodes_.Resize(id + 1);
    }
    return &nodes_[id];
}

void Info::AddSlow(const ast::Node* ast_node, const CastableBase* sem_node) {
    if (const CastableBase** slot = Slot(ast_node)) {
        KEST_ASSERT(nodes_[ast_node->node_id.value] == nullptr);
        *slot = sem_node;
    }
}

void Info::ReplaceSlow(const ast::Node* ast_node, const CastableBase* sem_node) {
    if (const CastableBase** slot = Slot(ast_node)) {
        *slot = sem_node;
    }
}

void Info::Grow(uint64_t count) {
    if (nodes_.Length() < count) {
        nodes_.Resize(count);
    }
}

void Info::AddReferencedOverride(const CastableBase* node, const GlobalVariable* variable) {
    if (referenced_overrides_ == nullptr) {
        referenced_overrides_ = std::make_unique<Hashmap<const CastableBase*, OverrideList, 0>>();
    }
    referenced_overrides_->GetOrAddDefault(node)->Add(variable);
}

const Info::OverrideList* Info::ReferencedOverrides(const CastableBase* node) const {
    if (referenced_overrides_ == nullptr) {
        return nullptr;
    }
    auto found = referenced_overrides_->Find(node);
    return found.Get();
}

wgsl::DiagnosticSeverity Info::SeverityFor(const ast::Node* ast_node,
                                           wgsl::DiagnosticRule rule) const {
    auto severity = wgsl::DiagnosticSeverity::kUndefined;
    const CastableBase* sem = Get(ast_node);
    if (sem == nullptr) {
        KEST_ASSERT(sem != nullptr);
    } else {
        const Statement* statement = nullptr;
        const sem::Function* function = nullptr;
        if (auto* expression = sem->As<ValueExpression>()) {
            // An expression outside any statement answers from the module.
            statement = expression->Stmt();
        } else if (auto* stmt = sem->As<Statement>()) {
            statement = stmt;
        } else if (auto* fn = sem->As<sem::Function>()) {
            function = fn;
        }
        if (statement != nullptr) {
            function = statement->Function();
            for (const Statement* s = statement; s != nullptr; s = s->Parent()) {
                severity = Lookup(s->DiagnosticSeverities(), rule);
                if (severity != wgsl::DiagnosticSeverity::kUndefined) {
                    return severity;
                }
            }
        }
        if (function != nullptr) {
            severity = Lookup(function->DiagnosticSeverities(), rule);
            if (severity != wgsl::DiagnosticSeverity::kUndefined) {
                return severity;
            }
        }
    }
    if (module_ != nullptr) {
        severity = Lookup(module_->DiagnosticSeverities(), rule);
    }
    KEST_ASSERT(severity != wgsl::DiagnosticSeverity::kUndefined);
    return severity;
}

void Info::ReportOtherGeneration(GenerationID node_generation) const {
    KEST_ICE << "semantic lookup of a node of generation " << node_generation.Value()
             << " in the table of generation " << generation_id_.Value();
}

}  // namespace kest::sem
