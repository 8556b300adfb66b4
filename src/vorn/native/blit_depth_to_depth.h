// The copy of a depth aspect into a subresource other than the first, by drawing.

#ifndef SRC_VORN_NATIVE_BLIT_DEPTH_TO_DEPTH_H_
#define SRC_VORN_NATIVE_BLIT_DEPTH_TO_DEPTH_H_

#include <string>

#include "vorn/native/error.h"
#include "webgpu/webgpu.h"

namespace vorn::native {

class CommandEncoder;
class DeviceBase;
struct TextureCopy;

/// The program: the full-screen triangle and `blit_to_depth`, which writes the source depth.
extern const std::string kBlitDepthToDepthShader;

/// One render pass per copied layer; source layers other than 0 are first copied into a
/// single-layer texture, which the shader reads.
MaybeError BlitDepthToDepth(DeviceBase* device,
                            CommandEncoder* encoder,
                            const TextureCopy& source,
                            const TextureCopy& destination,
                            const WGPUExtent3D& copy_size);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_BLIT_DEPTH_TO_DEPTH_H_
