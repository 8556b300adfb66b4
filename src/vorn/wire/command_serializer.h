// The sending end of a wire stream.
#ifndef SRC_VORN_WIRE_COMMAND_SERIALIZER_H_
#define SRC_VORN_WIRE_COMMAND_SERIALIZER_H_

#include <cstddef>

namespace vorn::wire {

class CommandSerializer {
  public:
    virtual ~CommandSerializer() = default;

    // That many contiguous writable bytes, or null when the serializer cannot grant them.
    // Successive grants reach the receiver in the order they were made.
    virtual void* GetCmdSpace(size_t size) = 0;
    // Hands everything granted so far to the receiver; true on success.
    virtual bool Flush() = 0;
    // The largest size GetCmdSpace can ever grant.
    virtual size_t GetMaximumAllocationSize() const = 0;
    // The command whose bytes were granted last failed to serialise. A transport withdraws
    // those bytes, so that nothing of the command reaches the receiver.
    virtual void OnSerializeError() {}
    // True once the receiver has refused a flush: what that flush carried is lost, so the
    // stream no longer holds every command that was sent. The client, when a grant of its is
    // refused then, gives the connection up rather than go on out of step; the server gives it
    // up at once, since the client waits for the replies that were lost.
    virtual bool FlushFailed() const { return false; }
};

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_COMMAND_SERIALIZER_H_
