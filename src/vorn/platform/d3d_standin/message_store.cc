// MessageStore: the messages of a debug layer's info queue, with its storage and retrieval filters.

#include "vorn/platform/d3d_standin/message_store.h"

#include <algorithm>
#include <utility>

namespace vorn::platform::d3d_standin {

// Keeps messages in arrival order and filters them by two separate stacks of deny lists: on the
// way in, where a denied message is lost for good, and again when stored messages are counted or
// read, where it is only hidden. The top of a stack alone decides, so filters do not add up: one
// with empty lists lets everything through until it is popped, as an empty stack does. One mutex
// guards the messages and both stacks.
bool MessageStore::Allows(const std::vector<Filter>& stack, const Message& message) {
    if (stack.empty()) {
        return true;
    }
    const Filter& top = stack.back();
    return std::find(top.denied_severities.begin(), top.denied_severities.end(),
                     message.severity) == top.denied_severities.end() &&
           std::find(top.denied_ids.begin(), top.denied_ids.end(), message.id) ==
               top.denied_ids.end();
}

// The caller holds mutex_ and is done with the result before releasing it, since the pointers lead
// into messages_ and a later Add or Clear can invalidate them. Positions are renumbered: with ids
// 5, 7 and 9 stored and 7 denied, index 1 is the message with id 9.
std::vector<const MessageStore::Message*> MessageStore::RetrievableLocked() const {
    std::vector<const Message*> retrievable;
    for (const Message& message : messages_) {
        if (Allows(retrieval_filters_, message)) {
            retrievable.push_back(&message);
        }
    }
    return retrievable;
}

// The storage filter drops what it denies before it is stored.
bool MessageStore::Add(Message message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Allows(storage_filters_, message)) {
        return false;
    }
    messages_.push_back(std::move(message));
    return true;
}

void MessageStore::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}

uint64_t MessageStore::StoredCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

uint64_t MessageStore::RetrievableCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return RetrievableLocked().size();
}

void MessageStore::PushStorageFilter(Filter filter) {
    std::lock_guard<std::mutex> lock(mutex_);
    storage_filters_.push_back(std::move(filter));
}

void MessageStore::PopStorageFilter() {
    std::lock_guard<std::mutex> lock(mutex_);
    // pop_back on an empty vector is undefined, so a pop without a matching push does nothing.
    if (!storage_filters_.empty()) {
        storage_filters_.pop_back();
    }
}

UINT MessageStore::StorageFilterDepth() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<UINT>(storage_filters_.size());
}

void MessageStore::PushRetrievalFilter(Filter filter) {
    std::lock_guard<std::mutex> lock(mutex_);
    retrieval_filters_.push_back(std::move(filter));
}

void MessageStore::PopRetrievalFilter() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!retrieval_filters_.empty()) {
        retrieval_filters_.pop_back();
    }
}

UINT MessageStore::RetrievalFilterDepth() {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<UINT>(retrieval_filters_.size());
}

}  // namespace vorn::platform::d3d_standin
