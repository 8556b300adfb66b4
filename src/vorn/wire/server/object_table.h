// The server's table of one object kind: the native objects filed under the ids the client
// chose, with the generation each id was last allocated under.
#ifndef SRC_VORN_WIRE_SERVER_OBJECT_TABLE_H_
#define SRC_VORN_WIRE_SERVER_OBJECT_TABLE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/wire/object_handle.h"
#include "vorn/wire/server/memory_transfer_service.h"
#include "vorn/wire/wire_result.h"
#include "webgpu/webgpu.h"

namespace vorn::wire::server {

class Server;

enum class RecordState : uint32_t {
    Free = 0,
    // Filed for a request that has not been answered yet; no command can name it until then.
    Reserved = 1,
    Allocated = 2,
};

enum class BufferWriteMapState : uint32_t {
    NotMapped = 0,
    Mapped = 1,
    // Mapped at creation with no memory to write to (an error buffer): updates are ignored.
    MappingFailed = 2,
};

// The user data of a device's three forwarding callbacks.
struct DeviceCallbackContext {
    Server* server = nullptr;
    ObjectHandle device;
};

template <typename Handle>
struct ObjectRecordBase {
    Handle handle = nullptr;
    uint32_t generation = 0;
    RecordState state = RecordState::Free;
};

template <typename Handle>
struct ObjectRecord : ObjectRecordBase<Handle> {
    // Called when the record is allocated again.
    void ResetExtras() {}
};

template <>
struct ObjectRecord<WGPUBuffer> : ObjectRecordBase<WGPUBuffer> {
    void ResetExtras() {
        readHandle.reset();
        writeHandle.reset();
        writeMapState = BufferWriteMapState::NotMapped;
        usage = 0;
        mappedAtCreation = false;
    }

    std::unique_ptr<MemoryTransferService::ReadHandle> readHandle;
    std::unique_ptr<MemoryTransferService::WriteHandle> writeHandle;
    BufferWriteMapState writeMapState = BufferWriteMapState::NotMapped;
    WGPUBufferUsageFlags usage = 0;
    bool mappedAtCreation = false;
};

template <>
struct ObjectRecord<WGPUDevice> : ObjectRecordBase<WGPUDevice> {
    // Every allocation gets a new context, so that callbacks of an earlier device under the
    // same id never reach this one.
    void ResetExtras() { callbackContext = std::make_unique<DeviceCallbackContext>(); }

    std::unique_ptr<DeviceCallbackContext> callbackContext =
        std::make_unique<DeviceCallbackContext>();
};

// Records are found by direct indexing. A record pointer is good only until the table grows:
// code that calls a native procedure looks its record up again afterwards, since callbacks run
// inside the procedure may file new objects.
template <typename Handle>
class ObjectTable {
  public:
    // Entry 0 is never allocated, so id 0 always means no object.
    ObjectTable() { records_.emplace_back(); }

    // Files a new record under `handle`: its id may extend the table by one, or reuse a free
    // id with a greater generation. The record starts with no native object.
    WireResult Allocate(ObjectHandle handle, RecordState state, ObjectRecord<Handle>** out) {
        if (handle.id == 0 || handle.id > records_.size()) {
            return WireResult::FatalError;
        }
        if (handle.id == records_.size()) {
            records_.emplace_back();
        } else {
            ObjectRecord<Handle>& old = records_[handle.id];
            if (old.state != RecordState::Free || handle.generation <= old.generation) {
                return WireResult::FatalError;
            }
            old.ResetExtras();
        }
        ObjectRecord<Handle>& record = records_[handle.id];
        record.handle = nullptr;
        record.generation = handle.generation;
        record.state = state;
        *out = &record;
        return WireResult::Success;
    }

    // The record of an allocated id, or null.
    ObjectRecord<Handle>* Get(ObjectId id) {
        if (id >= records_.size() || records_[id].state != RecordState::Allocated) {
            return nullptr;
        }
        return &records_[id];
    }
    const ObjectRecord<Handle>* Get(ObjectId id) const {
        return const_cast<ObjectTable*>(this)->Get(id);
    }

    // The record of an id in any state, or null beyond the table.
    ObjectRecord<Handle>* GetAny(ObjectId id) {
        return id < records_.size() ? &records_[id] : nullptr;
    }

    // The handle and generation stay, for the next allocation of the id to compare against.
    void Free(ObjectId id) {
        if (id < records_.size()) {
            records_[id].state = RecordState::Free;
        }
    }

    // Frees every allocated record that holds an object, and returns those objects in id order.
    std::vector<Handle> TakeAllocatedObjects() {
        std::vector<Handle> objects;
        for (ObjectRecord<Handle>& record : records_) {
            if (record.state == RecordState::Allocated && record.handle != nullptr) {
                objects.push_back(record.handle);
                record.handle = nullptr;
                record.state = RecordState::Free;
            }
        }
        return objects;
    }

    size_t size() const { return records_.size(); }
    ObjectRecord<Handle>& operator[](size_t index) { return records_[index]; }

  private:
    std::vector<ObjectRecord<Handle>> records_;
};

// An object that a command names by a plain id, looked up by its handler.
template <typename Handle>
struct KnownObject {
    ObjectId id = 0;
    // The generation of its record when the command was handled.
    uint32_t generation = 0;
    Handle handle = nullptr;
};

}  // namespace vorn::wire::server

#endif  // SRC_VORN_WIRE_SERVER_OBJECT_TABLE_H_
