// The copy of a texture into a buffer by a compute pass, for the formats a backend cannot copy.

#include "vorn/native/blit_texture_to_buffer.h"

#include <algorithm>
#include <limits>

#include "vorn/native/bind_group.h"
#include "vorn/native/bind_group_layout.h"
#include "vorn/native/binding_info.h"
#include "vorn/native/buffer.h"
#include "vorn/native/command_encoder.h"
#include "vorn/native/commands.h"
#include "vorn/native/compute_pass_encoder.h"
#include "vorn/native/compute_pipeline.h"
#include "vorn/native/device.h"
#include "vorn/native/internal_pipeline_store.h"
#include "vorn/native/pipeline_layout.h"
#include "vorn/native/shader_module.h"
#include "vorn/native/texture.h"
#include "vorn/native/texture_view.h"
#include "vorn/native/utils/wgpu_helpers.h"

namespace vorn::native {
namespace {

// The part every format shares. `locateByte` says which byte of the copy a byte of the bound
// range holds: (column byte, row, image, 1), or w = 0 for a byte outside the copy. The functions
// of plain values branch with `if` alone, so that they read the same run on the host.
constexpr char kShared[] = R"(
@group(0) @binding(1) var<storage, read_write> dst_buf : array<u32>;

struct Params {
  srcOrigin : vec3u,
  texelByteSize : u32,
  srcExtent : vec3u,
  mipLevel : u32,
  bytesPerRow : u32,
  rowsPerImage : u32,
  offset : u32,
  wordsPerRow : u32,
}

@group(0) @binding(2) var<uniform> params : Params;

override workgroupSizeX : u32;
override workgroupSizeY : u32;

fn locateByte(address : u32, offset : u32, bytes_per_row : u32, rows_per_image : u32,
              row_bytes : u32, rows : u32, images : u32) -> vec4u {
  if (address < offset) {
    return vec4u(0u);
  }
  let relative = address - offset;
  let image_bytes = bytes_per_row * rows_per_image;
  let image = relative / image_bytes;
  let in_image = relative % image_bytes;
  let row = in_image / bytes_per_row;
  let column = in_image % bytes_per_row;
  if (image >= images) {
    return vec4u(0u);
  }
  if (row >= rows) {
    return vec4u(0u);
  }
  if (column >= row_bytes) {
    return vec4u(0u);
  }
  return vec4u(column, row, image, 1u);
}

fn isCopiedByte(address : u32, row_start : u32, offset : u32, bytes_per_row : u32,
                rows_per_image : u32, row_bytes : u32, rows : u32, images : u32) -> bool {
  if (address >= row_start) {
    return false;
  }
  return locateByte(address, offset, bytes_per_row, rows_per_image, row_bytes, rows,
                    images).w == 1u;
}

// The word that holds a row's first byte may also hold the end of an earlier row; the
// invocation of that row writes it, so that no word has two writers.
fn wordStartsInEarlierRow(row_start : u32, offset : u32, bytes_per_row : u32,
                          rows_per_image : u32, row_bytes : u32, rows : u32,
                          images : u32) -> bool {
  let word_start = row_start & ~3u;
  if (isCopiedByte(word_start, row_start, offset, bytes_per_row, rows_per_image, row_bytes,
                   rows, images)) {
    return true;
  }
  if (isCopiedByte(word_start + 1u, row_start, offset, bytes_per_row, rows_per_image,
                   row_bytes, rows, images)) {
    return true;
  }
  return isCopiedByte(word_start + 2u, row_start, offset, bytes_per_row, rows_per_image,
                      row_bytes, rows, images);
}

// Byte k of a word: the copied byte `at` picks out of the texel's encoded bytes, or the word's
// previous byte.
fn byteOf(at : vec4u, bits : u32, texel_byte_size : u32, old : u32, k : u32) -> u32 {
  if (at.w == 0u) {
    return (old >> (8u * k)) & 0xFFu;
  }
  return (bits >> (8u * (at.x % texel_byte_size))) & 0xFFu;
}

fn assembleWord(old : u32, a0 : vec4u, a1 : vec4u, a2 : vec4u, a3 : vec4u, b0 : u32, b1 : u32,
                b2 : u32, b3 : u32, texel_byte_size : u32) -> u32 {
  return byteOf(a0, b0, texel_byte_size, old, 0u) |
         (byteOf(a1, b1, texel_byte_size, old, 1u) << 8u) |
         (byteOf(a2, b2, texel_byte_size, old, 2u) << 16u) |
         (byteOf(a3, b3, texel_byte_size, old, 3u) << 24u);
}

fn texelBitsAt(at : vec4u) -> u32 {
  if (at.w == 0u) {
    return 0u;
  }
  let coord = params.srcOrigin + vec3u(at.x / params.texelByteSize, at.y, at.z);
  return encodeTexel(textureLoadGeneral(coord));
}

@compute @workgroup_size(workgroupSizeX, workgroupSizeY, 1)
fn main(@builtin(global_invocation_id) id : vec3u) {
  if (id.x >= params.wordsPerRow || id.y >= params.srcExtent.y || id.z >= params.srcExtent.z) {
    return;
  }
  let row_bytes = params.srcExtent.x * params.texelByteSize;
  let row_start = params.offset + id.y * params.bytesPerRow +
                  id.z * params.bytesPerRow * params.rowsPerImage;
  if (id.x == 0u &&
      wordStartsInEarlierRow(row_start, params.offset, params.bytesPerRow, params.rowsPerImage,
                             row_bytes, params.srcExtent.y, params.srcExtent.z)) {
    return;
  }
  let word = row_start / 4u + id.x;
  let a0 = locateByte(word * 4u + 0u, params.offset, params.bytesPerRow, params.rowsPerImage,
                      row_bytes, params.srcExtent.y, params.srcExtent.z);
  let a1 = locateByte(word * 4u + 1u, params.offset, params.bytesPerRow, params.rowsPerImage,
                      row_bytes, params.srcExtent.y, params.srcExtent.z);
  let a2 = locateByte(word * 4u + 2u, params.offset, params.bytesPerRow, params.rowsPerImage,
                      row_bytes, params.srcExtent.y, params.srcExtent.z);
  let a3 = locateByte(word * 4u + 3u, params.offset, params.bytesPerRow, params.rowsPerImage,
                      row_bytes, params.srcExtent.y, params.srcExtent.z);
  var old = 0u;
  if (a0.w == 0u || a1.w == 0u || a2.w == 0u || a3.w == 0u) {
    old = dst_buf[word];
  }
  dst_buf[word] = assembleWord(old, a0, a1, a2, a3, texelBitsAt(a0), texelBitsAt(a1),
                               texelBitsAt(a2), texelBitsAt(a3), params.texelByteSize);
}
)";

// How a texel is read and encoded, which is coarser than the format. The kind picks the texture
// declaration, the encoding function and the sample type of the binding, and these three have to
// agree for the pipeline to be valid.
enum class SourceKind { Stencil, Depth16, Depth32, R8Snorm, RG8Snorm, RGBA8Snorm, BGRA8Unorm };

// The aspect is consulted for the combined depth-stencil format with a case here. A format without
// a case counts as stencil, so it may be passed for its stencil aspect and nothing else.
SourceKind KindOf(WGPUTextureFormat format, Aspect aspect) {
    switch (format) {
        case WGPUTextureFormat_Depth16Unorm:
            return SourceKind::Depth16;
        case WGPUTextureFormat_Depth32Float:
            return SourceKind::Depth32;
        case WGPUTextureFormat_Depth32FloatStencil8:
            return aspect == Aspect::Depth ? SourceKind::Depth32 : SourceKind::Stencil;
        case WGPUTextureFormat_R8Snorm:
            return SourceKind::R8Snorm;
        case WGPUTextureFormat_RG8Snorm:
            return SourceKind::RG8Snorm;
        case WGPUTextureFormat_RGBA8Snorm:
            return SourceKind::RGBA8Snorm;
        case WGPUTextureFormat_BGRA8Unorm:
            return SourceKind::BGRA8Unorm;
        default:
            return SourceKind::Stencil;
    }
}

// Returns the declaration of binding 0 together with `textureLoadGeneral`, which takes a
// three-part coordinate whatever the view's dimension, so the shared code needs no variants. Its
// return type, `vec4u`, `f32` or `vec4f`, has to be the parameter type of `encodeTexel` for the
// same kind. The level is 0 throughout because the view bound by BlitTextureToBuffer begins at the
// source's mip level.
const char* TextureLoadFunction(SourceKind kind, WGPUTextureViewDimension dimension) {
    // Used for stencil and depth alone. Those textures are two-dimensional in WebGPU, so a view
    // that is not plain 2D is an array here.
    bool array = dimension != WGPUTextureViewDimension_2D;
    switch (kind) {
        case SourceKind::Stencil:
            return array ? R"(
@group(0) @binding(0) var src_tex : texture_2d_array<u32>;
fn textureLoadGeneral(coords : vec3u) -> vec4u {
  return textureLoad(src_tex, coords.xy, coords.z, 0u);
}
)"
                         : R"(
@group(0) @binding(0) var src_tex : texture_2d<u32>;
fn textureLoadGeneral(coords : vec3u) -> vec4u {
  return textureLoad(src_tex, coords.xy, 0u);
}
)";
        case SourceKind::Depth16:
        case SourceKind::Depth32:
            return array ? R"(
@group(0) @binding(0) var src_tex : texture_depth_2d_array;
fn textureLoadGeneral(coords : vec3u) -> f32 {
  return textureLoad(src_tex, coords.xy, coords.z, 0u);
}
)"
                         : R"(
