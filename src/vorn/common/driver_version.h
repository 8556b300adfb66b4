// DriverVersion: a driver version as an ordered list of 16-bit components.

#ifndef SRC_VORN_COMMON_DRIVER_VERSION_H_
#define SRC_VORN_COMMON_DRIVER_VERSION_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

namespace vorn {

/// A driver version as an ordered list of 16-bit components, such as 31.0.101.2114. Up to four
/// components live inside the object; longer lists go to the heap.
class DriverVersion {
  public:
    DriverVersion() = default;
    DriverVersion(std::initializer_list<uint16_t> components);
    DriverVersion(const uint16_t* components, size_t count);

    DriverVersion(const DriverVersion& other);
    DriverVersion& operator=(const DriverVersion& other);
    /// The moved-from version is left empty.
    DriverVersion(DriverVersion&& other);
    DriverVersion& operator=(DriverVersion&& other);

    size_t Size() const { return size_; }
    /// The component at `index`, which must be below `Size()` (0 is returned beyond it).
    uint16_t operator[](size_t index) const;

    /// The components in decimal joined by "."; the empty text for an empty version.
    std::string ToString() const;

  private:
    static constexpr size_t kInlineCapacity = 4;

    void Assign(const uint16_t* components, size_t count);
    const uint16_t* Data() const { return heap_ != nullptr ? heap_.get() : inline_; }

    uint16_t inline_[kInlineCapacity] = {};
    std::unique_ptr<uint16_t[]> heap_;
    size_t size_ = 0;
};

}  // namespace vorn

#endif  // SRC_VORN_COMMON_DRIVER_VERSION_H_
