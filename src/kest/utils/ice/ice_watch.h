// ICEWatch: counts the internal compiler errors raised on the calling thread while it lives.

#ifndef SRC_KEST_UTILS_ICE_ICE_WATCH_H_
#define SRC_KEST_UTILS_ICE_ICE_WATCH_H_

#include <cstddef>
#include <string>

namespace kest {

class InternalCompilerError;

/// Lets a compiler entry point tell whether its work raised an internal compiler error, so that
/// it can fail instead of handing out what the broken step produced. It sees the errors raised
/// on its own thread between its construction and its destruction, whether or not a reporter is
/// installed. Watches nest: an error counts in every watch alive on the thread.
class ICEWatch {
  public:
    ICEWatch();
    ~ICEWatch();

    ICEWatch(const ICEWatch&) = delete;
    ICEWatch& operator=(const ICEWatch&) = delete;

    /// The number of errors seen so far.
    size_t Count() const { return count_; }

    /// The text of the first error seen ("<file>:<line> internal compiler error: <message>"),
    /// empty when there was none, or when there was no memory to keep it.
    const std::string& First() const { return first_; }

    /// The message of the first error seen, and where it was raised ("<file>:<line>"); empty
    /// when there was none.
    const std::string& FirstMessage() const { return first_message_; }
    const std::string& FirstLocation() const { return first_location_; }

    /// Called by every internal compiler error as it is reported.
    static void Record(const InternalCompilerError& error);

  private:
    void ForgetTexts();

    ICEWatch* const outer_;
    size_t count_ = 0;
    std::string first_;
    std::string first_message_;
    std::string first_location_;
};

}  // namespace kest

#endif  // SRC_KEST_UTILS_ICE_ICE_WATCH_H_
