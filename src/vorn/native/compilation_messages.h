// CompilationMessages: a shader's compiler diagnostics as the application reads them back.

#ifndef SRC_VORN_NATIVE_COMPILATION_MESSAGES_H_
#define SRC_VORN_NATIVE_COMPILATION_MESSAGES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/native/error.h"
#include "webgpu/webgpu.h"

namespace kest::diag {
struct Diagnostic;
class List;
}  // namespace kest::diag

namespace vorn::native {

/// The number of UTF-16 code units of a UTF-8 text. Shader text comes from the application, so a
/// byte that starts no well-formed character counts one unit, as the replacement character it
/// would decode to.
uint64_t CountUTF16CodeUnitsFromUTF8String(std::string_view text);

/// The messages of one shader's compilation, with every position both in bytes of the UTF-8
/// source and in UTF-16 code units, and one readable summary per list of diagnostics added.
class CompilationMessages {
  public:
    CompilationMessages();
    ~CompilationMessages();
    CompilationMessages(const CompilationMessages&) = delete;
    CompilationMessages& operator=(const CompilationMessages&) = delete;

    void AddMessage(const kest::diag::Diagnostic& diagnostic);
    /// A message given directly; its UTF-16 positions are its byte positions.
    void AddMessage(std::string message,
                    WGPUCompilationMessageType type,
                    uint64_t line_number = 0,
                    uint64_t line_position = 0,
                    uint64_t offset = 0,
                    uint64_t length = 0);
    /// Every diagnostic of the list, then the list's summary.
    void AddMessages(const kest::diag::List& diagnostics);
    /// Empties the messages; the summaries stay.
    void ClearMessages();

    /// The view handed to the application; valid until the next change.
    const WGPUCompilationInfo* GetCompilationInfo();
    const std::vector<std::string>& GetFormattedKestMessages() const {
        return formatted_kest_messages_;
    }

  private:
    class LineIndex;

    /// Counts through the indices of the files met so far, adding one for a new file.
    void AddMessage(const kest::diag::Diagnostic& diagnostic,
                    std::vector<std::unique_ptr<LineIndex>>* indices);
    void AddFormattedKestMessages(const kest::diag::List& diagnostics);

    WGPUCompilationInfo compilation_info_ = {};
    std::vector<std::string> message_strings_;
    std::vector<WGPUCompilationMessage> messages_;
    std::vector<std::string> formatted_kest_messages_;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMPILATION_MESSAGES_H_