@group(0) @binding(0) var src_tex : texture_depth_2d;
fn textureLoadGeneral(coords : vec3u) -> f32 {
  return textureLoad(src_tex, coords.xy, 0u);
}
)";
        // The remaining kinds are colors read as floats, which can also be 1D or 3D; the second
        // switch handles them by dimension.
        default:
            break;
    }
    switch (dimension) {
        // The row and image parts of the coordinate are dropped, which suits a 1D copy, whose
        // height and depth are 1.
        case WGPUTextureViewDimension_1D:
            return R"(
@group(0) @binding(0) var src_tex : texture_1d<f32>;
fn textureLoadGeneral(coords : vec3u) -> vec4f {
  return textureLoad(src_tex, coords.x, 0u);
}
)";
        case WGPUTextureViewDimension_2D:
            return R"(
@group(0) @binding(0) var src_tex : texture_2d<f32>;
fn textureLoadGeneral(coords : vec3u) -> vec4f {
  return textureLoad(src_tex, coords.xy, 0u);
}
)";
        case WGPUTextureViewDimension_2DArray:
            return R"(
@group(0) @binding(0) var src_tex : texture_2d_array<f32>;
fn textureLoadGeneral(coords : vec3u) -> vec4f {
  return textureLoad(src_tex, coords.xy, coords.z, 0u);
}
)";
        // The one dimension PlanTextureToBufferCopy can still produce here is 3D. The slice is
        // part of the texel coordinate there, not a separate layer argument.
        default:
            return R"(
