// FunctionRef and the element-wise walks that apply a scalar function across constant values.

#ifndef SRC_KEST_LANG_CORE_CONSTANT_EVAL_ELEMENTWISE_H_
#define SRC_KEST_LANG_CORE_CONSTANT_EVAL_ELEMENTWISE_H_

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#include "kest/lang/core/constant/eval.h"

namespace kest::core::constant {

/// A non-owning reference to a callable. Element functions are built on the stack of the
/// evaluation function that walks with them, so the reference never outlives the callable, and
/// making one allocates nothing whatever the callable captures.
template <typename SIGNATURE>
class FunctionRef;

template <typename R, typename... ARGS>
class FunctionRef<R(ARGS...)> {
  public:
    template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
        FunctionRef(F&& callable)  // NOLINT: implicit, so that lambdas pass directly
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_([](void* object, ARGS... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(object))(
                  std::forward<ARGS>(args)...);
          }) {}

    R operator()(ARGS... args) const { return call_(object_, std::forward<ARGS>(args)...); }

  private:
    void* object_;
    R (*call_)(void*, ARGS...);
};

using UnaryFn = FunctionRef<Eval::Result(const Value*)>;
using BinaryFn = FunctionRef<Eval::Result(const Value*, const Value*)>;
using TernaryFn = FunctionRef<Eval::Result(const Value*, const Value*, const Value*)>;
/// Given the scalar (or scalars) at one position and the position itself.
using IndexedFn = FunctionRef<Eval::Result(const Value*, const Value*, size_t)>;

/// `f` applied to every scalar of `v`, the results gathered into values of `ty` and its element
/// types. The first failing scalar ends the walk.
Eval::Result ElementwiseUnary(Manager& constants,
                              const core::type::Type* ty,
                              UnaryFn f,
                              const Value* v);

/// `f` applied to the scalars of `a` and `b`, pair by pair; both have the same shape.
Eval::Result ElementwiseBinary(Manager& constants,
                               const core::type::Type* ty,
                               BinaryFn f,
                               const Value* a,
                               const Value* b);

/// As ElementwiseBinary, but an operand of one element pairs with every element of the other.
Eval::Result ElementwiseBinaryBroadcast(Manager& constants,
                                        const core::type::Type* ty,
                                        BinaryFn f,
                                        const Value* a,
                                        const Value* b);

/// `f` applied to the scalars of `a`, `b` and `c`; the shape is that of `a`.
Eval::Result ElementwiseTernary(Manager& constants,
                                const core::type::Type* ty,
                                TernaryFn f,
                                const Value* a,
                                const Value* b,
                                const Value* c);

/// `f` applied to the scalars of `a` (and of `b`, which may be null) with the position `index`;
/// a value with elements is walked with each element's own position.
Eval::Result ElementwiseIndexed(Manager& constants,
                                const core::type::Type* ty,
                                IndexedFn f,
                                size_t index,
                                const Value* a,
                                const Value* b = nullptr);

}  // namespace kest::core::constant

#endif  // SRC_KEST_LANG_CORE_CONSTANT_EVAL_ELEMENTWISE_H_
