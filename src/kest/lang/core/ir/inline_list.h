// ir::InlineList: a small list of pointers for IR objects, with N of them kept in place.

#ifndef SRC_KEST_LANG_CORE_IR_INLINE_LIST_H_
#define SRC_KEST_LANG_CORE_IR_INLINE_LIST_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "kest/lang/core/ir/list_view.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

/// A list of trivially copyable elements sized for the lists IR objects keep (the exits of a
/// control instruction, the parameters of a block): N elements in place, more in one heap
/// block that grows by doubling. The room in place holds the heap pointer once it is outgrown,
/// so the list costs N elements and one word, where a Vector adds a two-word header. It is
/// read through a ListView.
template <typename T, size_t N>
class InlineList {
    static_assert(N > 0 && std::is_trivially_copyable_v<T>);

  public:
    InlineList() : inline_{} {}
    ~InlineList() { Free(); }
    InlineList(const InlineList&) = delete;
    InlineList& operator=(const InlineList&) = delete;

    ListView<T> View() const { return ListView<T>(Data(), count_); }
    operator ListView<T>() const { return View(); }  // NOLINT(runtime/explicit)

    uint64_t Length() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    const T& operator[](size_t index) const { return View()[index]; }
    const T* begin() const { return Data(); }
    const T* end() const { return Data() + count_; }

    void Push(const T& element) {
        if (count_ == capacity_) {
            if (count_ == UINT32_MAX) {
                KEST_ASSERT(count_ < UINT32_MAX);
                return;
            }
            Grow();
        }
        Data()[count_++] = element;
    }

    /// Removes the element at `index`, keeping the order of the others.
    void Erase(size_t index) {
        if (index >= count_) {
            KEST_ASSERT(index < count_);
            return;
        }
        T* data = Data();
        for (size_t i = index + 1; i < count_; i++) {
            data[i - 1] = data[i];
        }
        count_--;
    }

    /// Replaces the elements with `elements`, keeping any heap block.
    void Assign(ListView<T> elements) {
        count_ = 0;
        for (const T& element : elements) {
            Push(element);
        }
    }

  private:
    bool OnHeap() const { return capacity_ > N; }
    T* Data() { return OnHeap() ? heap_ : inline_; }
    const T* Data() const { return OnHeap() ? heap_ : inline_; }

    void Grow() {
        const auto capacity =
            static_cast<uint32_t>(std::clamp<uint64_t>(uint64_t{capacity_} * 2, 2 * N, UINT32_MAX));
        auto* data = static_cast<T*>(::operator new(capacity * sizeof(T)));
        const T* old = Data();
        for (uint32_t i = 0; i < count_ && i < capacity; i++) {
            data[i] = old[i];
        }
        Free();
        heap_ = data;
        capacity_ = capacity;
    }

    void Free() {
        if (OnHeap()) {
            ::operator delete(heap_);
            capacity_ = N;
        }
    }

    union {
        T inline_[N];
        T* heap_;
    };
    uint32_t count_ = 0;
    uint32_t capacity_ = N;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_INLINE_LIST_H_
