// ir::Function: parameters, body, destruction and copying of functions.

#include "kest/lang/core/ir/function.h"

#include "kest/lang/core/ir/block.h"
#include "kest/lang/core/ir/clone_context.h"
#include "kest/lang/core/ir/function_param.h"
#include "kest/lang/core/ir/module.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

Function::Function(const core::type::Type* rt,
                   PipelineStage stage,
                   std::optional<std::array<uint32_t, 3>> workgroup_size)
    : pipeline_stage_(stage), workgroup_size_(workgroup_size), return_type_(rt) {
    KEST_ASSERT(rt != nullptr);
}

Function::~Function() = default;

void Function::Destroy() {
    MarkDead();
    if (block_ != nullptr) {
        block_->Destroy();
    }
}

Function* Function::Clone(CloneContext& ctx) {
    auto* copy =
        ctx.ir.value_arena.Create<Function>(return_type_, pipeline_stage_, workgroup_size_);
    copy->SetBlock(ctx.ir.block_arena.Create<ir::Block>());
    copy->SetParams(ctx.Clone(params_));
    copy->return_builtin_ = return_builtin_;
    copy->return_location_ = return_location_;
    copy->return_invariant_ = return_invariant_;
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
    params_ = Vector<FunctionParam*, 1>(params);
    CheckParams();
}

void Function::SetParams(std::initializer_list<FunctionParam*> params) {
    params_ = Vector<FunctionParam*, 1>(params);
    CheckParams();
}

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
