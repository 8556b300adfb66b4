// The uniformity analysis that the resolver runs last: barriers and derivatives in uniform flow.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_H_

namespace kest {
class ProgramBuilder;
}  // namespace kest

namespace kest::diag {
class List;
}  // namespace kest::diag

namespace kest::sem {
class Info;
}  // namespace kest::sem

namespace kest::wgsl::resolver {

struct DependencyGraph;

/// Checks that every barrier, `workgroupUniformLoad` and derivative-taking builtin of the resolved
/// program in `builder` runs in uniform control flow with uniform arguments, through every call,
/// and reports each violation with its notes, at the severity of its requirement, into the
/// builder's diagnostics. Functions are visited in the order of `graph.sorted_globals`. Returns
/// false when a violation of severity error, or an internal compiler error, was reported.
bool AnalyzeUniformity(ProgramBuilder& builder, const DependencyGraph& graph);

/// The same analysis over the semantic information of a resolved program, reporting into
/// `diagnostics`.
bool AnalyzeUniformity(const sem::Info& sem, diag::List& diagnostics, const DependencyGraph& graph);

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_H_