@group(0) @binding(0) var src_tex : texture_3d<f32>;
fn textureLoadGeneral(coords : vec3u) -> vec4f {
  return textureLoad(src_tex, coords, 0u);
}
)";
    }
}

// The bytes of one texel as the buffer holds them, from the first byte up.
const char* EncodeFunction(SourceKind kind) {
    // Each function leaves the texel's first byte in the lowest eight bits and masks what lies
    // above the texel's size. `byteOf` then shifts by the byte's place within the texel: byte 5 of
    // a row of 4-byte texels belongs to texel 1 and is taken from bits 8 to 15.
    switch (kind) {
        case SourceKind::Stencil:
            return "fn encodeTexel(texel : vec4u) -> u32 {\n  return texel.r & 0xFFu;\n}\n";
        // The depth goes into the low half and zero into the high half. A depth of 0.5 gives
        // 32768, or 0x8000, which the buffer holds as the bytes 00 80.
        case SourceKind::Depth16:
            return "fn encodeTexel(depth : f32) -> u32 {\n"
                   "  return pack2x16unorm(vec2f(depth, 0.0)) & 0xFFFFu;\n}\n";
        // The 32 bits of the float are copied as they are: a depth of 1.0 is 0x3F800000, stored as
        // 00 00 80 3F.
        case SourceKind::Depth32:
            return "fn encodeTexel(depth : f32) -> u32 {\n  return bitcast<u32>(depth);\n}\n";
        case SourceKind::R8Snorm:
            return "fn encodeTexel(texel : vec4f) -> u32 {\n"
                   "  return pack4x8snorm(vec4f(texel.r, 0.0, 0.0, 0.0)) & 0xFFu;\n}\n";
        // Red fills the low byte and green the next. With red 1.0 and green -1.0 the packed value
        // is 0x817F, stored as 7F 81.
        case SourceKind::RG8Snorm:
            return "fn encodeTexel(texel : vec4f) -> u32 {\n"
                   "  return pack4x8snorm(vec4f(texel.r, texel.g, 0.0, 0.0)) & 0xFFFFu;\n}\n";
        case SourceKind::RGBA8Snorm:
            return "fn encodeTexel(texel : vec4f) -> u32 {\n  return pack4x8snorm(texel);\n}\n";
        // A load returns the channels as red, green, blue, alpha, whatever the format's memory
        // order, so the swizzle puts blue back into the first byte. Opaque red, (1, 0, 0, 1),
        // becomes 0xFFFF0000, stored as 00 00 FF FF.
        case SourceKind::BGRA8Unorm:
            return "fn encodeTexel(texel : vec4f) -> u32 {\n"
                   "  return pack4x8unorm(texel.bgra);\n}\n";
    }
    return "";
}

