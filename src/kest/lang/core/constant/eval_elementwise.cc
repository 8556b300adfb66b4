// The element-wise walks of the evaluator over scalars, vectors, matrices and arrays.

#include "kest/lang/core/constant/eval_elementwise.h"

#include <algorithm>
#include <cstdint>

#include "kest/lang/core/constant/manager.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/type.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::constant {
namespace {

// Vectors and matrices of up to 8 elements per level gather their results without the heap.
using Elements = Vector<const Value*, 8>;

// The element type that the results of one level take: `ty`'s own, or `ty` itself when it has
// none (the element functions take their scalar types from the operands).
const core::type::Type* ElementTypeOf(const core::type::Type* ty) {
    // A null type stays null at every deeper level.
    return ty ? ty->Elements(ty, 0).type : nullptr;
}

// A walk that met a missing element can only continue after an internal error; it fails rather
// than dereference it.
bool Missing(const Value* v) {
    if (v == nullptr) [[unlikely]] {
        KEST_ICE << "constant element missing in an element-wise evaluation";
        return true;
    }
    return false;
}

}  // namespace

// Recurses until it meets a value without elements, calls f there, and rebuilds one composite per
// level on the way back. A 2x2 matrix gives four calls of f and three composites. The shape comes
// from the value, while ty only supplies the types of the results, so the two may have different
// element types.
Eval::Result ElementwiseUnary(Manager& constants,
                              const core::type::Type* ty,
                              UnaryFn f,
                              const Value* v) {
    if (Missing(v)) {
        return Eval::Error{};
    }
    const core::type::ElementTypeAndCount shape = v->Type()->Elements(nullptr, 0);
    // Passing nullptr as the fallback makes a scalar report no element type, which is what ends
    // the recursion.
    if (shape.type == nullptr) {
        return f(v);
    }
    const core::type::Type* el_ty = ElementTypeOf(ty);
    Elements elements;
    elements.Reserve(shape.count);
    for (uint32_t i = 0; i < shape.count; i++) {
        Eval::Result r = ElementwiseUnary(constants, el_ty, f, v->Index(i));
        // Stops at the first failure, so f is not called for later elements and reports at most
        // one error per walk.
        if (r != Success) {
            return r;
        }
        elements.Push(r.Get());
    }
    return constants.Composite(ty, elements);
}

// Walks two operands of the same shape in step. A scalar is not spread over a vector here;
// ElementwiseBinaryBroadcast does that.
Eval::Result ElementwiseBinary(Manager& constants,
                               const core::type::Type* ty,
                               BinaryFn f,
                               const Value* a,
                               const Value* b) {
    if (Missing(a) || Missing(b)) {
        return Eval::Error{};
    }
    const core::type::ElementTypeAndCount shape = a->Type()->Elements(nullptr, 0);
    if (shape.type == nullptr) {
        return f(a, b);
    }
    const uint32_t n = shape.count;
    const Value* c1 = b;
    // The loop takes its length from a and indexes b with it, so both need the same count at this
    // level. The recursion repeats the check one level down.
    KEST_ASSERT(n == c1->Type()->Elements().count);
    const core::type::Type* el_ty = ElementTypeOf(ty);
    Elements elements;
    elements.Reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        Eval::Result r = ElementwiseBinary(constants, el_ty, f, a->Index(i), b->Index(i));
        if (r != Success) {
            return r;
        }
        elements.Push(r.Get());
    }
    return constants.Composite(ty, elements);
}

// Like ElementwiseBinary, but an operand with a count of 1 is reused for every element of the
// other. For a vec3 and a scalar the counts are 3 and 1, so f sees (a[0], b), (a[1], b) and (a[2],
// b).
Eval::Result ElementwiseBinaryBroadcast(Manager& constants,
                                        const core::type::Type* ty,
                                        BinaryFn f,
                                        const Value* a,
                                        const Value* b) {
    if (Missing(a) || Missing(b)) {
        return Eval::Error{};
    }
    // The fallback count of 1 makes a scalar look like a single element, so no separate test for
    // scalars is needed.
    const uint32_t count_a = a->Type()->Elements(nullptr, 1).count;
    const uint32_t count_b = b->Type()->Elements(nullptr, 1).count;
    const uint32_t n = std::max(count_a, count_b);
    // Neither side has anything left to spread, so this is the level where f is applied.
    if (n == 1) {
        return f(a, b);
    }
    const core::type::Type* el_ty = ElementTypeOf(ty);
    Elements elements;
    elements.Reserve(n);
    for (uint32_t i = 0; i < n; i++) {
        // The scalar is passed down whole, so with a matrix on the other side it is spread again
        // at the column level.
        const Value* left = count_a == 1 ? a : a->Index(i);
        const Value* right = count_b == 1 ? b : b->Index(i);
        Eval::Result r = ElementwiseBinaryBroadcast(constants, el_ty, f, left, right);
        if (r != Success) {
            return r;
        }
        elements.Push(r.Get());
    }
    return constants.Composite(ty, elements);
}

// The shape is read from a alone. b and c are indexed at the same positions and get no
// broadcasting, so a caller has to pass three values of equal shape.
Eval::Result ElementwiseTernary(Manager& constants,
                                const core::type::Type* ty,
                                TernaryFn f,
                                const Value* a,
                                const Value* b,
                                const Value* c) {
    // Checked at every level, so a hole in any operand is caught before its type is read.
    if (Missing(a) || Missing(b) || Missing(c)) {
        return Eval::Error{};
    }
    const core::type::ElementTypeAndCount shape = a->Type()->Elements(nullptr, 0);
    if (shape.type == nullptr) {
        return f(a, b, c);
    }
    const core::type::Type* el_ty = ElementTypeOf(ty);
    Elements elements;
    elements.Reserve(shape.count);
    for (uint32_t i = 0; i < shape.count; i++) {
        Eval::Result r =
            ElementwiseTernary(constants, el_ty, f, a->Index(i), b->Index(i), c->Index(i));
        if (r != Success) {
            return r;
        }
        elements.Push(r.Get());
    }
    return constants.Composite(ty, elements);
}

// Tells f where its element sits within the innermost composite. The count restarts in each one,
// so a matrix of two vec2 columns yields 0, 1, 0, 1. The caller's index reaches f only when a is
// itself a scalar, which lets a caller that loops over elements pass its own position.
Eval::Result ElementwiseIndexed(Manager& constants,
                                const core::type::Type* ty,
                                IndexedFn f,
                                size_t index,
                                const Value* a,
                                const Value* b) {
    // Only a is tested, because b is optional and a null b is handed on to f as it is.
    if (Missing(a)) {
        return Eval::Error{};
    }
    const core::type::ElementTypeAndCount shape = a->Type()->Elements(nullptr, 0);
    if (shape.type == nullptr) {
        return f(a, b, index);
    }
    const core::type::Type* el_ty = ElementTypeOf(ty);
    Elements elements;
    elements.Reserve(shape.count);
    for (uint32_t i = 0; i < shape.count; i++) {
        const Value* b_el = b ? b->Index(i) : nullptr;
        // Once b was given, each of its elements must exist. Without this test a hole in b would
        // look to f like an omitted operand.
        if (b && Missing(b_el)) {
            return Eval::Error{};
        }
        // Passes i and not index, since the position in the enclosing level no longer matters one
        // level down.
        Eval::Result r = ElementwiseIndexed(constants, el_ty, f, i, a->Index(i), b_el);
        if (r != Success) {
            return r;
        }
        elements.Push(r.Get());
    }
    return constants.Composite(ty, elements);
}

}  // namespace kest::core::constant
