// GenerationID, one generation of a program, and the assertion that two generations are equal.

#ifndef SRC_KEST_UTILS_SYMBOL_GENERATION_ID_H_
#define SRC_KEST_UTILS_SYMBOL_GENERATION_ID_H_

#include <cstddef>
#include <cstdint>

namespace kest {

/// Names one generation of a program. Every object made through a program builder records the
/// builder's generation, so that objects of one program leaking into another can be caught.
/// The value 0 is the invalid generation.
class GenerationID {
  public:
    /// The invalid generation.
    constexpr GenerationID() = default;

    constexpr explicit GenerationID(uint32_t value) : value_(value) {}

    /// A generation that no earlier call in this process returned (until the counter wraps).
    /// Safe to call from any thread.
    static GenerationID New();

    constexpr uint32_t Value() const { return value_; }

    constexpr explicit operator bool() const { return value_ != 0; }

    constexpr bool operator==(const GenerationID& other) const { return value_ == other.value_; }
    constexpr bool operator!=(const GenerationID& other) const { return value_ != other.value_; }

  private:
    uint32_t value_ = 0;
};

namespace generation_detail {

/// Raises the internal compiler error of a failed generation check. Out of line and cold, so that
/// the check costs its callers only the compares.
[[gnu::cold, gnu::noinline]] void ReportGenerationMismatch(const char* message,
                                                           const char* file,
                                                           size_t line);

}  // namespace generation_detail

/// Raises an internal compiler error at `file`:`line` with `message` unless `a` and `b` are the
/// same generation. With `if_valid`, an invalid `a` or `b` also passes. Reached through
/// KEST_ASSERT_GENERATION_IDS_EQUAL and KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID.
inline void AssertGenerationIDsEqual(GenerationID a,
                                     GenerationID b,
                                     bool if_valid,
                                     const char* message,
                                     const char* file,
                                     size_t line) {
    if (a == b || (if_valid && (!a || !b))) [[likely]] {
        return;
    }
    generation_detail::ReportGenerationMismatch(message, file, line);
}

}  // namespace kest

#endif  // SRC_KEST_UTILS_SYMBOL_GENERATION_ID_H_