// Has to match the texture type declared by TextureLoadFunction: `u32` textures are Uint,
// `texture_depth` types are Depth, and `f32` textures are Float.
WGPUTextureSampleType SampleTypeOf(SourceKind kind) {
    switch (kind) {
        case SourceKind::Stencil:
            return WGPUTextureSampleType_Uint;
        case SourceKind::Depth16:
        case SourceKind::Depth32:
            return WGPUTextureSampleType_Depth;
        default:
            return WGPUTextureSampleType_Float;
    }
}

ResultOrError<Ref<ComputePipelineBase>> GetOrCreateTextureToBufferPipeline(
    DeviceBase* device,
    const TextureToBufferPipelineKey& key,
    Aspect aspect) {
    InternalPipelineStore* store = device->GetInternalPipelineStore();
    if (auto found = store->textureToBufferPipelines.find(key);
        found != store->textureToBufferPipelines.end()) {
        return found->second;
    }
    std::string source = GetTextureToBufferShader(key.format, aspect, key.viewDimension);
    VORN_TRY_ASSIGN(Ref<ShaderModuleBase> module,
                    utils::CreateShaderModule(device, source.c_str()));
    // The numbers 0, 1 and 2 are the `@binding` numbers in the shader. The layout is written out
    // rather than derived from the shader because binding 1 has an internal type, which the last
    // argument permits.
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout,
                    utils::MakeBindGroupLayout(
                        device,
                        {
                            {0, WGPUShaderStage_Compute, SampleTypeOf(KindOf(key.format, aspect)),
                             key.viewDimension},
                            {1, WGPUShaderStage_Compute, kInternalStorageBufferBinding},
                            {2, WGPUShaderStage_Compute, WGPUBufferBindingType_Uniform},
                        },
                        /* allow_internal_binding_types */ true));
    VORN_TRY_ASSIGN(Ref<PipelineLayoutBase> pipeline_layout,
                    utils::MakeBasicPipelineLayout(device, layout));
    // Both overrides are declared without a default in the shader, so pipeline creation needs a
    // value for each. The values have to equal the plan's `workgroupSize`, since the number of
    // workgroups is computed from them.
    WGPUConstantEntry constants[2] = {};
    constants[0].key = "workgroupSizeX";
    constants[0].value = 8;
    constants[1].key = "workgroupSizeY";
    constants[1].value = key.viewDimension == WGPUTextureViewDimension_1D ? 1 : 8;
    WGPUComputePipelineDescriptor descriptor = {};
    descriptor.layout = reinterpret_cast<WGPUPipelineLayout>(pipeline_layout.Get());
    descriptor.compute.module = reinterpret_cast<WGPUShaderModule>(module.Get());
    descriptor.compute.entryPoint = "main";
    descriptor.compute.constantCount = 2;
    descriptor.compute.constants = constants;
    VORN_TRY_ASSIGN(Ref<ComputePipelineBase> pipeline, device->CreateComputePipeline(&descriptor));
    store->textureToBufferPipelines.emplace(key, pipeline);
    return pipeline;
}

}  // namespace

