// PrefetchFunctionNodes: starts loading a function's syntax nodes into the caches ahead of a walk.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_PREFETCH_FUNCTION_NODES_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_PREFETCH_FUNCTION_NODES_H_

namespace kest::ast {
class Function;
}  // namespace kest::ast

namespace kest::wgsl::resolver {

/// Asks the memory system for the syntax nodes of `function` before a pass walks them. A large
/// module's tree is far bigger than the caches, and a walk that meets each node by following a
/// pointer waits for memory at every one of them; asked for all at once, the lines arrive
/// together. The reader and the clone context make a function's nodes one after the other in the
/// builder's arena, its name first and the function itself last, so the span between those two
/// holds them. A span that is not of that shape, or too big to stay in the caches, is left alone.
/// Only a hint: nothing is read, and no result depends on it.
void PrefetchFunctionNodes(const ast::Function* function);

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_PREFETCH_FUNCTION_NODES_H_
