// DynamicLib: a shared library loaded at run time, closed with the object.

#ifndef SRC_VORN_COMMON_DYNAMIC_LIB_H_
#define SRC_VORN_COMMON_DYNAMIC_LIB_H_

#include <string>

namespace vorn {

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

    bool Valid() const { return handle_ != nullptr; }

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

  private:
    void* handle_ = nullptr;
};

}  // namespace vorn

#endif  // SRC_VORN_COMMON_DYNAMIC_LIB_H_
