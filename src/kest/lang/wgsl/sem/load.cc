// Load: construction from a reference expression, with the check that it is one.

#include "kest/lang/wgsl/sem/load.h"

#include "kest/lang/core/type/reference.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

namespace {

const core::type::Type* StoreTypeOf(const ValueExpression* ref) {
    return ref && ref->Type() ? ref->Type()->UnwrapRef() : nullptr;
}

}  // namespace

Load::Load(const ValueExpression* ref, const Statement* statement)
    : Base(ref ? ref->Declaration() : nullptr,
           StoreTypeOf(ref),
           core::EvaluationStage::kRuntime,
           statement,
           /* constant */ nullptr,
           ref ? ref->HasSideEffects() : false) {
    // The root is the reference's; the reference is kept in its place.
    SetRootToThatOfOperand(ref);
    // Spelled out so that a null reference or type is reported the same way instead of read.
    if (!(ref && ref->Type() && ref->Type()->Is<core::type::Reference>())) {
        KEST_ICE << "KEST_ASSERT(ref->Type()->Is<core::type::Reference>())";
    }
}

Load::~Load() = default;

}  // namespace kest::sem
