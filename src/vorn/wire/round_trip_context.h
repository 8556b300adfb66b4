// What a generated round trip of a wire record needs: distinct values for every field, storage
// for the arrays it points to, fake objects, a transport that keeps the bytes, and a record of
// the fields that came back different. Used by tests only.
#ifndef SRC_VORN_WIRE_ROUND_TRIP_CONTEXT_H_
#define SRC_VORN_WIRE_ROUND_TRIP_CONTEXT_H_

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "vorn/wire/chunked_command_serializer.h"
#include "vorn/wire/command_serializer.h"
#include "vorn/wire/deserialize_buffer.h"
#include "vorn/wire/wire_cmd_autogen.h"
#include "vorn/wire/wire_deserialize_allocator.h"
#include "vorn/wire/wire_test_objects_autogen.h"

namespace vorn::wire::testing {

// A transport that keeps every granted byte, for any size.
class CapturingSerializer final : public CommandSerializer {
  public:
    explicit CapturingSerializer(size_t maxAllocationSize = SIZE_MAX / 2)
        : maxAllocationSize_(maxAllocationSize) {}

    void* GetCmdSpace(size_t size) override {
        if (size > maxAllocationSize_) {
            return nullptr;
        }
        grants.push_back(size);
        size_t start = bytes.size();
        bytes.resize(start + size, '\xAB');
        return bytes.data() + start;
    }
    bool Flush() override { return true; }
    size_t GetMaximumAllocationSize() const override { return maxAllocationSize_; }
    void OnSerializeError() override { ++serializeErrors; }

    // The grants are made one after another into one vector, which may move while it grows: a
    // grant must be filled before the next one is asked for, as the serializer does.
    std::vector<char> bytes;
    std::vector<size_t> grants;
    int serializeErrors = 0;

  private:
    size_t maxAllocationSize_;
};

class RoundTripContext {
  public:
    // `full`: every optional part present and arrays of two or three elements; otherwise
    // every optional part absent and every array empty.
    explicit RoundTripContext(bool full) : full_(full) {}

    bool full() const { return full_; }

    // A value no other field of the record has.
    template <typename T>
    T Next() {
        ++counter_;
        if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(counter_ & 0x7FFFFFFF);
        } else if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(counter_) + static_cast<T>(0.25);
        } else if constexpr (std::is_signed_v<T>) {
            return static_cast<T>(-static_cast<int64_t>(counter_));
        } else {
            return static_cast<T>(counter_ * 0x01000193u + 7u);
        }
    }

    const char* String() {
        if (!full_) {
            return "";
        }
        strings_.push_back("text " + std::to_string(++counter_) + " of the round trip");
        return strings_.back().c_str();
    }

    size_t Count() { return full_ ? 2 + (++counter_ % 2) : 0; }

    // Zeroed storage of `count` elements that lives as long as the context.
    template <typename T>
    T* Array(size_t count) {
        storage_.emplace_back(new char[count * sizeof(T) + 1]());
        return reinterpret_cast<T*>(storage_.back().get());
    }

    template <typename Handle>
    Handle Object(ObjectType type) {
        return FakeHandle<Handle>(type, static_cast<ObjectId>(++counter_ % 1000 + 1));
    }

    // Serialises the command through the sending path, extra blocks included, and checks that
    // exactly the announced bytes were written.
    template <typename Cmd, typename... Writers>
    std::vector<char> Serialize(const Cmd& cmd, CommandExtension<Writers>... extensions) {
        CapturingSerializer transport;
        ChunkedCommandSerializer serializer(&transport);
        SendResult result = serializer.SerializeCommand(cmd, ids, extensions...);
        Expect(result == SendResult::kSent, "the command was sent");
        size_t expected = cmd.GetRequiredSize();
        ((expected += AlignToWire(extensions.size)), ...);
        Expect(transport.bytes.size() == expected, "the bytes sent are the required size");
        return transport.bytes;
    }

    // Decodes the bytes and checks that the record used all of them.
    template <typename Cmd>
    void Deserialize(const std::vector<char>& bytes, Cmd* out) {
        DeserializeBuffer buffer(bytes.data(), bytes.size());
        bool decoded = out->Deserialize(&buffer, &allocator_, ids) == WireResult::Success;
        Expect(decoded, "the command was decoded");
        Expect(buffer.BytesLeft() == 0, "the record used every byte it announced");
    }

    void Expect(bool condition, const std::string& what) {
        if (!condition) {
            mismatches.push_back(what);
        }
    }

    template <typename T>
    void ExpectSame(const T& a, const T& b, const std::string& path) {
        Expect(std::memcmp(&a, &b, sizeof(T)) == 0, path);
    }

    void ExpectSameString(const char* a, const char* b, const std::string& path) {
        Expect((a == nullptr) == (b == nullptr) && (a == nullptr || std::strcmp(a, b) == 0), path);
    }

    template <typename T>
    void ExpectSameBlock(const T* a, const T* b, uint64_t count, const std::string& path) {
        Expect(count == 0 || (a != nullptr && b != nullptr &&
                              std::memcmp(a, b, static_cast<size_t>(count) * sizeof(T)) == 0),
               path);
    }

    FakeObjectIds ids;
    std::vector<std::string> mismatches;

  private:
    bool full_;
    uint64_t counter_ = 0;
    std::deque<std::string> strings_;
    std::vector<std::unique_ptr<char[]>> storage_;
    WireDeserializeAllocator allocator_;
};

}  // namespace vorn::wire::testing

#endif  // SRC_VORN_WIRE_ROUND_TRIP_CONTEXT_H_
