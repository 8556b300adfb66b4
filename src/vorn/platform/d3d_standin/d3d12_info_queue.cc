// The stand-in's debug-layer message queue of a device, with its storage and retrieval filters.

#include "vorn/platform/d3d_standin/d3d12_objects.h"

namespace vorn::platform::d3d_standin {

// Answers the debug layer's queue calls by forwarding them to one message store, which holds the
// messages and both filter stacks. Pushing or popping a filter is also entered in the runtime's
// call log, while adding, reading, counting and clearing messages leave no entry there. A null
// filter or description is turned away before the store or the log is touched.
void InfoQueue::ClearStoredMessages() {
    store_.Clear();
}

HRESULT InfoQueue::GetMessage(UINT64 index, D3D12_MESSAGE* message, SIZE_T* length) {
    return store_.Read(index, message, length);
}

// Gives the same number as GetNumStoredMessages, since both read the store's stored count.
UINT64 InfoQueue::GetNumMessagesAllowedByStorageFilter() {
    return store_.StoredCount();
}

UINT64 InfoQueue::GetNumStoredMessages() {
    return store_.StoredCount();
}

UINT64 InfoQueue::GetNumStoredMessagesAllowedByRetrievalFilter() {
    return store_.RetrievableCount();
}

HRESULT InfoQueue::PushStorageFilter(D3D12_INFO_QUEUE_FILTER* filter) {
    if (filter == nullptr) {
        return E_INVALIDARG;
    }
    Runtime::Get().GetCallLog().Record("ID3D12InfoQueue::PushStorageFilter");
    // The store is given what CopyFilter makes of the filter, not the caller's pointer.
    store_.PushStorageFilter(MessageStore::CopyFilter(*filter));
    return S_OK;
}

void InfoQueue::PopStorageFilter() {
    Runtime::Get().GetCallLog().Record("ID3D12InfoQueue::PopStorageFilter");
    store_.PopStorageFilter();
}

UINT InfoQueue::GetStorageFilterStackSize() {
    return store_.StorageFilterDepth();
}

HRESULT InfoQueue::PushRetrievalFilter(D3D12_INFO_QUEUE_FILTER* filter) {
    if (filter == nullptr) {
        return E_INVALIDARG;
    }
    Runtime::Get().GetCallLog().Record("ID3D12InfoQueue::PushRetrievalFilter");
    store_.PushRetrievalFilter(MessageStore::CopyFilter(*filter));
    return S_OK;
}

void InfoQueue::PopRetrievalFilter() {
    Runtime::Get().GetCallLog().Record("ID3D12InfoQueue::PopRetrievalFilter");
    store_.PopRetrievalFilter();
}

UINT InfoQueue::GetRetrievalFilterStackSize() {
    return store_.RetrievalFilterDepth();
}

HRESULT InfoQueue::AddMessage(D3D12_MESSAGE_CATEGORY category,
                              D3D12_MESSAGE_SEVERITY severity,
                              D3D12_MESSAGE_ID id,
                              LPCSTR description) {
    // Only null is refused; an empty description is stored like any other.
    if (description == nullptr) {
        return E_INVALIDARG;
    }
    store_.Add({category, severity, id, description});
    return S_OK;
}

}  // namespace vorn::platform::d3d_standin