// The shared part calls `textureLoadGeneral` and `encodeTexel`, which the first two pieces define.
// WGSL lets a module-scope name be used before its declaration, so what matters is that all three
// pieces are present, not their order.
std::string GetTextureToBufferShader(WGPUTextureFormat format,
                                     Aspect aspect,
                                     WGPUTextureViewDimension view_dimension) {
    SourceKind kind = KindOf(format, aspect);
    std::string source = TextureLoadFunction(kind, view_dimension);
    source += EncodeFunction(kind);
    source += kShared;
    return source;
}

// Works from numbers alone, without a device, and yields what the dispatch needs: the view's
// dimension, the buffer range to bind, the shader's parameters and the workgroup counts. Width,
// height and layers have to be at least 1, because the size computation subtracts 1 from two of
// them.
ResultOrError<TextureToBufferPlan> PlanTextureToBufferCopy(WGPUTextureDimension dimension,
                                                           uint32_t array_layers,
                                                           uint32_t texel_byte_size,
                                                           const TextureCopy& source,
                                                           const BufferCopy& destination,
                                                           uint64_t allocated_size,
                                                           uint32_t storage_offset_alignment,
                                                           const WGPUExtent3D& copy_size) {
    TextureToBufferPlan plan;
    switch (dimension) {
        case WGPUTextureDimension_1D:
            plan.viewDimension = WGPUTextureViewDimension_1D;
            break;
        case WGPUTextureDimension_3D:
            plan.viewDimension = WGPUTextureViewDimension_3D;
            break;
        default:
            // Decided by the layers of the whole texture, not of the copy, so copying one layer of
            // a six-layer texture still uses an array view.
            plan.viewDimension =
                array_layers > 1 ? WGPUTextureViewDimension_2DArray : WGPUTextureViewDimension_2D;
            break;
    }
    uint64_t row_bytes = uint64_t{copy_size.width} * texel_byte_size;
    uint64_t bytes_per_row = destination.bytesPerRow;
    uint64_t image_bytes = bytes_per_row * destination.rowsPerImage;
    // The byte after the last copied one. The last image and the last row count just for what they
    // hold, not for their full pitch. With offset 261, 256 bytes per row, 2 rows of 10 one-byte
    // texels and one image, this is 261 + 0 + 256 + 10 = 527.
    uint64_t end = destination.offset + (uint64_t{copy_size.depthOrArrayLayers} - 1) * image_bytes +
                   (uint64_t{copy_size.height} - 1) * bytes_per_row + row_bytes;
    // At least 4, because the shader sees the buffer as an array of 32-bit words.
    uint64_t alignment = std::max<uint32_t>(storage_offset_alignment, 4);
    // Rounded down to an offset a storage binding may have. For offset 261 and an alignment of 256
    // the binding starts at 256, and the shader gets the remaining 5 as its own offset.
    plan.bindingOffset = destination.offset / alignment * alignment;
    // Rounded up to a whole word, so 527 becomes 528, but kept within the whole words of the
    // allocation. The bound range can thus include bytes outside the copy; the shader reads the
    // old word and writes those bytes back unchanged.
    uint64_t binding_end = std::min((end + 3) / 4 * 4, allocated_size / 4 * 4);
    plan.bindingSize = binding_end > plan.bindingOffset ? binding_end - plan.bindingOffset : 0;
    uint64_t offset = destination.offset - plan.bindingOffset;
    // The shader addresses the bound range with 32-bit byte addresses.
    VORN_INVALID_IF(end - plan.bindingOffset > std::numeric_limits<uint32_t>::max() - 3,
                    "The copy spans %u bytes, more than the copy by compute can address.",
                    end - plan.bindingOffset);
    // The words a row touches, counting the part of the first word that lies before it. With
    // offset 5 and 10 bytes, (1 + 10 + 3) / 4 = 3: bytes 5 to 14 lie in words 1, 2 and 3. One
    // count serves all rows as long as the row pitch is a multiple of 4, which keeps `offset % 4`
    // the same for each.
    uint64_t words_per_row = (offset % 4 + row_bytes + 3) / 4;

    TextureToBufferParams& params = plan.params;
    // For an array the view itself starts at the origin's layer, so adding z again would skip
    // layers. A 3D view shows all slices, so there the shader has to add z.
    params.srcOrigin = {
        source.origin.x, source.origin.y,
        plan.viewDimension == WGPUTextureViewDimension_2DArray ? 0u : source.origin.z};
    params.texelByteSize = texel_byte_size;
    params.srcExtent = {copy_size.width, copy_size.height, copy_size.depthOrArrayLayers};
    params.mipLevel = source.mipLevel;
    params.bytesPerRow = destination.bytesPerRow;
    params.rowsPerImage = destination.rowsPerImage;
    // Fits 32 bits, as it is the remainder of the division by the alignment above, and the check
    // on the span has passed.
    params.offset = static_cast<uint32_t>(offset);
    params.wordsPerRow = static_cast<uint32_t>(words_per_row);

    bool one_dimensional = plan.viewDimension == WGPUTextureViewDimension_1D;
    // Has to stay equal to the constants set in GetOrCreateTextureToBufferPipeline.
    plan.workgroupSize = {8, one_dimensional ? 1u : 8u};
    // One invocation per word across, per row down and per image deep, rounded up to whole
    // workgroups. A row of 65 words takes 9 groups, or 72 invocations, and the last 7 return at
    // the bounds test that opens `main`.
    plan.workgroups = {static_cast<uint32_t>((words_per_row + 7) / 8),
                       one_dimensional ? 1u : (copy_size.height + 7) / 8,
                       copy_size.depthOrArrayLayers};
    return plan;
}

