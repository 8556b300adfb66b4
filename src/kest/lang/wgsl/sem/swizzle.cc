// Swizzle: construction at its object's stage, with its indices.

#include "kest/lang/wgsl/sem/swizzle.h"

#include <cstddef>
#include <functional>
#include <new>

namespace kest::sem {
namespace {

/// The lists of one to four components below 4, each once: the list of n components c0, c1, ...
/// is at kFirstOfLength[n] + c0 + 4 * c1 + 16 * c2 + 64 * c3.
constexpr size_t kFirstOfLength[] = {0, 0, 4, 20, 84};
constexpr size_t kSharedLists = 340;

const Vector<uint32_t, 4>* SharedLists() {
    // In static storage, made once and never destroyed: swizzles of programs destroyed during
    // the process's exit still point here, and the lists cost no program any heap memory.
    union Storage {
        Storage() {}
        ~Storage() {}
        Vector<uint32_t, 4> lists[kSharedLists];
    };
    static Storage storage;
    static const Vector<uint32_t, 4>* const lists = [] {
        for (size_t length = 1; length <= 4; length++) {
            const size_t count = size_t{1} << (2 * length);
            for (size_t code = 0; code < count; code++) {
                auto* list =
                    new (&storage.lists[kFirstOfLength[length] + code]) Vector<uint32_t, 4>;
                for (size_t i = 0; i < length; i++) {
                    list->Push(static_cast<uint32_t>((code >> (2 * i)) & 3));
                }
            }
        }
        return storage.lists;
    }();
    return lists;
}

/// The shared list equal to `indices`, or null when there is none.
const Vector<uint32_t, 4>* SharedList(VectorRef<uint32_t> indices) {
    const size_t length = indices.Length();
    if (length < 1 || length > 4) {
        return nullptr;
    }
    size_t code = 0;
    for (size_t i = 0; i < length; i++) {
        if (indices[i] > 3) {
            return nullptr;
        }
        code |= size_t{indices[i]} << (2 * i);
    }
    return &SharedLists()[kFirstOfLength[length] + code];
}

bool IsShared(const Vector<uint32_t, 4>* list) {
    const Vector<uint32_t, 4>* first = SharedLists();
    return std::less_equal<>()(first, list) && std::less<>()(list, first + kSharedLists);
}

}  // namespace

Swizzle::Swizzle(const ast::MemberAccessorExpression* declaration,
                 const core::type::Type* type,
                 const Statement* statement,
                 const core::constant::Value* constant,
                 const ValueExpression* object,
                 VectorRef<uint32_t> indices,
                 bool has_side_effects,
                 const Variable* root_identifier)
    : Base(declaration,
           type,
           object ? object->Stage() : core::EvaluationStage::kRuntime,
           statement,
           constant,
           object,
           has_side_effects,
           root_identifier),
      indices_([&] {
          const Vector<uint32_t, 4>* shared = SharedList(indices);
          return shared != nullptr ? shared : new Vector<uint32_t, 4>(indices);
      }()) {}

Swizzle::~Swizzle() {
    if (!IsShared(indices_)) {
        delete indices_;
    }
}

}  // namespace kest::sem
