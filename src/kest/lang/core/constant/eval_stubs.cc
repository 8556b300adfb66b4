/*
 * Defines evaluator members that raise an internal compiler error and return `Error{}`, without
 * reading their arguments. Those that take a result type, an argument list and a source are
 * generated from the `KEST_CONSTANT_EVAL_FUNCTIONS` list; the five with other parameters are
 * written out below it.
 */
#include "kest/lang/core/constant/eval.h"

#include "kest/utils/ice/ice.h"

namespace kest::core::constant {

// Evaluation functions that are not folded yet raise an internal compiler error and fail.
#define KEST_CONSTANT_EVAL_STUBBED(X) KEST_CONSTANT_EVAL_FUNCTIONS(X)

// Expands to one member definition per list entry. Only `name` is used, as the member's name and
// in the message; `slot` is there because the entries have two fields.
#define KEST_CONSTANT_EVAL_STUB(slot, name)                                                    \
    Eval::Result Eval::name(const core::type::Type*, VectorRef<const Value*>, const Source&) { \
        KEST_UNIMPLEMENTED << "Eval::" #name;                                                  \
        return Error{};                                                                        \
    }
KEST_CONSTANT_EVAL_STUBBED(KEST_CONSTANT_EVAL_STUB)
#undef KEST_CONSTANT_EVAL_STUB

Eval::Result Eval::Construct(const core::type::Type*, VectorRef<const Value*>) {
    KEST_UNIMPLEMENTED << "Eval::Construct";
    return Error{};
}
Eval::Result Eval::Convert(const core::type::Type*, const Value*, const Source&) {
    KEST_UNIMPLEMENTED << "Eval::Convert";
    return Error{};
}
Eval::Result Eval::Index(const Value*, const core::type::Type*, const Value*, const Source&) {
    KEST_UNIMPLEMENTED << "Eval::Index";
    return Error{};
}
Eval::Result Eval::Swizzle(const core::type::Type*, const Value*, VectorRef<uint32_t>) {
    KEST_UNIMPLEMENTED << "Eval::Swizzle";
    return Error{};
}
Eval::Result Eval::Bitcast(const core::type::Type*, const Value*, const Source&) {
    KEST_UNIMPLEMENTED << "Eval::Bitcast";
    return Error{};
}

}  // namespace kest::core::constant
