// DynamicLib: opening shared libraries through the dynamic loader and finding their symbols.

#include "vorn/common/dynamic_lib.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <utility>

namespace vorn {
namespace {

void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

// dlerror's text names the file and the reason; it is cleared by reading it.
std::string LastLoaderError(const std::string& fallback) {
    const char* text = dlerror();
    return text != nullptr ? std::string(text) : fallback;
}

struct InProcessRegistry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<const void>> libraries;
};

InProcessRegistry& GetInProcessRegistry() {
    static InProcessRegistry* registry = new InProcessRegistry();
    return *registry;
}

}  // namespace

void DynamicLib::RegisterInProcessLibrary(const std::string& filename, InProcessLibrary library) {
    auto entry = std::make_shared<const InProcess>(InProcess{filename, std::move(library)});
    InProcessRegistry& registry = GetInProcessRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.libraries[filename] = std::move(entry);
}

void DynamicLib::UnregisterInProcessLibrary(const std::string& filename) {
    InProcessRegistry& registry = GetInProcessRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.libraries.erase(filename);
}

DynamicLib::~DynamicLib() {
    Close();
}

DynamicLib::DynamicLib(DynamicLib&& other)
    : handle_(std::exchange(other.handle_, nullptr)), in_process_(std::move(other.in_process_)) {}

DynamicLib& DynamicLib::operator=(DynamicLib&& other) {
    std::swap(handle_, other.handle_);
    std::swap(in_process_, other.in_process_);
    return *this;
}

bool DynamicLib::Open(const std::string& filename, std::string* error) {
    Close();
    if (filename.empty()) {
        SetError(error, "Cannot load a library with an empty name.");
        return false;
    }
    {
        InProcessRegistry& registry = GetInProcessRegistry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto found = registry.libraries.find(filename);
        if (found != registry.libraries.end()) {
            in_process_ = std::static_pointer_cast<const InProcess>(found->second);
            return true;
        }
    }
    if (filename.front() != '/' && filename.find('/') != std::string::npos) {
        SetError(error, "Refusing to load \"" + filename +
                            "\": a relative path is resolved from the current directory; give "
                            "an absolute path or a bare library name.");
        return false;
    }
    // Resolving every symbol now turns a broken library into a failure here rather than a crash
    // at the first call; local binding keeps its symbols out of the global namespace.
    handle_ = dlopen(filename.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        SetError(error, LastLoaderError("Cannot load \"" + filename + "\"."));
        return false;
    }
    return true;
}

void* DynamicLib::GetProc(const std::string& name, std::string* error) const {
    if (in_process_ != nullptr) {
        void* proc = in_process_->library(name);
        if (proc == nullptr) {
            SetError(error,
                     "\"" + name + "\" is not exported by \"" + in_process_->filename + "\".");
        }
        return proc;
    }
    if (handle_ == nullptr) {
        SetError(error, "Cannot look up \"" + name + "\": no library is loaded.");
        return nullptr;
    }
    dlerror();
    void* proc = dlsym(handle_, name.c_str());
    if (proc == nullptr) {
        SetError(error, LastLoaderError("\"" + name + "\" is null in the library."));
    }
    return proc;
}

void DynamicLib::Close() {
    in_process_.reset();
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace vorn
