// Atomic: the atomic<T> type, sized like its element but not constructible.

#ifndef SRC_KEST_LANG_CORE_TYPE_ATOMIC_H_
#define SRC_KEST_LANG_CORE_TYPE_ATOMIC_H_

#include <string>

#include "kest/lang/core/type/type.h"

namespace kest::core::type {

/// An atomic (atomic<T>): sized like its element, but not constructible.
class Atomic final : public Castable<Atomic, Type> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Atomic);
    using SkipsDestructor = Atomic;

    explicit Atomic(const Type* element);
    ~Atomic() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    uint32_t Size() const override;
    uint32_t Align() const override;
    const Atomic* Clone(CloneContext& ctx) const override;

    const Type* ElementType() const { return element_; }

  private:
    const Type* const element_;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_ATOMIC_H_
