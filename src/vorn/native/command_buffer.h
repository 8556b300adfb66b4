// Command buffers: what a finished command encoder recorded, submitted at most once.

#ifndef SRC_VORN_NATIVE_COMMAND_BUFFER_H_
#define SRC_VORN_NATIVE_COMMAND_BUFFER_H_

#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class CommandEncoder;

class CommandBufferBase : public ApiObjectBase {
  public:
    static Ref<CommandBufferBase> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;
    /// A command buffer that was submitted, or whose device ended it, may not be submitted.
    MaybeError ValidateCanUseInSubmitNow() const;

  protected:
    CommandBufferBase(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor);
    CommandBufferBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~CommandBufferBase() override;

    void DestroyImpl() override;
};

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMMAND_BUFFER_H_
