// ir::ListView: a read-only view, returned by value, of a list that an IR object keeps compactly.

#ifndef SRC_KEST_LANG_CORE_IR_LIST_VIEW_H_
#define SRC_KEST_LANG_CORE_IR_LIST_VIEW_H_

#include <cstddef>
#include <cstdint>

#include "kest/utils/containers/slice.h"
#include "kest/utils/containers/vector.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::ir {

/// The elements of a list as they are when the view is made: valid until the list next changes.
/// A value's uses and an instruction's results are viewed this way, so that the object need not
/// hold a list header for a VectorRef to point at. Copy the elements into a Vector
/// (`Vector<Usage, 8> uses(value->Usages())`) before changing the list they come from.
template <typename T>
class ListView {
  public:
    ListView() = default;
    ListView(const T* data, uint64_t length)
        : data_(data), length_(static_cast<uint32_t>(length)) {}

    uint64_t Length() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    /// Checked: past the end is an internal compiler error that reads a default element.
    const T& operator[](size_t index) const {
        if (index >= length_) {
            KEST_ASSERT(index < length_);
            static const T kNone{};
            return kNone;
        }
        return data_[index];
    }
    const T& Front() const { return (*this)[0]; }
    const T& Back() const { return (*this)[length_ == 0 ? 0 : length_ - 1]; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + length_; }

    template <size_t N>
    operator Vector<T, N>() const {  // NOLINT(runtime/explicit)
        return Vector<T, N>(Slice<T>(const_cast<T*>(data_), length_, length_));
    }

  private:
    const T* data_ = nullptr;
    uint32_t length_ = 0;
};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_LIST_VIEW_H_
