// sem::UniqueList: the values a function uses, each once, in order of first use.

#ifndef SRC_KEST_LANG_WGSL_SEM_UNIQUE_LIST_H_
#define SRC_KEST_LANG_WGSL_SEM_UNIQUE_LIST_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "kest/utils/containers/hashset.h"
#include "kest/utils/containers/vector.h"

namespace kest::sem {

/// Gives `values` storage of exactly their number, for a list that is complete: one grown by
/// doubling has up to half of its room unused. Room for fewer than eight more values is left as
/// it is, as not worth a copy.
template <typename T>
void FitToLength(Vector<T, 0>& values) {
    constexpr uint64_t kFitSlack = 8;
    if (values.Capacity() >= values.Length() + kFitSlack) {
        Vector<T, 0> fitted;
        fitted.Reserve(values.Length());
        for (const T& value : values) {
            fitted.Push(value);
        }
        values = std::move(fitted);
    }
}

/// A list that keeps each value once, in order of first insertion, for the lists a function
/// keeps of what it uses. Nearly all of them are short: a short list finds repeats by a scan
/// and keeps no table beside its values (UniqueVector keeps a hash set, which for hundreds of
/// functions with a dozen builtins each took four times the room of the values). A list that
/// grows past kScanLength values makes a hash set once, so that a long one stays linear to build.
template <typename T>
class UniqueList {
  public:
    UniqueList() = default;
    UniqueList(const UniqueList&) = delete;
    UniqueList& operator=(const UniqueList&) = delete;
    /// A list moved from is left empty.
    UniqueList(UniqueList&&) = default;
    UniqueList& operator=(UniqueList&&) = default;

    /// Appends `value` unless the list has it; true when it was appended.
    bool Add(const T& value) {
        if (Contains(value)) {
            return false;
        }
        values_.Push(value);
        if (index_ != nullptr) {
            index_->Add(value);
        } else if (values_.Length() > kScanLength) [[unlikely]] {
            MakeIndex();
        }
        return true;
    }

    bool Contains(const T& value) const {
        if (index_ != nullptr) [[unlikely]] {
            return index_->Contains(value);
        }
        for (const T& listed : values_) {
            if (listed == value) {
                return true;
            }
        }
        return false;
    }

    uint64_t Length() const { return values_.Length(); }
    bool IsEmpty() const { return values_.IsEmpty(); }

    const T& operator[](size_t i) const { return values_[i]; }
    const T& Front() const { return values_.Front(); }
    const T& Back() const { return values_.Back(); }

    operator VectorRef<T>() const { return values_; }

    const T* begin() const { return values_.begin(); }
    const T* end() const { return values_.end(); }

    /// Fits the values' storage to their number (see FitToLength), for a list that is complete.
    void ShrinkToFit() { FitToLength(values_); }

  private:
    /// The longest list that finds repeats by a scan.
    static constexpr uint64_t kScanLength = 16;
    [[gnu::noinline]] void MakeIndex() {
        index_ = std::make_unique<Hashset<T, 0>>();
        for (const T& listed : values_) {
            index_->Add(listed);
        }
    }

    Vector<T, 0> values_;
    /// Made when the list grows past kScanLength values.
    std::unique_ptr<Hashset<T, 0>> index_;
};

}  // namespace kest::sem

#endif  // SRC_KEST_LANG_WGSL_SEM_UNIQUE_LIST_H_
