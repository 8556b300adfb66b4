// DynamicLib: opening shared libraries through the dynamic loader and finding their symbols.

#include "vorn/common/dynamic_lib.h"

#include <dlfcn.h>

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

}  // namespace

DynamicLib::~DynamicLib() {
    Close();
}

DynamicLib::DynamicLib(DynamicLib&& other) : handle_(std::exchange(other.handle_, nullptr)) {}

DynamicLib& DynamicLib::operator=(DynamicLib&& other) {
    std::swap(handle_, other.handle_);
    return *this;
}

bool DynamicLib::Open(const std::string& filename, std::string* error) {
    Close();
    if (filename.empty()) {
        SetError(error, "Cannot load a library with an empty name.");
        return false;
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
    if (handle_ != nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
    }
}

}  // namespace vorn
