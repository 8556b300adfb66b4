// InternalCompilerError and the KEST_ICE, KEST_ASSERT and KEST_UNIMPLEMENTED macros.

#ifndef SRC_KEST_UTILS_ICE_ICE_H_
#define SRC_KEST_UTILS_ICE_ICE_H_

#include <cstddef>
#include <string>
#include <type_traits>

#include "kest/utils/symbol/generation_id.h"
#include "kest/utils/text/string_stream.h"

namespace kest {

/// An internal compiler error: one of the compiler's own invariants is broken. The object lives
/// for one statement at the site that found the fault; the site streams a message into it, and
/// destruction hands it to the process-wide reporter, if one is installed. The compiler never
/// stops, throws or aborts because of it: execution goes on after the statement, so the code that
/// follows a failed check must stay memory-safe. An error whose statement ends by an exception
/// (streaming its message ran out of memory) is not reported: the compile is ending already.
class InternalCompilerError {
  public:
    /// A function that receives every internal compiler error. It may be called from several
    /// threads at once and must not throw.
    using Reporter = void(const InternalCompilerError&);

    /// `file` must outlive the object; it is normally the site's __FILE__.
    InternalCompilerError(const char* file, size_t line);
    ~InternalCompilerError();

    InternalCompilerError(const InternalCompilerError&) = delete;
    InternalCompilerError& operator=(const InternalCompilerError&) = delete;

    /// Appends `value` to the message.
    template <typename T>
    InternalCompilerError& operator<<(const T& value) {
        message_ << value;
        return *this;
    }

    /// Installs `reporter` as the process-wide reporter, replacing any earlier one; null removes
    /// it. Safe to call while other threads raise errors.
    static void SetReporter(Reporter* reporter);

    const char* File() const { return file_; }
    size_t Line() const { return line_; }
    std::string Message() const { return message_.str(); }

    /// "<file>:<line> internal compiler error: <message>".
    std::string Error() const;

  private:
    const char* const file_;
    const size_t line_;
    // The exceptions in flight when the statement began; one more at the end means it is ending
    // by one.
    const int uncaught_at_start_;
    StringStream message_;
};

namespace ice_detail {

/// Raises the internal compiler error of a failed KEST_ASSERT: `text` at `file`:`line`. Kept out
/// of line and cold, so that an assertion costs its callers only a compare and a branch.
[[gnu::cold, gnu::noinline]] void AssertionFailed(const char* file, size_t line, const char* text);

/// The generation of an operand of KEST_ASSERT_GENERATION_IDS_EQUAL: a GenerationID itself, or
/// whatever the `GenerationIDOf` overload found for the operand's type gives.
template <typename T>
auto GenerationOf(const T& operand) {
    if constexpr (std::is_same_v<T, GenerationID>) {
        return operand;
    } else {
        return GenerationIDOf(operand);
    }
}

}  // namespace ice_detail
}  // namespace kest

#define KEST_DETAIL_ICE_AT(file, line) ::kest::InternalCompilerError(file, line)

/// Raises an internal compiler error with the message streamed after it:
///   KEST_ICE << "what went wrong";
#define KEST_ICE KEST_DETAIL_ICE_AT(__FILE__, __LINE__)

/// Raises an internal compiler error for a case that cannot happen.
#define KEST_UNREACHABLE KEST_ICE << "KEST_UNREACHABLE "

/// Raises an internal compiler error for a path that is not implemented.
#define KEST_UNIMPLEMENTED KEST_ICE << "KEST_UNIMPLEMENTED "

/// Raises an internal compiler error when `condition` is false; `condition` is evaluated once.
/// Execution continues after a failed assertion as if it had held.
#define KEST_ASSERT(condition)                                                  \
    do {                                                                        \
        if (!(condition)) [[unlikely]] {                                        \
            ::kest::ice_detail::AssertionFailed(__FILE__, __LINE__,             \
                                                "KEST_ASSERT(" #condition ")"); \
        }                                                                       \
    } while (false)

/// Raises an internal compiler error when `a` and `b` belong to different program generations.
#define KEST_ASSERT_GENERATION_IDS_EQUAL(a, b)                                           \
    ::kest::AssertGenerationIDsEqual(                                                    \
        ::kest::ice_detail::GenerationOf(a), ::kest::ice_detail::GenerationOf(b), false, \
        "KEST_ASSERT_GENERATION_IDS_EQUAL(" #a ", " #b ")", __FILE__, __LINE__)

/// As KEST_ASSERT_GENERATION_IDS_EQUAL, but an invalid generation on either side passes.
#define KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(a, b)                                 \
    ::kest::AssertGenerationIDsEqual(                                                   \
        ::kest::ice_detail::GenerationOf(a), ::kest::ice_detail::GenerationOf(b), true, \
        "KEST_ASSERT_GENERATION_IDS_EQUAL_IF_VALID(" #a ", " #b ")", __FILE__, __LINE__)

#endif  // SRC_KEST_UTILS_ICE_ICE_H_
