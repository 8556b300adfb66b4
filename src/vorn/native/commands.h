// The records of the command stream: one per command id, the contract with every backend.

#ifndef SRC_VORN_NATIVE_COMMANDS_H_
#define SRC_VORN_NATIVE_COMMANDS_H_

#include <array>
#include <cstdint>
#include <string>

#include "vorn/common/ref_counted.h"
#include "vorn/native/attachment_state.h"
#include "vorn/native/error.h"
#include "vorn/native/texture.h"
#include "webgpu/webgpu.h"

// The records of the command stream. The ids, the order of the fields and their types are a
// fixed contract between the encoders, which construct the records in place, and every backend,
// which walks them with `CommandIterator` and switches on the id. A `Ref` field owns one reference,
// released by `FreeCommands`; trailing data is written as its own entry right after its record (see
// command_allocator.h).
//
// When adding a command: give it the next id, add its record here, and teach `FreeCommands` and
// `SkipCommand` (commands.cc) what it owns and which trailing data it carries.

namespace vorn::native {

class BindGroupBase;
class BufferBase;
class CommandAllocator;
class CommandIterator;
class ComputePipelineBase;
class QuerySetBase;
class RenderBundleBase;
class RenderPipelineBase;
class TextureViewBase;

/// A query index or stride that is not given.
inline constexpr uint32_t kUndefinedIndex = 0xFFFFFFFF;

enum class Command : uint32_t {
    BeginComputePass = 0,
    BeginOcclusionQuery = 1,
    BeginRenderPass = 2,
    ClearBuffer = 3,
    CopyBufferToBuffer = 4,
    CopyBufferToTexture = 5,
    CopyTextureToBuffer = 6,
    CopyTextureToTexture = 7,
    Dispatch = 8,
    DispatchIndirect = 9,
    Draw = 10,
    DrawIndexed = 11,
    DrawIndirect = 12,
    DrawIndexedIndirect = 13,
    EndComputePass = 14,
    EndOcclusionQuery = 15,
    EndRenderPass = 16,
    ExecuteBundles = 17,
    InsertDebugMarker = 18,
    PixelLocalStorageBarrier = 19,
    PopDebugGroup = 20,
    PushDebugGroup = 21,
    ResolveQuerySet = 22,
    SetComputePipeline = 23,
    SetRenderPipeline = 24,
    SetStencilReference = 25,
    SetViewport = 26,
    SetScissorRect = 27,
    SetBlendConstant = 28,
    SetBindGroup = 29,
    SetIndexBuffer = 30,
    SetVertexBuffer = 31,
    WriteBuffer = 32,
    WriteTimestamp = 33,
};

inline constexpr uint32_t kCommandCount = 34;

/// The buffer end of a copy.
struct BufferCopy {
    Ref<BufferBase> buffer;
    uint64_t offset = 0;
    uint32_t bytesPerRow = 0;
    uint32_t rowsPerImage = 0;
};

using Extent3D = WGPUExtent3D;

struct ColorAttachmentRecord {
    Ref<TextureViewBase> view;
    uint32_t depthSlice = 0;
    Ref<TextureViewBase> resolveTarget;
    uint32_t loadOp = WGPULoadOp_Undefined;
    uint32_t storeOp = WGPUStoreOp_Undefined;
    WGPUColor clearColor = {0, 0, 0, 0};
};

struct DepthStencilAttachmentRecord {
    Ref<TextureViewBase> view;
    uint32_t depthLoadOp = WGPULoadOp_Undefined;
    uint32_t depthStoreOp = WGPUStoreOp_Undefined;
    uint32_t stencilLoadOp = WGPULoadOp_Undefined;
    uint32_t stencilStoreOp = WGPUStoreOp_Undefined;
    float clearDepth = 0;
    uint32_t clearStencil = 0;
    bool depthReadOnly = false;
    bool stencilReadOnly = false;
};

struct PassTimestampWrites {
    Ref<QuerySetBase> querySet;
    uint32_t beginningOfPassWriteIndex = kUndefinedIndex;
    uint32_t endOfPassWriteIndex = kUndefinedIndex;
};

// Records, in the order of their ids. Those without fields still take the size of an empty
// structure in the stream.

struct BeginComputePassCmd {
    BeginComputePassCmd();
    ~BeginComputePassCmd();

    PassTimestampWrites timestampWrites;
    std::string label;
};

struct BeginOcclusionQueryCmd {
    Ref<QuerySetBase> querySet;
    uint32_t queryIndex;
};

struct BeginRenderPassCmd {
    BeginRenderPassCmd();
    ~BeginRenderPassCmd();

