// ir::FunctionParam: copying a parameter with its attributes, and the names of its builtins.

#include "kest/lang/core/ir/function_param.h"

#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/module.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

// Keeps a parameter's attributes in a separate record that stays absent until something is set.
// Getters answer with an empty optional while there is no record, and setters reach it through
// Decorate, which makes it on first use. Clone gives the copy a record of its own, so later
// changes to one parameter do not show in the other.
FunctionParam::FunctionParam(const core::type::Type* type) : Base(type) {
    KEST_ASSERT(type != nullptr);
}

FunctionParam::~FunctionParam() = default;

const std::optional<enum FunctionParam::Builtin>& FunctionParam::GetBuiltin() const {
    // The getter returns a reference, so the undecorated case needs an object that outlives the
    // call; one empty optional serves all such parameters.
    static const std::optional<enum Builtin> kNone;
    return decorations_ != nullptr ? decorations_->builtin : kNone;
}

const std::optional<ir::Location>& FunctionParam::Location() const {
    static const std::optional<ir::Location> kNone;
    return decorations_ != nullptr ? decorations_->location : kNone;
}

const std::optional<kest::BindingPoint>& FunctionParam::BindingPoint() const {
    static const std::optional<kest::BindingPoint> kNone;
    return decorations_ != nullptr ? decorations_->binding_point : kNone;
}

// Later calls return the same record, so setting a location after a builtin keeps the builtin.
FunctionParam::Decorations& FunctionParam::Decorate() {
    if (decorations_ == nullptr) {
        decorations_ = std::make_unique<Decorations>();
    }
    return *decorations_;
}

FunctionParam* FunctionParam::Clone(CloneContext& ctx) {
    auto* copy = ctx.ir.value_arena.Create<FunctionParam>(Type());
    // Calling Decorate without this check would allocate an empty record for each copy of an
    // undecorated parameter.
    if (decorations_ != nullptr) {
        copy->Decorate() = *decorations_;
    }
    const Symbol name = ctx.ir.NameOf(this);
    // The name is held by the module rather than the parameter, so copying the object alone would
    // lose it.
    if (name.IsValid()) {
        ctx.ir.SetName(copy, name);
    }
    return copy;
}

const char* ToString(FunctionParam::Builtin builtin) {
    switch (builtin) {
        case FunctionParam::Builtin::kVertexIndex:
            return "vertex_index";
        case FunctionParam::Builtin::kInstanceIndex:
            return "instance_index";
        case FunctionParam::Builtin::kPosition:
            return "position";
        case FunctionParam::Builtin::kFrontFacing:
            return "front_facing";
        case FunctionParam::Builtin::kLocalInvocationId:
            return "local_invocation_id";
        case FunctionParam::Builtin::kLocalInvocationIndex:
            return "local_invocation_index";
        case FunctionParam::Builtin::kGlobalInvocationId:
            return "global_invocation_id";
        case FunctionParam::Builtin::kWorkgroupId:
            return "workgroup_id";
        case FunctionParam::Builtin::kNumWorkgroups:
            return "num_workgroups";
        case FunctionParam::Builtin::kSampleIndex:
            return "sample_index";
        case FunctionParam::Builtin::kSampleMask:
            return "sample_mask";
        case FunctionParam::Builtin::kSubgroupInvocationId:
            return "subgroup_invocation_id";
        case FunctionParam::Builtin::kSubgroupSize:
            return "subgroup_size";
    }
    // Reached only by a value outside the enumerators, such as 13 cast to Builtin, since they run
    // from 0 to 12.
    return "<unknown>";
}

}  // namespace kest::core::ir
