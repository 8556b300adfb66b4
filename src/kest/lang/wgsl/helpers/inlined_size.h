// CheckInlinedSize: the inlining budget of a program that a writer hands to a compiler that
// inlines every call.

#ifndef SRC_KEST_LANG_WGSL_HELPERS_INLINED_SIZE_H_
#define SRC_KEST_LANG_WGSL_HELPERS_INLINED_SIZE_H_

namespace kest {
class Program;
}  // namespace kest
namespace kest::diag {
class List;
}  // namespace kest::diag

namespace kest::wgsl {

/// True when each entry point of `program`, with every call inlined, holds at most the
/// expressions and statements of the program's budget: kMaxInlinedExpressionsAndStatements, or
/// kInlinedExpressionsAndStatementsPerNode for each syntax-tree node of the program (see
/// core/inlined_size.h). Otherwise appends one error to `diagnostics`, at the call at which the
/// count passed the budget, and returns false. `program` is the one the writer is given, before
/// its transforms, whose helpers have budgets of their own.
bool CheckInlinedSize(const Program& program, diag::List& diagnostics);

}  // namespace kest::wgsl

#endif  // SRC_KEST_LANG_WGSL_HELPERS_INLINED_SIZE_H_
