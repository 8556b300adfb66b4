// type::CloneContext: the type manager and symbols that a cloned type goes to.

#ifndef SRC_KEST_LANG_CORE_TYPE_CLONE_CONTEXT_H_
#define SRC_KEST_LANG_CORE_TYPE_CLONE_CONTEXT_H_

namespace kest {
class SymbolTable;
}  // namespace kest

namespace kest::core::type {

class Manager;

/// Where the `Clone` of a type puts its copy.
struct CloneContext {
    /// The source side; no type's `Clone` reads it.
    struct {
        const SymbolTable* st = nullptr;
    } src;

    /// The destination: names are registered again in `st`, types are obtained from `types`.
    struct {
        SymbolTable* st = nullptr;
        Manager* types = nullptr;
    } dst;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_CLONE_CONTEXT_H_
