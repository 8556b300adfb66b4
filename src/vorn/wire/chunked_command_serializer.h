// The sending object of a wire stream: one command per call, split into pieces when it is
// larger than the serializer's largest grant.
#ifndef SRC_VORN_WIRE_CHUNKED_COMMAND_SERIALIZER_H_
#define SRC_VORN_WIRE_CHUNKED_COMMAND_SERIALIZER_H_

#include <cstddef>
#include <cstdlib>
#include <utility>

#include "vorn/wire/command_serializer.h"
#include "vorn/wire/record_io.h"
#include "vorn/wire/serialize_buffer.h"
#include "vorn/wire/wire_cmd_autogen.h"
#include "vorn/wire/wire_result.h"

namespace vorn::wire {

// What became of a command handed to the serializer.
enum class SendResult {
    // Its bytes are in the transport.
    kSent,
    // It was dropped whole: the transport gave no room for it, or for its first piece, so
    // nothing of it is in the stream.
    kDropped,
    // Its first pieces are in the transport and a later one found no room: the stream no
    // longer holds whole commands.
    kCut,
    // It could not be written (a required object was null, or a size overflowed); nothing of it
    // stays in the transport.
    kSerializeFailed,
};

// A block written after a command's record by the sender's own writer, which is given the
// block's first byte.
template <typename Writer>
struct CommandExtension {
    size_t size;
    Writer writer;
};

template <typename Writer>
CommandExtension(size_t, Writer) -> CommandExtension<Writer>;

class ChunkedCommandSerializer {
  public:
    // Asks the serializer for its largest grant once, here.
    explicit ChunkedCommandSerializer(CommandSerializer* serializer);

    // The provider's own type is kept, so that its id lookups need no virtual call.
    template <typename Cmd, typename Provider>
    SendResult SerializeCommand(const Cmd& cmd, const Provider& provider) {
        size_t commandSize = cmd.GetRequiredSize();
        return Send(commandSize, [&](SerializeBuffer* buffer) {
            return cmd.Serialize(commandSize, buffer, provider);
        });
    }

    // The command followed by extra blocks, which its `commandSize` counts.
    template <typename Cmd, typename... Writers>
    SendResult SerializeCommand(const Cmd& cmd,
                                const ObjectIdProvider& provider,
                                CommandExtension<Writers>... extensions) {
        size_t commandSize = cmd.GetRequiredSize();
        ((commandSize =
              AddSize(commandSize,
                      extensions.size > kMaxReservation ? SIZE_MAX : AlignToWire(extensions.size))),
         ...);
        return Send(commandSize, [&](SerializeBuffer* buffer) {
            WIRE_TRY(cmd.Serialize(commandSize, buffer, provider));
            WireResult result = WireResult::Success;
            ((result = result == WireResult::Success ? WriteExtension(buffer, extensions) : result),
             ...);
            return result;
        });
    }

    // Hands already serialised bytes over in pieces of at most the largest grant.
    // A refusal at the first piece drops the command; one at a later piece cuts it.
    SendResult SerializeChunkedCommand(const char* data, size_t size);

    CommandSerializer* GetSerializer() const { return serializer_; }
    size_t GetMaximumAllocationSize() const { return maxAllocationSize_; }

  private:
    template <typename Writer>
    static WireResult WriteExtension(SerializeBuffer* buffer, CommandExtension<Writer>& extension) {
        char* block;
        WIRE_TRY(buffer->Next(extension.size, &block));
        extension.writer(block);
        return WireResult::Success;
    }

    template <typename Serialize>
    SendResult Send(size_t size, Serialize&& serialize) {
        if (size <= maxAllocationSize_) [[likely]] {
            char* space = static_cast<char*>(serializer_->GetCmdSpace(size));
            if (space == nullptr) {
                return SendResult::kDropped;
            }
            SerializeBuffer buffer(space, size);
            if (serialize(&buffer) != WireResult::Success) {
                serializer_->OnSerializeError();
                return SendResult::kSerializeFailed;
            }
            return SendResult::kSent;
        }
        // Too large for one grant: written whole first, so that a failure sends nothing (and
        // leaves the serializer untouched, since it granted nothing).
        char* whole = size == SIZE_MAX ? nullptr : static_cast<char*>(std::malloc(size));
        if (whole == nullptr) {
            return SendResult::kDropped;
        }
        SerializeBuffer buffer(whole, size);
        SendResult result = serialize(&buffer) == WireResult::Success
                                ? SerializeChunkedCommand(whole, size)
                                : SendResult::kSerializeFailed;
        std::free(whole);
        return result;
    }

    CommandSerializer* serializer_;
    size_t maxAllocationSize_;
};

}  // namespace vorn::wire

#endif  // SRC_VORN_WIRE_CHUNKED_COMMAND_SERIALIZER_H_