// Plans the copy, then builds the pipeline and the bindings, and records one dispatch for all
// layers at the end. Everything that can return an error comes before BeginComputePass, so no
// error leaves a pass open in the encoder.
MaybeError BlitTextureToBuffer(DeviceBase* device,
                               CommandEncoder* encoder,
                               const TextureCopy& source,
                               const BufferCopy& destination,
                               const WGPUExtent3D& copy_size) {
    TextureBase* texture = source.texture.Get();
    const Format& format = texture->GetFormat();
    // The size of the copied aspect, not of the whole format: the stencil of a combined format
    // takes 1 byte per texel in the buffer.
    uint32_t texel_byte_size = format.GetAspectInfo(source.aspect).block.byteSize;
    // The allocated size is passed so that rounding the range up to a word cannot take the binding
    // past the buffer's memory.
    VORN_TRY_ASSIGN(
        TextureToBufferPlan plan,
        PlanTextureToBufferCopy(texture->GetDimension(), texture->GetArrayLayers(), texel_byte_size,
                                source, destination, destination.buffer->GetAllocatedSize(),
                                device->GetLimits().v1.minStorageBufferOffsetAlignment, copy_size));
    TextureToBufferPipelineKey key{format.format, plan.viewDimension};
    VORN_TRY_ASSIGN(Ref<ComputePipelineBase> pipeline,
                    GetOrCreateTextureToBufferPipeline(device, key, source.aspect));

    auto scope = encoder->MakeInternalUsageScope();
    VORN_TRY_ASSIGN(Ref<BindGroupLayoutBase> layout, pipeline->GetBindGroupLayout(0));
    // The bytes are uploaded as they lie in the struct, so its fields have to follow `Params` in
    // the shader. There each `vec3u` is followed by a `u32` that fills its fourth word, which
    // gives 48 bytes without padding.
    VORN_TRY_ASSIGN(Ref<BufferBase> params,
                    utils::CreateBufferFromData(device, WGPUBufferUsage_Uniform, &plan.params,
                                                sizeof(plan.params)));

    WGPUTextureViewDescriptor view_descriptor = {};
    view_descriptor.dimension = plan.viewDimension;
    // Selects the mip level for the shader, which loads level 0 of this view.
    view_descriptor.baseMipLevel = source.mipLevel;
    view_descriptor.mipLevelCount = 1;
    bool array = plan.viewDimension == WGPUTextureViewDimension_2DArray;
    // With an origin z of 3 and two layers, the view shows layers 3 and 4, which the shader
    // addresses as 0 and 1. For a 3D texture the base stays 0, since its slices are not array
    // layers.
    view_descriptor.baseArrayLayer = array ? source.origin.z : 0;
    view_descriptor.arrayLayerCount = array ? copy_size.depthOrArrayLayers : 1;
    // A combined format has to be narrowed to one aspect before it can be bound as a `u32` or a
    // depth texture. Color formats have a single aspect, which All covers.
    view_descriptor.aspect = source.aspect == Aspect::Stencil ? WGPUTextureAspect_StencilOnly
                             : source.aspect == Aspect::Depth ? WGPUTextureAspect_DepthOnly
                                                              : WGPUTextureAspect_All;
    VORN_TRY_ASSIGN(Ref<TextureViewBase> view,
                    device->CreateTextureView(texture, &view_descriptor));

    // The range of binding 1 is the planned one, and the shader's byte addresses count from its
    // start, not from the start of the buffer.
    VORN_TRY_ASSIGN(
        Ref<BindGroupBase> bind_group,
        utils::MakeBindGroup(
            device, layout,
            {{0, view}, {1, destination.buffer, plan.bindingOffset, plan.bindingSize}, {2, params}},
            UsageValidationMode::Internal));
    Ref<ComputePassEncoder> pass = encoder->BeginComputePass();
    pass->APISetPipeline(pipeline.Get());
    pass->APISetBindGroup(0, bind_group.Get(), 0, nullptr);
    // Rows are not independent in the buffer. With 256 bytes per row, 256 one-byte texels and
    // offset 2, row 0 ends at byte 257 and row 1 starts at 258, both in word 64. The invocation of
    // row 0 writes that whole word and the first one of row 1 returns, so a single dispatch needs
    // no ordering between its invocations.
    pass->APIDispatchWorkgroups(plan.workgroups[0], plan.workgroups[1], plan.workgroups[2]);
    pass->APIEnd();
    return {};
}

}  // namespace vorn::native
