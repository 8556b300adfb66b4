// The stand-in's debug-layer message queue of a device, with its storage and retrieval filters.

#include <algorithm>
#include <cstring>

#include "absl/strings/str_format.h"
#include "vorn/platform/d3d_standin/d3d12_objects.h"

namespace vorn::platform::d3d_standin {

InfoQueue::Filter InfoQueue::CopyFilter(const D3D12_INFO_QUEUE_FILTER& filter) {
    Filter copy;
    if (filter.DenyList.pSeverityList != nullptr) {
        copy.denied_severities.assign(
            filter.DenyList.pSeverityList,
            filter.DenyList.pSeverityList + filter.DenyList.NumSeverities);
    }
    if (filter.DenyList.pIDList != nullptr) {
        copy.denied_ids.assign(filter.DenyList.pIDList,
                               filter.DenyList.pIDList + filter.DenyList.NumIDs);
    }
    return copy;
}

bool InfoQueue::Allows(const std::vector<Filter>& stack, const Message& message) {
    if (stack.empty()) {
        return true;
    }
    const Filter& top = stack.back();
    return std::find(top.denied_severities.begin(), top.denied_severities.end(),
                     message.severity) == top.denied_severities.end() &&
           std::find(top.denied_ids.begin(), top.denied_ids.end(), message.id) ==
               top.denied_ids.end();
}

std::vector<const InfoQueue::Message*> InfoQueue::RetrievableLocked() const {
    std::vector<const Message*> retrievable;
    for (const Message& message : messages_) {
        if (Allows(retrieval_filters_, message)) {
            retrievable.push_back(&message);
        }
    }
    return retrievable;
}

void InfoQueue::ClearStoredMessages() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}

// The index counts the messages that the retrieval filter lets through.
HRESULT InfoQueue::GetMessage(UINT64 index, D3D12_MESSAGE* message, SIZE_T* length) {
    if (length == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<const Message*> retrievable = RetrievableLocked();
    if (index >= retrievable.size()) {
        return E_INVALIDARG;
    }
    const Message& stored = *retrievable[index];
    SIZE_T needed = sizeof(D3D12_MESSAGE) + stored.description.size() + 1;
    if (message == nullptr) {
        *length = needed;
        return S_OK;
    }
    if (*length < needed) {
        return E_INVALIDARG;
    }
    char* text = reinterpret_cast<char*>(message + 1);
    std::memcpy(text, stored.description.c_str(), stored.description.size() + 1);
    message->Category = stored.category;
    message->Severity = stored.severity;
    message->ID = stored.id;
    message->pDescription = text;
    message->DescriptionByteLength = stored.description.size() + 1;
    return S_OK;
}

UINT64 InfoQueue::GetNumMessagesAllowedByStorageFilter() {
    return GetNumStoredMessages();
}

UINT64 InfoQueue::GetNumStoredMessages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

UINT64 InfoQueue::GetNumStoredMessagesAllowedByRetrievalFilter() {
    std::lock_guard<std::mutex> lock(mutex_);
    return RetrievableLocked().size();
}

HRESULT InfoQueue::PushStorageFilter(D3D12_INFO_QUEUE_FILTER* filter) {
    if (filter == nullptr) {
        return E_INVALIDARG;
    }
    Runtime::Get().GetCallLog().Record("ID3D12InfoQueue::PushStorageFilter");
    std::lock_guard<std::mutex> lock(mutex_);
    storage_filters_.push_back(CopyFilter(*filter));
    return S_OK;
}

void InfoQueue::PopStorageFilter() {
    Runtime::Get().GetCallLog().Record("ID3D12InfoQueue::PopStorageFilter");
    std::lock_guard<std::mutex> lock(mutex_);
    if (!storage_filters_.empty()) {
        storage_filters_.pop_back();
    }
}

UINT InfoQueue::GetStorageFilterStackSize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<UINT>(storage_filters_.size());
}

HRESULT InfoQueue::PushRetrievalFilter(D3D12_INFO_QUEUE_FILTER* filter) {
    if (filter == nullptr) {
        return E_INVALIDARG;
    }
    Runtime::Get().GetCallLog().Record("ID3D12InfoQueue::PushRetrievalFilter");
    std::lock_guard<std::mutex> lock(mutex_);
    retrieval_filters_.push_back(CopyFilter(*filter));
    return S_OK;
}

void InfoQueue::PopRetrievalFilter() {
    Runtime::Get().GetCallLog().Record("ID3D12InfoQueue::PopRetrievalFilter");
    std::lock_guard<std::mutex> lock(mutex_);
    if (!retrieval_filters_.empty()) {
        retrieval_filters_.pop_back();
    }
}

UINT InfoQueue::GetRetrievalFilterStackSize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<UINT>(retrieval_filters_.size());
}

// The storage filter drops what it denies before it is stored.
HRESULT InfoQueue::AddMessage(D3D12_MESSAGE_CATEGORY category,
                              D3D12_MESSAGE_SEVERITY severity,
                              D3D12_MESSAGE_ID id,
                              LPCSTR description) {
    if (description == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Message message = {category, severity, id, description};
    if (Allows(storage_filters_, message)) {
        messages_.push_back(std::move(message));
    }
    return S_OK;
}

}  // namespace vorn::platform::d3d_standin
