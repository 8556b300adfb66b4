// What every pass encoder and the render bundle encoder share.

#include "vorn/native/programmable_encoder.h"

#include "vorn/native/device.h"

namespace vorn::native {

ProgrammableEncoder::ProgrammableEncoder(DeviceBase* device, const char* label)
    : ApiObjectBase(device, label) {}

ProgrammableEncoder::ProgrammableEncoder(DeviceBase* device, ErrorTag tag, const char* label)
    : ApiObjectBase(device, tag, label) {}

ProgrammableEncoder::~ProgrammableEncoder() = default;

void ProgrammableEncoder::DestroyImpl() {}

void ProgrammableEncoder::APIInsertDebugMarker(const char* marker_label) {}

void ProgrammableEncoder::APIPopDebugGroup() {}

void ProgrammableEncoder::APIPushDebugGroup(const char* group_label) {}

void ProgrammableEncoder::ReportNotImplemented(const char* entry_point) {
    if (!IsError()) {
        GetDevice()->ConsumeError(VORN_NOT_IMPLEMENTED_ERROR(entry_point));
    }
}

}  // namespace vorn::native
