// NonCopyable and NonMovable: mixin bases that forbid copying or moving.

#ifndef SRC_VORN_COMMON_NON_COPYABLE_H_
#define SRC_VORN_COMMON_NON_COPYABLE_H_

namespace vorn {

/// Mixin base that forbids copying; moving stays available to the derived class.
class NonCopyable {
  protected:
    constexpr NonCopyable() = default;
    ~NonCopyable() = default;

    NonCopyable(NonCopyable&&) = default;
    NonCopyable& operator=(NonCopyable&&) = default;

  private:
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

/// Mixin base that forbids moving (copying is governed by the other bases).
class NonMovable {
  protected:
    constexpr NonMovable() = default;
    ~NonMovable() = default;

    NonMovable(const NonMovable&) = default;
    NonMovable& operator=(const NonMovable&) = default;

  private:
    NonMovable(NonMovable&&) = delete;
    NonMovable& operator=(NonMovable&&) = delete;
};

}  // namespace vorn

#endif  // SRC_VORN_COMMON_NON_COPYABLE_H_