    Ref<AttachmentState> attachmentState;
    /// Only the slots of the attachment state's colour mask are filled.
    std::array<ColorAttachmentRecord, kMaxColorAttachments> colorAttachments;
    DepthStencilAttachmentRecord depthStencilAttachment;
    uint32_t width = 0;
    uint32_t height = 0;
    Ref<QuerySetBase> occlusionQuerySet;
    PassTimestampWrites timestampWrites;
    std::string label;
};

struct ClearBufferCmd {
    Ref<BufferBase> buffer;
    uint64_t offset;
    uint64_t size;
};

struct CopyBufferToBufferCmd {
    Ref<BufferBase> source;
    uint64_t sourceOffset;
    Ref<BufferBase> destination;
    uint64_t destinationOffset;
    uint64_t size;
};

struct CopyBufferToTextureCmd {
    BufferCopy source;
    TextureCopy destination;
    Extent3D copySize;
};

struct CopyTextureToBufferCmd {
    TextureCopy source;
    BufferCopy destination;
    Extent3D copySize;
};

struct CopyTextureToTextureCmd {
    TextureCopy source;
    TextureCopy destination;
    Extent3D copySize;
};

struct DispatchCmd {
    uint32_t x;
    uint32_t y;
    uint32_t z;
};

struct DispatchIndirectCmd {
    Ref<BufferBase> indirectBuffer;
    uint64_t indirectOffset;
};

struct DrawCmd {
    uint32_t vertexCount;
    uint32_t instanceCount;
    uint32_t firstVertex;
    uint32_t firstInstance;
};

struct DrawIndexedCmd {
    uint32_t indexCount;
    uint32_t instanceCount;
    uint32_t firstIndex;
    int32_t baseVertex;
    uint32_t firstInstance;
};

/// The buffer is empty while the draw waits for the validation of its parameters; it is set
/// before the pass's commands are committed, so backends never see it empty.
struct DrawIndirectCmd {
    Ref<BufferBase> indirectBuffer;
    uint64_t indirectOffset;
};

struct DrawIndexedIndirectCmd {
    Ref<BufferBase> indirectBuffer;
    uint64_t indirectOffset;
};

struct EndComputePassCmd {};

struct EndOcclusionQueryCmd {
    Ref<QuerySetBase> querySet;
    uint32_t queryIndex;
};

struct EndRenderPassCmd {};

/// Trailing data: `count` references to the bundles, each owned, also when the count is 0.
struct ExecuteBundlesCmd {
    uint32_t count;
};

/// Trailing data: the `length` bytes of the label and a zero byte.
struct InsertDebugMarkerCmd {
    uint32_t length;
};

struct PixelLocalStorageBarrierCmd {};

struct PopDebugGroupCmd {};

/// Trailing data as for `InsertDebugMarkerCmd`.
struct PushDebugGroupCmd {
    uint32_t length;
};

struct ResolveQuerySetCmd {
    Ref<QuerySetBase> querySet;
    uint32_t firstQuery;
    uint32_t queryCount;
    Ref<BufferBase> destination;
    uint64_t destinationOffset;
};

struct SetComputePipelineCmd {
    Ref<ComputePipelineBase> pipeline;
};

struct SetRenderPipelineCmd {
    Ref<RenderPipelineBase> pipeline;
};

/// The low 8 bits of the reference the application gave.
struct SetStencilReferenceCmd {
    uint32_t reference;
};

struct SetViewportCmd {
    float x;
    float y;
    float width;
    float height;
    float minDepth;
    float maxDepth;
};

struct SetScissorRectCmd {
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
};

struct SetBlendConstantCmd {
    double red;
    double green;
    double blue;
    double alpha;
};

/// Trailing data, only when the count is not 0: the u32 dynamic offsets.
struct SetBindGroupCmd {
    uint32_t index;
    Ref<BindGroupBase> group;
    uint32_t dynamicOffsetCount;
};

struct SetIndexBufferCmd {
    Ref<BufferBase> buffer;
    uint32_t format;
    uint64_t offset;
    uint64_t size;
};

struct SetVertexBufferCmd {
    uint32_t slot;
    Ref<BufferBase> buffer;
    uint64_t offset;
    uint64_t size;
};

/// Trailing data, also for size 0: the `size` bytes to write.
struct WriteBufferCmd {
    Ref<BufferBase> buffer;
    uint64_t offset;
    uint64_t size;
};

struct WriteTimestampCmd {
    Ref<QuerySetBase> querySet;
    uint32_t queryIndex;
};

/// Storage for a record of TYPE after the id ID in the allocator, as VAR (not yet constructed);
/// when no memory is left, returns an out-of-memory error from the enclosing function.
#define VORN_TRY_ALLOCATE_COMMAND(VAR, ALLOCATOR, TYPE, ID)                          \
    TYPE* VAR = (ALLOCATOR)->template Allocate<TYPE>(ID);                            \
    if (VAR == nullptr) [[unlikely]] {                                               \
        return VORN_OUT_OF_MEMORY_ERROR("Not enough memory to record the command."); \
    }

/// Records a debug marker or a push of a debug group (`type`) with its label and a zero byte as
/// trailing data.
MaybeError RecordDebugLabel(CommandAllocator* allocator, Command type, const char* label);
MaybeError RecordPopDebugGroup(CommandAllocator* allocator);

/// Destroys every record of the stream, releasing what it owns, and frees the blocks.
void FreeCommands(CommandIterator* commands);
/// Steps over the record of `type`, whose id was just read, and its trailing data; releases
/// nothing. An id outside the commands leaves the iterator as it is.
void SkipCommand(CommandIterator* commands, Command type);

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_COMMANDS_H_
