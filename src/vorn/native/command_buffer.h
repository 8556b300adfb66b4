// Command buffers: what a finished command encoder recorded, submitted at most once.

#ifndef SRC_VORN_NATIVE_COMMAND_BUFFER_H_
#define SRC_VORN_NATIVE_COMMAND_BUFFER_H_

#include <array>
#include <cstdint>
#include <string>

#include "vorn/native/command_allocator.h"
#include "vorn/native/error.h"
#include "vorn/native/object_base.h"
#include "vorn/native/pass_resource_usage.h"
#include "vorn/native/subresource.h"
#include "webgpu/webgpu.h"

// Command buffers own the recorded command stream and the resource usages of their passes from
// the encoder's finish until they are submitted (once) or released. Backends derive their command
// buffers from `CommandBufferBase` and read them through `GetCommands` and `GetResourceUsages`,
// with the helpers at the end of this file.

namespace vorn::native {

class CommandEncoder;
class TextureBase;
struct BeginRenderPassCmd;
struct CopyTextureToBufferCmd;
struct TextureCopy;

class CommandBufferBase : public ApiObjectBase {
  public:
    static Ref<CommandBufferBase> MakeError(DeviceBase* device, const char* label);

    ObjectType GetType() const override;
    /// "CommandBuffer", the label, and "from CommandEncoder" with the encoder's label.
    void FormatLabel(absl::FormatSink* sink) const override;

    /// A command buffer that was submitted, or whose device ended it, may not be submitted.
    MaybeError ValidateCanUseInSubmitNow() const;
    const CommandBufferResourceUsage& GetResourceUsages() const { return resource_usages_; }
    CommandIterator* GetCommands() { return &commands_; }
    const std::string& GetEncoderLabel() const { return encoder_label_; }
    void SetEncoderLabel(std::string label) { encoder_label_ = std::move(label); }

  protected:
    /// Takes the encoder's commands and usages.
    CommandBufferBase(CommandEncoder* encoder, const WGPUCommandBufferDescriptor* descriptor);
    CommandBufferBase(DeviceBase* device, ErrorTag tag, const char* label);
    ~CommandBufferBase() override;

    /// Frees the commands, releasing everything they reference.
    void DestroyImpl() override;

  private:
    CommandIterator commands_;
    CommandBufferResourceUsage resource_usages_;
    std::string encoder_label_;
};

// What backends share when they translate a command buffer.

/// Turns loads of never-written attachment contents into clears and keeps the initialized state
/// of the attachments' subresources; backends call it right before they translate the record.
void LazyClearRenderPassAttachments(BeginRenderPassCmd* render_pass);
/// The copy writes the whole of the level.
bool IsCompleteSubresourceCopiedTo(const TextureBase* texture,
                                   const WGPUExtent3D& copy_size,
                                   uint32_t mip_level);
SubresourceRange GetSubresourcesAffectedByCopy(const TextureCopy& copy,
                                               const WGPUExtent3D& copy_size);
/// The copy overwrites every byte of its destination buffer.
bool IsFullBufferOverwrittenInTextureToBufferCopy(const CopyTextureToBufferCmd* copy);

/// A clear colour for float, signed-integer and unsigned-integer attachments; the integer forms
/// truncate toward zero.
std::array<float, 4> ToFloatColor(const WGPUColor& color);
std::array<int32_t, 4> ToInt32Color(const WGPUColor& color);
std::array<uint32_t, 4> ToUInt32Color(const WGPUColor& color);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMMAND_BUFFER_H_
