// FailStream: the one failure sink of a SPIR-V read, shared by the parser and its helpers.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_FAIL_STREAM_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_FAIL_STREAM_H_

#include "kest/utils/text/string_stream.h"

namespace kest::spirv::reader::ast_parser {

/// Points at the parser's success flag and its failure text. Failing clears the flag; the text
/// that follows is appended to the failure text. Read as a truth value it is the flag.
class FailStream {
  public:
    FailStream(bool* status, StringStream* out) : status_(status), out_(out) {}

    explicit operator bool() const { return *status_; }
    bool status() const { return *status_; }

    /// Clears the flag and gives the stream that collects the message.
    FailStream& Fail() {
        *status_ = false;
        return *this;
    }

    template <typename T>
    FailStream& operator<<(const T& value) {
        *out_ << value;
        return *this;
    }

  private:
    bool* status_;
    StringStream* out_;
};

}  // namespace kest::spirv::reader::ast_parser

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_FAIL_STREAM_H_
