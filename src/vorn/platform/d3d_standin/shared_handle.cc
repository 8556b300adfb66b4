// Shared handles: the platform's handles that name a fence or a texture to other devices.

#include "vorn/platform/d3d_standin/shared_handle.h"

#include <map>
#include <mutex>
#include <utility>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn::platform::d3d_standin {
namespace {

// The objects behind shared handles, by the identity of the file that the handle's descriptor
// names: duplicates of a descriptor name the same file.
struct SharedObjects {
    std::mutex mutex;
    std::map<std::pair<dev_t, ino_t>, std::weak_ptr<Shareable>> objects;
};

SharedObjects& GetSharedObjects() {
    static SharedObjects* shared = new SharedObjects();
    return *shared;
}

bool FileIdentity(int descriptor, std::pair<dev_t, ino_t>* identity) {
    struct stat status = {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0) {
        return false;
    }
    *identity = {status.st_dev, status.st_ino};
    return true;
}

}  // namespace

HANDLE ShareObject(const std::shared_ptr<Shareable>& object) {
    // A memory file of its own has an identity of its own, unlike eventfds, which share one.
    int descriptor = memfd_create("vorn-d3d-shared-handle", MFD_CLOEXEC);
    std::pair<dev_t, ino_t> identity;
    if (!FileIdentity(descriptor, &identity)) {
        if (descriptor >= 0) {
            close(descriptor);
        }
        return nullptr;
    }
    SharedObjects& shared = GetSharedObjects();
    std::lock_guard<std::mutex> lock(shared.mutex);
    std::erase_if(shared.objects, [](const auto& entry) { return entry.second.expired(); });
    shared.objects[identity] = object;
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor) + 1);
}

std::shared_ptr<Shareable> OpenSharedShareable(HANDLE handle) {
    std::pair<dev_t, ino_t> identity;
    if (handle == nullptr ||
        !FileIdentity(static_cast<int>(reinterpret_cast<intptr_t>(handle) - 1), &identity)) {
        return nullptr;
    }
    SharedObjects& shared = GetSharedObjects();
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto found = shared.objects.find(identity);
    return found != shared.objects.end() ? found->second.lock() : nullptr;
}

}  // namespace vorn::platform::d3d_standin
