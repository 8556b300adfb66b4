// Manager: running the transforms in order, keeping only the latest program.

#include "kest/lang/wgsl/ast/transform/manager.h"

#include <optional>
#include <utility>

#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/sem/module.h"

namespace kest::ast::transform {

Manager::Manager() = default;

Manager::~Manager() {
    for (std::unique_ptr<Transform>& transform : transforms_) {
        transform.reset();
    }
}

std::vector<std::string_view> Manager::Names() const {
    std::vector<std::string_view> names;
    names.reserve(transforms_.size());
    for (const std::unique_ptr<Transform>& transform : transforms_) {
        names.push_back(transform->ClassRecord().name);
    }
    return names;
}

Program Manager::Run(const Program& program, const DataMap& inputs, DataMap& outputs) const {
    Transform::ApplyResult result = Apply(program, inputs, outputs);
    if (!result) {
        return ResolvedCopy(program);
    }
    return std::move(*result);
}

Transform::ApplyResult Manager::Apply(const Program& program,
                                      const DataMap& inputs,
                                      DataMap& outputs) const {
    const Program* current = &program;
    std::optional<Program> result;
    // Takes `produced` as the current program; false when it is invalid and the run stops.
    auto adopt = [&](Program&& produced) {
        // The previous result, the input of this transform, is no longer needed.
        result = std::move(produced);
        current = &*result;
        return result->IsValid();
    };

    // A transform that only puts an enable directive first waits for the next transform that
    // copies the program, whose copy then takes the directive too.
    const Transform* deferred = nullptr;
    wgsl::Extension deferred_extension = wgsl::Extension::kUndefined;

    for (const std::unique_ptr<Transform>& transform : transforms_) {
        if (deferred != nullptr && transform->LeadingEnable(*current, inputs)) {
            // Another directive: what it does may depend on the waiting one, which is put in
            // place first.
            Transform::ApplyResult directive = deferred->Apply(*current, inputs, outputs);
            deferred = nullptr;
            if (directive && !adopt(std::move(*directive))) {
                break;
            }
        }
        if (deferred == nullptr && current->IsValid() && current->AST() != nullptr) {
            if (std::optional<wgsl::Extension> extension =
                    transform->LeadingEnable(*current, inputs)) {
                deferred = transform.get();
                deferred_extension = *extension;
                continue;
            }
        }
        if (deferred == nullptr) {
            Transform::ApplyResult produced = transform->Apply(*current, inputs, outputs);
            if (produced && !adopt(std::move(*produced))) {
                break;
            }
            continue;
        }

        Transform::ApplyResult produced;
        bool taken = false;
        {
            program::LeadingEnableScope scope(*current, deferred_extension);
            produced = transform->Apply(*current, inputs, outputs);
            taken = scope.TakenOnce();
        }
        if (!produced) {
            continue;
        }
        const sem::Module* module = produced->IsValid() ? produced->Sem().Module() : nullptr;
        if (taken && module != nullptr && module->Extensions().Contains(deferred_extension)) {
            deferred = nullptr;
            if (!adopt(std::move(*produced))) {
                break;
            }
            continue;
        }
        // The copy did not take the directive as expected (or the program is invalid, whose
        // diagnostics must be those of the plain order): run both in order after all.
        produced.reset();
        Transform::ApplyResult directive = deferred->Apply(*current, inputs, outputs);
        deferred = nullptr;
        if (directive && !adopt(std::move(*directive))) {
            break;
        }
        produced = transform->Apply(*current, inputs, outputs);
        if (produced && !adopt(std::move(*produced))) {
            break;
        }
    }
    if (deferred != nullptr) {
        Transform::ApplyResult directive = deferred->Apply(*current, inputs, outputs);
        if (directive) {
            adopt(std::move(*directive));
        }
    }
    return result;
}

}  // namespace kest::ast::transform
