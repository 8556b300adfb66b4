// Manager: running the transforms in order, keeping only the latest program.

#include "kest/lang/wgsl/ast/transform/manager.h"

#include <optional>

namespace kest::ast::transform {

Manager::Manager() = default;

Manager::~Manager() {
    for (std::unique_ptr<Transform>& transform : transforms_) {
        transform.reset();
    }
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
    for (const std::unique_ptr<Transform>& transform : transforms_) {
        Transform::ApplyResult produced = transform->Apply(*current, inputs, outputs);
        if (!produced) {
            continue;
        }
        // The previous result, the input of this transform, is no longer needed.
        result = std::move(*produced);
        current = &*result;
        if (!result->IsValid()) {
            break;
        }
    }
    return result;
}

}  // namespace kest::ast::transform
