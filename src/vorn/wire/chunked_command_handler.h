// The receiving end of a wire stream that puts together commands sent in several pieces.
#ifndef SRC_VORN_WIRE_CHUNKED_COMMAND_HANDLER_H_
#define SRC_VORN_WIRE_CHUNKED_COMMAND_HANDLER_H_

#include <cstddef>
#include <cstdint>

#include "vorn/wire/cmd_header.h"
#include "vorn/wire/command_handler.h"
#include "vorn/wire/deserialize_buffer.h"

namespace vorn::wire {

// The largest command a receiver puts together unless told otherwise: room for a write of the
// largest buffer the standard's default limits allow, twice over.
inline constexpr size_t kDefaultMaxCommandSize = size_t{512} << 20;

class ChunkedCommandHandler : public CommandHandler {
  public:
    ChunkedCommandHandler();
    ~ChunkedCommandHandler() override;

    // Feeds a command being put together first, and hands whole commands to HandleCommandsImpl.
    const char* HandleCommands(const char* commands, size_t size) override;

    // Commands announcing more bytes than this are refused before any memory is taken for
    // them: the received head is not trusted with an allocation of its own choosing.
    void SetMaxCommandSize(size_t size) { maxCommandSize_ = size; }
    size_t GetMaxCommandSize() const { return maxCommandSize_; }

    bool IsPuttingTogether() const { return remaining_ != 0; }

  protected:
    // Decodes the whole commands of a range that starts at a command boundary; the receiving
    // loop calls BeginChunkedCommand when a head announces more bytes than the range holds.
    virtual const char* HandleCommandsImpl(const char* commands, size_t size) = 0;

    // Starts putting together a command of `commandSize` bytes from the `size` bytes at hand.
    // False when the command is too large, or when its buffer cannot be had and the receiver
    // cannot do without it; nothing is kept then.
    bool BeginChunkedCommand(const char* commands, uint64_t commandSize, size_t size);

    // The buffer of a command cannot be had; its first `size` bytes, the head among them, are at
    // `commands`. True when the receiver has dealt with the command without its rest, whose
    // bytes are then passed over as they arrive; false fails the stream. The base fails it.
    virtual bool HandleCommandWithoutMemory(const char* commands, size_t size) { return false; }

    // The non-null result of a successful call that consumed `commands`.
    static const char* Consumed(const char* commands, size_t size);

    // The receiving loop of client and server over a range that starts at a command boundary.
    // `handle` is given a command's id and the cursor at its head; it decodes and carries out
    // the command and returns whether that succeeded. The next command starts where the
    // decoding stopped: the head's size only decides whether the command is all there.
    template <typename Handle>
    const char* ReceiveCommands(const char* commands, size_t size, Handle&& handle) {
        DeserializeBuffer buffer(commands, size);
        ReceivingScope receiving(&receiving_, &buffer);
        while (buffer.BytesLeft() >= kCmdHeaderSize) {
            CmdHeader header = ReadCmdHeader(buffer.Current());
            size_t left = buffer.BytesLeft();
            if (header.commandSize > left) {
                if (!BeginChunkedCommand(buffer.Current(), header.commandSize, left)) {
                    return nullptr;
                }
                return Consumed(commands, size);
            }
            if (!handle(header.commandId, &buffer) || buffer.BytesLeft() >= left) {
                return nullptr;
            }
        }
        // A head cut short at the end of the range.
        if (buffer.BytesLeft() != 0) {
            return nullptr;
        }
        return Consumed(commands, size);
    }

    // Ends the receiving loop that is running, if one is, after the command it is carrying
    // out; the loop then reports success for the commands it carried out, and the receiver
    // decides what the range's result is. It costs the loop nothing per command.
    void StopReceiving() {
        if (receiving_ != nullptr) {
            receiving_->Stop();
        }
    }

  private:
    // Names the buffer of the receiving loop while it runs.
    class ReceivingScope {
      public:
        ReceivingScope(DeserializeBuffer** slot, DeserializeBuffer* buffer)
            : slot_(slot), outer_(*slot) {
            *slot_ = buffer;
        }
        ~ReceivingScope() { *slot_ = outer_; }
        ReceivingScope(const ReceivingScope&) = delete;
        ReceivingScope& operator=(const ReceivingScope&) = delete;

      private:
        DeserializeBuffer** slot_;
        DeserializeBuffer* outer_;
    };

    void FreeChunkedCommand();

    DeserializeBuffer* receiving_ = nullptr;
    // Null while the bytes of a command dealt with without its buffer are passed over.
    char* chunkedCommand_ = nullptr;
    size_t putOffset_ = 0;
    size_t remaining_ = 0;
    size_t maxCommandSize_ = kDefaultMaxCommandSize;
};

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_CHUNKED_COMMAND_HANDLER_H_
