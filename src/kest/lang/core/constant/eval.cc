#include "kest/lang/core/constant/eval.h"

#include <iterator>

#include "kest/lang/core/constant/manager.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::constant {
namespace {

// The slot list must stay dense and in order: the overload tables index it by slot number.
#define KEST_CONSTANT_EVAL_SLOT(slot, name) slot,
constexpr size_t kSlots[] = {KEST_CONSTANT_EVAL_FUNCTIONS(KEST_CONSTANT_EVAL_SLOT)};
#undef KEST_CONSTANT_EVAL_SLOT

constexpr bool SlotsAreDense() {
    for (size_t i = 0; i < std::size(kSlots); i++) {
        if (kSlots[i] != i) {
            return false;
        }
    }
    return true;
}
static_assert(std::size(kSlots) == kNumEvalFunctions);
static_assert(SlotsAreDense());

}  // namespace

Eval::Eval(Manager& constants_in, diag::List& diagnostics_in, bool runtime_semantics_in)
    : constants(constants_in),
      diagnostics(diagnostics_in),
      runtime_semantics(runtime_semantics_in) {}

void Eval::ReportError(const std::string& message, const Source& source) {
    if (runtime_semantics) {
        diagnostics.AddWarning(diag::System::Constant, message, source);
    } else {
        diagnostics.AddError(diag::System::Constant, message, source);
    }
}

void Eval::AddNote(const std::string& message, const Source& source) {
    diagnostics.AddNote(diag::System::Constant, message, source);
}

// Functions not yet folded raise an internal compiler error and fail.
#define KEST_CONSTANT_EVAL_STUB(slot, name)                                                    \
    Eval::Result Eval::name(const core::type::Type*, VectorRef<const Value*>, const Source&) { \
        KEST_UNIMPLEMENTED << "Eval::" #name;                                                  \
        return Error{};                                                                        \
    }
KEST_CONSTANT_EVAL_FUNCTIONS(KEST_CONSTANT_EVAL_STUB)
#undef KEST_CONSTANT_EVAL_STUB

}  // namespace kest::core::constant
