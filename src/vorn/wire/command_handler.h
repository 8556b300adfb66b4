// The receiving end of a wire stream.
#ifndef SRC_VORN_WIRE_COMMAND_HANDLER_H_
#define SRC_VORN_WIRE_COMMAND_HANDLER_H_

#include <cstddef>

namespace vorn::wire {

class CommandHandler {
  public:
    virtual ~CommandHandler() = default;

    // Consumes the received bytes. Non-null on success, null on a fatal error in the stream;
    // callers only test the result for null.
    virtual const char* HandleCommands(const char* commands, size_t size) = 0;
};

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_COMMAND_HANDLER_H_
