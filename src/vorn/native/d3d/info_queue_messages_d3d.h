// AppendInfoQueueMessages: the debug layer's stored messages, added to an error of the runtime.

#ifndef SRC_VORN_NATIVE_D3D_INFO_QUEUE_MESSAGES_D3D_H_
#define SRC_VORN_NATIVE_D3D_INFO_QUEUE_MESSAGES_D3D_H_

#include <algorithm>
#include <cstdint>
#include <vector>

#include "absl/strings/str_format.h"
#include "vorn/native/error_data.h"
#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::native::d3d {

/// At most five of the `count` messages stored in `info_queue` (an ID3D12InfoQueue or an
/// ID3D11InfoQueue, whose records are `Message`s), each as its description and id, then the
/// number of the others; the queue is emptied. `interface_name` names the queue's interface in
/// the line of a message that cannot be read.
template <typename Message, typename InfoQueue>
void AppendInfoQueueMessages(InfoQueue* info_queue,
                             const char* interface_name,
                             uint64_t count,
                             ErrorData* error) {
    constexpr uint64_t kMostMessages = 5;
    for (uint64_t index = 0; index < std::min(count, kMostMessages); ++index) {
        SIZE_T length = 0;
        HRESULT result = info_queue->GetMessage(index, nullptr, &length);
        std::vector<uint64_t> storage;
        if (SUCCEEDED(result)) {
            // Kept in 8-byte units, so that the record at its start is aligned.
            storage.resize((length + sizeof(uint64_t) - 1) / sizeof(uint64_t));
            result =
                info_queue->GetMessage(index, reinterpret_cast<Message*>(storage.data()), &length);
        }
        if (FAILED(result)) {
            error->AppendBackendMessage(absl::StrFormat(
                " %s::GetMessage failed with %d", interface_name, static_cast<int32_t>(result)));
            continue;
        }
        const auto* message = reinterpret_cast<const Message*>(storage.data());
        error->AppendBackendMessage(
            absl::StrFormat("%s (%d)", message->pDescription, static_cast<int32_t>(message->ID)));
    }
    if (count > kMostMessages) {
        error->AppendBackendMessage(absl::StrFormat("%u messages silenced", count - kMostMessages));
    }
    info_queue->ClearStoredMessages();
}

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_INFO_QUEUE_MESSAGES_D3D_H_
