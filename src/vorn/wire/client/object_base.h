// The base of every client object: its client, its wire identity and the application's count
// of references.
#ifndef SRC_VORN_WIRE_CLIENT_OBJECT_BASE_H_
#define SRC_VORN_WIRE_CLIENT_OBJECT_BASE_H_

#include <cstdint>

#include "vorn/common/linked_list.h"
#include "vorn/wire/object_handle.h"

namespace vorn::wire::client {

class Client;

struct ObjectBaseParams {
    Client* client;
    ObjectHandle handle;
};

// Linked into its client's list of live objects of its kind, in creation order.
class ObjectBase : public LinkNode<ObjectBase> {
  public:
    explicit ObjectBase(const ObjectBaseParams& params)
        : client_(params.client), handle_(params.handle) {}
    virtual ~ObjectBase() = default;

    // Called once per live object when the client disconnects.
    virtual void OnDisconnect() {}

    Client* GetClient() const { return client_; }
    const ObjectHandle& GetWireHandle() const { return handle_; }
    ObjectId GetWireId() const { return handle_.id; }

    void Reference() { ++refcount_; }
    // True when the count reaches zero.
    bool Release() { return --refcount_ == 0; }

    // Set when the registry has taken the object out to delete it: what its destructor's
    // callbacks do with it (a release) must not retire it twice.
    bool IsRetired() const { return retired_; }
    void MarkRetired() { retired_ = true; }

  private:
    Client* client_;
    ObjectHandle handle_;
    // The application's references; one thread drives a client, so a plain integer.
    uint32_t refcount_ = 1;
    bool retired_ = false;
};

}  // namespace vorn::wire::client

#endif  // SRC_VORN_WIRE_CLIENT_OBJECT_BASE_H_
