// What every pass encoder and the render bundle encoder share.

#ifndef SRC_VORN_NATIVE_PROGRAMMABLE_ENCODER_H_
#define SRC_VORN_NATIVE_PROGRAMMABLE_ENCODER_H_

#include "vorn/native/object_base.h"

// What every pass encoder and the render bundle encoder share. Encoding comes with the command
// encoding subsystem; until then the operations that would record work report that they are not
// implemented, and the debug markers, which change nothing that runs, are accepted.

namespace vorn::native {

class ProgrammableEncoder : public ApiObjectBase {
  public:
    void APIInsertDebugMarker(const char* marker_label);
    void APIPopDebugGroup();
    void APIPushDebugGroup(const char* group_label);

  protected:
    ProgrammableEncoder(DeviceBase* device, const char* label);
    ProgrammableEncoder(DeviceBase* device, ErrorTag tag, const char* label);
    ~ProgrammableEncoder() override;

    void DestroyImpl() override;
    /// Reports an operation that cannot be encoded yet, unless this is an error encoder, whose
    /// error was reported when it was made.
    void ReportNotImplemented(const char* entry_point);
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_PROGRAMMABLE_ENCODER_H_
