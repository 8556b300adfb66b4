// MessageStore: the messages of a debug layer's info queue, with its storage and retrieval filters.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_MESSAGE_STORE_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_MESSAGE_STORE_H_

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vorn/platform/d3d_headers/d3d_headers.h"

namespace vorn::platform::d3d_standin {

/// Shared by the Direct3D 12 and 11 info queues, whose records differ only in their types.
/// Messages are stored unless the top storage filter denies their severity or id, and counted
/// and read back through the top retrieval filter. Thread-safe.
class MessageStore {
  public:
    struct Message {
        int category;
        int severity;
        int id;
        std::string description;
    };
    /// The deny lists of one filter.
    struct Filter {
        std::vector<int> denied_severities;
        std::vector<int> denied_ids;
    };

    template <typename FilterDesc>
    static Filter CopyFilter(const FilterDesc& filter) {
        Filter copy;
        for (UINT i = 0;
             filter.DenyList.pSeverityList != nullptr && i < filter.DenyList.NumSeverities; ++i) {
            copy.denied_severities.push_back(static_cast<int>(filter.DenyList.pSeverityList[i]));
        }
        for (UINT i = 0; filter.DenyList.pIDList != nullptr && i < filter.DenyList.NumIDs; ++i) {
            copy.denied_ids.push_back(static_cast<int>(filter.DenyList.pIDList[i]));
        }
        return copy;
    }

    /// Whether the message was stored.
    bool Add(Message message);
    void Clear();
    uint64_t StoredCount();
    uint64_t RetrievableCount();
    void PushStorageFilter(Filter filter);
    void PopStorageFilter();
    UINT StorageFilterDepth();
    void PushRetrievalFilter(Filter filter);
    void PopRetrievalFilter();
    UINT RetrievalFilterDepth();

    /// As the platform's GetMessage: the index counts the retrievable messages; without a record
    /// the length needed is answered, and a record is the message followed by its text.
    template <typename Record>
    HRESULT Read(uint64_t index, Record* record, SIZE_T* length) {
        if (length == nullptr) {
            return E_INVALIDARG;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<const Message*> retrievable = RetrievableLocked();
        if (index >= retrievable.size()) {
            return E_INVALIDARG;
        }
        const Message& stored = *retrievable[index];
        SIZE_T needed = sizeof(Record) + stored.description.size() + 1;
        if (record == nullptr) {
            *length = needed;
            return S_OK;
        }
        if (*length < needed) {
            return E_INVALIDARG;
        }
        char* text = reinterpret_cast<char*>(record + 1);
        std::memcpy(text, stored.description.c_str(), stored.description.size() + 1);
        record->Category = static_cast<decltype(record->Category)>(stored.category);
        record->Severity = static_cast<decltype(record->Severity)>(stored.severity);
        record->ID = static_cast<decltype(record->ID)>(stored.id);
        record->pDescription = text;
        record->DescriptionByteLength = stored.description.size() + 1;
        return S_OK;
    }

  private:
    static bool Allows(const std::vector<Filter>& stack, const Message& message);
    std::vector<const Message*> RetrievableLocked() const;

    std::mutex mutex_;
    std::vector<Message> messages_;
    std::vector<Filter> storage_filters_;
    std::vector<Filter> retrieval_filters_;
};

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_MESSAGE_STORE_H_
