// The validation of render pass descriptors, attachment by attachment.

#ifndef SRC_VORN_NATIVE_RENDER_PASS_VALIDATION_H_
#define SRC_VORN_NATIVE_RENDER_PASS_VALIDATION_H_

#include <cstdint>

#include "vorn/native/bind_group.h"
#include "vorn/native/error.h"
#include "webgpu/webgpu.h"

// The validation of a render pass descriptor. It only reads; on success the in-out values hold
// the pass's common width and height, its sample count (the implicit one when set) and its
// implicit sample count (0 when none was asked for). Each value starts at 0, meaning that no
// attachment has set it yet.

namespace vorn::native {

class DeviceBase;
class TextureViewBase;

MaybeError ValidateRenderPassDescriptor(const DeviceBase* device,
                                        const WGPURenderPassDescriptor* descriptor,
                                        uint32_t* width,
                                        uint32_t* height,
                                        uint32_t* sample_count,
                                        uint32_t* implicit_sample_count,
                                        UsageValidationMode mode);
MaybeError ValidateRenderPassColorAttachment(const DeviceBase* device,
                                             const WGPURenderPassColorAttachment& attachment,
                                             uint32_t* width,
                                             uint32_t* height,
                                             uint32_t* sample_count,
                                             uint32_t* implicit_sample_count,
                                             UsageValidationMode mode);
MaybeError ValidateRenderPassDepthStencilAttachment(
    const DeviceBase* device,
    const WGPURenderPassDepthStencilAttachment& attachment,
    uint32_t* width,
    uint32_t* height,
    uint32_t* sample_count,
    UsageValidationMode mode);
MaybeError ValidateRenderPassPLS(const DeviceBase* device,
                                 const WGPURenderPassPixelLocalStorage& pixel_local_storage,
                                 uint32_t* width,
                                 uint32_t* height,
                                 uint32_t* sample_count,
                                 uint32_t implicit_sample_count,
                                 UsageValidationMode mode);

/// Shared by every kind of attachment.
MaybeError ValidateOrSetColorAttachmentSampleCount(const TextureViewBase* view,
                                                   uint32_t implicit_sample_count,
                                                   uint32_t* sample_count);
MaybeError ValidateAttachmentArrayLayersAndLevelCount(const TextureViewBase* view);
MaybeError ValidateOrSetAttachmentSize(const TextureViewBase* view,
                                       uint32_t* width,
                                       uint32_t* height);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_RENDER_PASS_VALIDATION_H_
