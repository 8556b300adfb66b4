// ir::Function: parameters, body, destruction and copying of functions.

#include "kest/lang/core/ir/function.h"

#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/function_param.h"
#include "kest/lang/core/ir/module.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

// Holds a function's signature, body and optional entry-point attributes. The attribute record is
// allocated by the first setter that needs it, and the getters read a missing record as empty
// values. A new function has no block until SetBlock is called, so destruction and cloning both
// allow for a null body.
Function::Function(const core::type::Type* rt,
                   PipelineStage stage,
                   std::optional<std::array<uint32_t, 3>> workgroup_size)
    : pipeline_stage_(stage), return_type_(rt) {
    KEST_ASSERT(rt != nullptr);
    if (workgroup_size.has_value()) {
        EntryPoint().workgroup_size = workgroup_size;
    }
}

Function::~Function() = default;

Function::EntryPointAttributes& Function::EntryPoint() {
    if (entry_point_ == nullptr) {
        entry_point_ = std::make_unique<EntryPointAttributes>();
    }
    return *entry_point_;
}

const std::optional<std::array<uint32_t, 3>>& Function::WorkgroupSize() const {
    // The getter returns a reference, so the empty result must outlive the call; reading through
    // EntryPoint() instead would allocate a record.
    static const std::optional<std::array<uint32_t, 3>> kNone;
    return entry_point_ != nullptr ? entry_point_->workgroup_size : kNone;
}

const std::optional<enum Function::ReturnBuiltin>& Function::GetReturnBuiltin() const {
    static const std::optional<enum ReturnBuiltin> kNone;
    return entry_point_ != nullptr ? entry_point_->return_builtin : kNone;
}

const std::optional<ir::Location>& Function::ReturnLocation() const {
    static const std::optional<ir::Location> kNone;
    return entry_point_ != nullptr ? entry_point_->return_location : kNone;
}

void Function::Destroy() {
    MarkDead();
    // The block pointer is kept after its contents are destroyed.
    if (block_ != nullptr) {
        block_->Destroy();
    }
}

Function* Function::Clone(CloneContext& ctx) {
    auto* copy = ctx.ir.value_arena.Create<Function>(return_type_, pipeline_stage_);
    // The copy gets a block even if this function has none; it then stays empty.
    copy->SetBlock(ctx.ir.block_arena.Create<ir::Block>());
    copy->SetParams(ctx.Clone(params_));
    if (entry_point_ != nullptr) {
        // Copies the record itself, so the two functions can change their attributes
        // independently.
        copy->EntryPoint() = *entry_point_;
    }
    // Registered before the body is cloned, so that returns and recursive calls inside it, which
    // name this function as an operand, can be remapped to the copy.
    ctx.Replace(this, copy);
    if (block_ != nullptr) {
        block_->CloneInto(ctx, copy->block_);
    }
    const Symbol name = ctx.ir.NameOf(this);
    if (name.IsValid()) {
        ctx.ir.SetName(copy, name.Name());
    }
    return copy;
}

void Function::SetParams(VectorRef<FunctionParam*> params) {
    params_ = Vector<FunctionParam*, 2>(params);
    CheckParams();
}

void Function::SetParams(std::initializer_list<FunctionParam*> params) {
    params_ = Vector<FunctionParam*, 2>(params);
    CheckParams();
}

// Runs after the new list is stored, so both SetParams overloads share one check. An empty list
// passes; one null entry among several fails.
void Function::CheckParams() {
    bool any_null = false;
    for (FunctionParam* param : params_) {
        any_null = any_null || param == nullptr;
    }
    if (any_null) {
        ::kest::ice_detail::AssertionFailed(__FILE__, __LINE__,
                                            "KEST_ASSERT(!params_.Any(IsNull))");
    }
}

void Function::SetBlock(ir::Block* target) {
    KEST_ASSERT(target != nullptr);
    block_ = target;
}

const char* ToString(Function::PipelineStage stage) {
    // With no default label, compilers that check enum switches can report a newly added stage
    // that has no name here.
    switch (stage) {
        case Function::PipelineStage::kCompute:
            return "compute";
        case Function::PipelineStage::kFragment:
            return "fragment";
        case Function::PipelineStage::kVertex:
            return "vertex";
        case Function::PipelineStage::kUndefined:
            break;
    }
    return "<unknown>";
}

const char* ToString(Function::ReturnBuiltin builtin) {
    switch (builtin) {
        case Function::ReturnBuiltin::kPosition:
            return "position";
        case Function::ReturnBuiltin::kFragDepth:
            return "frag_depth";
        case Function::ReturnBuiltin::kSampleMask:
            return "sample_mask";
    }
    return "<unknown>";
}

}  // namespace kest::core::ir
