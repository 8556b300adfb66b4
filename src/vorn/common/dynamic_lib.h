// DynamicLib: a shared library loaded at run time, closed with the object.

#ifndef SRC_VORN_COMMON_DYNAMIC_LIB_H_
#define SRC_VORN_COMMON_DYNAMIC_LIB_H_

#include <functional>
#include <memory>
#include <string>

namespace vorn {

/// A library that this process provides itself under a platform library's name: it answers the
/// address of one of its exported symbols by name, or null for a symbol it does not export.
using InProcessLibrary = std::function<void*(const std::string& symbol)>;

/// A shared library loaded at run time, closed when the object ends. Movable, not copyable.
class DynamicLib {
  public:
    DynamicLib() = default;
    ~DynamicLib();

    DynamicLib(const DynamicLib&) = delete;
    DynamicLib& operator=(const DynamicLib&) = delete;

    /// Takes the other's library; the other is left closed.
    DynamicLib(DynamicLib&& other);
    /// Exchanges the two libraries: the one held before is closed when `other` ends.
    DynamicLib& operator=(DynamicLib&& other);

    bool Valid() const { return handle_ != nullptr || in_process_ != nullptr; }

    /// Loads `filename`, an absolute path or a bare library name that the system looks up in its
    /// standard search path. Names that would be looked up from the current directory (relative
    /// paths such as "./x.so" or "lib/x.so") and the empty name are refused. A library this
    /// object held before is closed first. On failure, sets `error` (when given) to a readable
    /// reason and returns false.
    bool Open(const std::string& filename, std::string* error = nullptr);

    /// The address of the exported symbol `name`, or null (with `error` set when given).
    void* GetProc(const std::string& name, std::string* error = nullptr) const;

    /// Closes the library when one is loaded; does nothing otherwise.
    void Close();

    /// From now on, `Open(filename)` opens `library` instead of asking the system's loader; the
    /// name is matched exactly. Replaces an earlier registration under the same name. Libraries
    /// opened before keep what they opened. Safe to call from any thread.
    static void RegisterInProcessLibrary(const std::string& filename, InProcessLibrary library);
    /// Ends the registration under `filename`, if any; `Open` asks the loader again.
    static void UnregisterInProcessLibrary(const std::string& filename);

  private:
    struct InProcess {
        std::string filename;
        InProcessLibrary library;
    };

    void* handle_ = nullptr;
    std::shared_ptr<const InProcess> in_process_;
};

}  // namespace vorn

#endif  // SRC_VORN_COMMON_DYNAMIC_LIB_H_
