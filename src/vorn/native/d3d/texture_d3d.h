// Texture: what both Direct3D textures add for the textures of external images.

#ifndef SRC_VORN_NATIVE_D3D_TEXTURE_D3D_H_
#define SRC_VORN_NATIVE_D3D_TEXTURE_D3D_H_

#include "vorn/native/execution_queue.h"
#include "vorn/native/texture.h"

namespace vorn::native::d3d {

class Texture : public TextureBase {
  public:
    /// Ends the outside owner's access: the serial after which the texture is no longer used.
    virtual ResultOrError<ExecutionSerial> EndAccess() = 0;

  protected:
    using TextureBase::TextureBase;
};

}  // namespace vorn::native::d3d

#endif  // SRC_VORN_NATIVE_D3D_TEXTURE_D3D_H_
