// ir::CloneContext: what one run of copying IR records: the module and the copies made so far.

#ifndef SRC_KEST_LANG_CORE_IR_CLONE_CONTEXT_H_
#define SRC_KEST_LANG_CORE_IR_CLONE_CONTEXT_H_

#include "kest/lang/core/ir/list_view.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

class Module;

/// One copying run within a module. Every object copied, or replaced on purpose, is recorded
/// with the object that stands for it in the copy, so that copied code refers to its own copies
/// while what lies outside the copied region stays shared.
class CloneContext {
  public:
    explicit CloneContext(Module& module) : ir(module) {}

    /// The copy of `what`, made on the first request and recorded.
    template <typename T>
    T* Clone(T* what) {
        if (what == nullptr) {
            return nullptr;
        }
        if (auto found = replacements.Get(what)) {
            return As<T>(*found);
        }
        T* copy = what->Clone(*this);
        Replace(what, copy);
        return copy;
    }

    /// Clone of each element, in order.
    template <typename T>
    Vector<T*, 4> Clone(VectorRef<T*> what) {
        Vector<T*, 4> copies;
        copies.Reserve(what.Length());
        for (T* element : what) {
            copies.Push(Clone(element));
        }
        return copies;
    }

    template <typename T, size_t N>
    Vector<T*, 4> Clone(const Vector<T*, N>& what) {
        return Clone(VectorRef<T*>(what));
    }

    template <typename T>
    Vector<T*, 4> Clone(ListView<T*> what) {
        return Clone(VectorRef<T*>(Vector<T*, 4>(what)));
    }

    /// The recorded replacement of `what`, or `what` itself when none is recorded. Null when the
    /// replacement is not a T.
    template <typename T>
    T* Remap(T* what) {
        if (what == nullptr) {
            return nullptr;
        }
        if (auto found = replacements.Get(what)) {
            return As<T>(*found);
        }
        return what;
    }

    /// Remap of each element, in order.
    template <typename T, size_t N = 4>
    Vector<T*, N> Remap(VectorRef<T*> what) {
        Vector<T*, N> mapped;
        mapped.Reserve(what.Length());
        for (T* element : what) {
            mapped.Push(Remap(element));
        }
        return mapped;
    }
    template <typename T, size_t N = 4>
    Vector<T*, N> Remap(Slice<T* const> what) {
        Vector<T*, N> mapped;
        mapped.Reserve(what.Length());
        for (T* element : what) {
            mapped.Push(Remap(element));
        }
        return mapped;
    }

    /// Remap under its other name.
    template <typename T>
    T* Lookup(T* what) {
        return Remap(what);
    }

    /// Records `with` as the replacement of `what`; the first record of an object stays.
    void Replace(CastableBase* what, CastableBase* with) {
        KEST_ASSERT(with);
        replacements.Add(what, with);
    }

    /// The module in which the copies are made.
    Module& ir;
    /// What stands for each object in the copy.
    Hashmap<CastableBase*, CastableBase*, 16> replacements;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_CLONE_CONTEXT_H_
