// sem::BuiltinFn: construction, its text and the extension it requires.

#include "kest/lang/wgsl/sem/builtin_fn.h"

namespace kest::sem {

// Builds one builtin overload and answers what depends on its enumerant. The return type,
// parameters, stage and must-use flag go to CallTarget, which also becomes the owner of the
// parameters, while the remaining properties stay here. The name and the required extension are
// worked out from `type_` on each request, so they need no fields.
BuiltinFn::BuiltinFn(wgsl::BuiltinFn type,
                     const core::type::Type* return_type,
                     VectorRef<const Parameter*> parameters,
                     core::EvaluationStage eval_stage,
                     uint64_t supported_stages,
                     bool is_deprecated,
                     bool must_use)
    : Base(return_type, parameters, eval_stage, must_use),
      supported_stages_(supported_stages),
      type_(type),
      is_deprecated_(is_deprecated) {}

const char* BuiltinFn::str() const {
    return wgsl::ToString(type_);
}

wgsl::Extension BuiltinFn::RequiredExtension() const {
    // The three tests pick out disjoint sets of builtins, so their order does not affect the
    // answer.
    if (IsDP4a()) {
        return wgsl::Extension::kBrisalinExperimentalDp4a;
    }
    if (IsSubgroup()) {
        return wgsl::Extension::kBrisalinExperimentalSubgroups;
    }
    if (type_ == wgsl::BuiltinFn::kTextureBarrier) {
        return wgsl::Extension::kBrisalinExperimentalReadWriteStorageTexture;
    }
    return wgsl::Extension::kUndefined;
}

}  // namespace kest::sem
