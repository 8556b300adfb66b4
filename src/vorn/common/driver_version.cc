// DriverVersion: assignment, copies and the dotted text form.

#include "vorn/common/driver_version.h"

#include <algorithm>
#include <utility>

#include "vorn/common/assert.h"

namespace vorn {

DriverVersion::DriverVersion(std::initializer_list<uint16_t> components) {
    Assign(components.begin(), components.size());
}

DriverVersion::DriverVersion(const uint16_t* components, size_t count) {
    Assign(components, count);
}

DriverVersion::DriverVersion(const DriverVersion& other) {
    Assign(other.Data(), other.size_);
}

DriverVersion& DriverVersion::operator=(const DriverVersion& other) {
    if (&other != this) {
        Assign(other.Data(), other.size_);
    }
    return *this;
}

DriverVersion::DriverVersion(DriverVersion&& other) {
    *this = std::move(other);
}

DriverVersion& DriverVersion::operator=(DriverVersion&& other) {
    if (&other != this) {
        std::copy_n(other.inline_, kInlineCapacity, inline_);
        heap_ = std::move(other.heap_);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void DriverVersion::Assign(const uint16_t* components, size_t count) {
    if (count <= kInlineCapacity) {
        heap_ = nullptr;
        std::copy_n(components, count, inline_);
    } else {
        heap_ = std::make_unique<uint16_t[]>(count);
        std::copy_n(components, count, heap_.get());
    }
    size_ = count;
}

uint16_t DriverVersion::operator[](size_t index) const {
    VORN_ASSERT(index < size_);
    return index < size_ ? Data()[index] : 0;
}

std::string DriverVersion::ToString() const {
    std::string text;
    for (size_t i = 0; i < size_; ++i) {
        if (i != 0) {
            text.push_back('.');
        }
        text.append(std::to_string(Data()[i]));
    }
    return text;
}

}  // namespace vorn
