// CheckEntryPointInterfaces: the budget of the inputs and outputs that the writers give each
// entry point of a program.

#ifndef SRC_KEST_LANG_WGSL_HELPERS_ENTRY_POINT_INTERFACE_H_
#define SRC_KEST_LANG_WGSL_HELPERS_ENTRY_POINT_INTERFACE_H_

#include <cstdint>

namespace kest {
class Program;
}  // namespace kest
namespace kest::diag {
class List;
}  // namespace kest::diag
namespace kest::sem {
class Function;
}  // namespace kest::sem

namespace kest::wgsl {

/// The inputs and outputs of `entry_point` that a writer declares for it: each member of a
/// structure that it takes or returns, and each other parameter and the return value.
uint64_t EntryPointInterfaceParts(const sem::Function& entry_point);

/// True when the entry points of `program` have, between them, at most the inputs and outputs of
/// the program's budget: kMaxEntryPointInterfaceParts, or kEntryPointInterfacePartsPerNode for
/// each syntax-tree node of the program (see core/unfolding_limits.h). Otherwise appends one
/// error to `diagnostics`, at the entry point at which the count passed the budget, and returns
/// false. The count costs a step for each parameter, before any writer's work.
bool CheckEntryPointInterfaces(const Program& program, diag::List& diagnostics);

}  // namespace kest::wgsl

#endif  // SRC_KEST_LANG_WGSL_HELPERS_ENTRY_POINT_INTERFACE_H_
