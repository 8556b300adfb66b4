// Texel formats: the sizes of DXGI formats' texels and the bytes that clears write into them.

#include "vorn/platform/d3d_standin/texel_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace vorn::platform::d3d_standin {
namespace {

// Describes DXGI formats as bit fields and converts colours, depth and stencil to and from the
// bytes of a texel. Packing looks up a format's channels, encodes each component to an integer of
// the channel's width and writes the fields from the lowest bit up; unpacking runs the same steps
// backwards. A second group of functions gives texel sizes, the planes of video formats and the
// typeless families that decide which formats can be copied to each other. The functions share no
// mutable state, and those that pack or unpack return false for a format they do not handle.
enum class Kind { kUnorm, kSrgb, kSnorm, kUint, kSint, kFloat, kSmallFloat };

// The channels of a colour format, from the least significant bits up.
struct Channels {
    // Only the first count entries of bits mean anything, since equal-width formats fill in all
    // four.
    uint32_t count;
    uint32_t bits[4];
    Kind kind;
    // The first and third channels are stored swapped (blue first).
    bool swapped;
};

// Returns false and leaves the output untouched for a format without an entry, which includes the
// depth, block-compressed and video formats. Callers must therefore test the result before they
// read the channels.
bool ChannelsOf(DXGI_FORMAT format, Channels* channels) {
    // For formats whose channels all have the same width and are stored red first.
    auto set = [&](uint32_t count, uint32_t bits, Kind kind) {
        *channels = {count, {bits, bits, bits, bits}, kind, false};
        return true;
    };
    switch (format) {
        case DXGI_FORMAT_R32G32B32A32_FLOAT:
            return set(4, 32, Kind::kFloat);
        case DXGI_FORMAT_R32G32B32A32_UINT:
            return set(4, 32, Kind::kUint);
        case DXGI_FORMAT_R32G32B32A32_SINT:
            return set(4, 32, Kind::kSint);
        case DXGI_FORMAT_R32G32B32_FLOAT:
            return set(3, 32, Kind::kFloat);
        case DXGI_FORMAT_R32G32B32_UINT:
            return set(3, 32, Kind::kUint);
        case DXGI_FORMAT_R32G32B32_SINT:
            return set(3, 32, Kind::kSint);
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
            return set(4, 16, Kind::kFloat);
        case DXGI_FORMAT_R16G16B16A16_UNORM:
            return set(4, 16, Kind::kUnorm);
        case DXGI_FORMAT_R16G16B16A16_UINT:
            return set(4, 16, Kind::kUint);
        case DXGI_FORMAT_R16G16B16A16_SNORM:
            return set(4, 16, Kind::kSnorm);
        case DXGI_FORMAT_R16G16B16A16_SINT:
            return set(4, 16, Kind::kSint);
        case DXGI_FORMAT_R32G32_FLOAT:
            return set(2, 32, Kind::kFloat);
        case DXGI_FORMAT_R32G32_UINT:
            return set(2, 32, Kind::kUint);
        case DXGI_FORMAT_R32G32_SINT:
            return set(2, 32, Kind::kSint);
        // Uneven widths are spelled out in storage order; 10 + 10 + 10 + 2 fills the 32 bits.
        case DXGI_FORMAT_R10G10B10A2_UNORM:
            *channels = {4, {10, 10, 10, 2}, Kind::kUnorm, false};
            return true;
        case DXGI_FORMAT_R10G10B10A2_UINT:
            *channels = {4, {10, 10, 10, 2}, Kind::kUint, false};
            return true;
        // 11 + 11 + 10 bits with no alpha, so the fourth width is 0 and is not reached.
        case DXGI_FORMAT_R11G11B10_FLOAT:
            *channels = {3, {11, 11, 10, 0}, Kind::kSmallFloat, false};
            return true;
        case DXGI_FORMAT_R8G8B8A8_UNORM:
            return set(4, 8, Kind::kUnorm);
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
            return set(4, 8, Kind::kSrgb);
        case DXGI_FORMAT_R8G8B8A8_UINT:
            return set(4, 8, Kind::kUint);
        case DXGI_FORMAT_R8G8B8A8_SNORM:
            return set(4, 8, Kind::kSnorm);
        case DXGI_FORMAT_R8G8B8A8_SINT:
            return set(4, 8, Kind::kSint);
        case DXGI_FORMAT_B8G8R8A8_UNORM:
            *channels = {4, {8, 8, 8, 8}, Kind::kUnorm, true};
            return true;
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
            *channels = {4, {8, 8, 8, 8}, Kind::kSrgb, true};
            return true;
        case DXGI_FORMAT_R16G16_FLOAT:
            return set(2, 16, Kind::kFloat);
        case DXGI_FORMAT_R16G16_UNORM:
            return set(2, 16, Kind::kUnorm);
        case DXGI_FORMAT_R16G16_UINT:
            return set(2, 16, Kind::kUint);
        case DXGI_FORMAT_R16G16_SNORM:
            return set(2, 16, Kind::kSnorm);
        case DXGI_FORMAT_R16G16_SINT:
            return set(2, 16, Kind::kSint);
        case DXGI_FORMAT_R32_FLOAT:
            return set(1, 32, Kind::kFloat);
        case DXGI_FORMAT_R32_UINT:
        // The only typeless format here. It is handled as plain 32-bit integers, so an integer
        // value is stored bit for bit.
        case DXGI_FORMAT_R32_TYPELESS:
            return set(1, 32, Kind::kUint);
        case DXGI_FORMAT_R32_SINT:
            return set(1, 32, Kind::kSint);
        case DXGI_FORMAT_R8G8_UNORM:
            return set(2, 8, Kind::kUnorm);
        case DXGI_FORMAT_R8G8_UINT:
            return set(2, 8, Kind::kUint);
        case DXGI_FORMAT_R8G8_SNORM:
            return set(2, 8, Kind::kSnorm);
        case DXGI_FORMAT_R8G8_SINT:
            return set(2, 8, Kind::kSint);
        case DXGI_FORMAT_R16_FLOAT:
            return set(1, 16, Kind::kFloat);
        case DXGI_FORMAT_R16_UNORM:
            return set(1, 16, Kind::kUnorm);
        case DXGI_FORMAT_R16_UINT:
            return set(1, 16, Kind::kUint);
        case DXGI_FORMAT_R16_SNORM:
            return set(1, 16, Kind::kSnorm);
        case DXGI_FORMAT_R16_SINT:
            return set(1, 16, Kind::kSint);
        case DXGI_FORMAT_R8_UNORM:
            return set(1, 8, Kind::kUnorm);
        case DXGI_FORMAT_R8_UINT:
            return set(1, 8, Kind::kUint);
        case DXGI_FORMAT_R8_SNORM:
            return set(1, 8, Kind::kSnorm);
        case DXGI_FORMAT_R8_SINT:
            return set(1, 8, Kind::kSint);
        default:
            return false;
    }
}

uint64_t Mask(uint32_t bits) {
    // Shifting a 64-bit value by 64 is undefined in C++, hence the separate case. Mask(10) is
    // 1023.
    return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

uint32_t FloatBits(float value) {
    uint32_t bits = 0;
    // Copying the bytes is the defined way to read a float's representation; a pointer cast would
    // break the aliasing rules.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A float of `bits` bits: either 32, 16, or an unsigned small float of 11 or 10 bits (five
// exponent bits and the rest mantissa, as half precision without the sign).
uint64_t EncodeFloat(float value, uint32_t bits) {
    if (bits == 32) {
        return FloatBits(value);
    }
    if (bits == 16) {
        return FloatToHalf(value);
    }
    // All ones is a NaN in these formats: the exponent is full and the mantissa is not zero. This
    // has to come before the next test, which would turn a NaN into 0.
    if (std::isnan(value)) {
        return Mask(bits);
    }
    // The small floats have no sign, so negative values become 0.
    if (!(value > 0.0f)) {
        return 0;
    }
    uint32_t half = FloatToHalf(value);
    // A half has 15 bits below its sign, so 11 bits drop the lowest 4 and 10 bits the lowest 5,
    // without rounding. 1.0 is the half 0x3c00 and becomes 0x3c0 or 0x1e0.
    return half >> (15 - bits);
}

// Converts one component to the integer that its channel stores, in the low bits of the result.
// The numeric kinds replace NaN with 0 before they clamp, because a NaN fails every comparison and
// clamping would not remove it.
uint64_t EncodeChannel(float value, uint32_t bits, Kind kind) {
    double largest = static_cast<double>(Mask(bits));
    switch (kind) {
        case Kind::kFloat:
        case Kind::kSmallFloat:
            return EncodeFloat(value, bits);
        case Kind::kSrgb: {
            float linear = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
            // The sRGB curve: a straight line near black and a power above it. In 8 bits, 0.5
            // encodes to about 0.735 and is stored as 188.
            float encoded = linear <= 0.0031308f ? linear * 12.92f
                                                 : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
            return static_cast<uint64_t>(std::lround(encoded * largest));
        }
        case Kind::kUnorm: {
            double clamped = std::clamp(std::isnan(value) ? 0.0 : double{value}, 0.0, 1.0);
            // Halves round away from zero: 0.5 in 8 bits is 127.5 and is stored as 128.
            return static_cast<uint64_t>(std::llround(clamped * largest));
        }
        case Kind::kSnorm: {
            // The range is symmetric, so 8 bits run from -127 to 127 and -1 is stored as 0x81. The
            // mask cuts the sign extension above the channel.
            double half_range = static_cast<double>(Mask(bits - 1));
            double clamped = std::clamp(std::isnan(value) ? 0.0 : double{value}, -1.0, 1.0);
            return static_cast<uint64_t>(std::llround(clamped * half_range)) & Mask(bits);
        }
        case Kind::kUint: {
            // Out-of-range values saturate instead of wrapping: 300 in 8 bits gives 255.
            double clamped = std::clamp(std::isnan(value) ? 0.0 : double{value}, 0.0, largest);
            return static_cast<uint64_t>(std::llround(clamped));
        }
        case Kind::kSint: {
            double high = static_cast<double>(Mask(bits - 1));
            // Unlike the normalized kind, this uses the whole two's complement range: -200 in 8
            // bits clamps to -128 and is stored as 0x80.
            double clamped = std::clamp(std::isnan(value) ? 0.0 : double{value}, -high - 1, high);
            return static_cast<uint64_t>(std::llround(clamped)) & Mask(bits);
        }
    }
    return 0;
}

// Writes the channels' bit fields, least significant first, into the texel's bytes.
void StoreChannels(const Channels& channels, const uint64_t values[4], uint8_t* texel) {
    // Clears the full kMaxTexelBytes whatever the format's size, so the caller's buffer must be
    // that large even for a one-byte texel. The loop below only sets bits and relies on this.
    std::memset(texel, 0, kMaxTexelBytes);
    uint32_t position = 0;
    for (uint32_t i = 0; i < channels.count; ++i) {
        // The values come in red, green, blue, alpha order. For a swapped format, stored channel 0
        // takes value 2 and channel 2 takes value 0, while green and alpha stay in place.
        uint32_t source = channels.swapped && i != 3 ? 2 - i : i;
        // Cuts a value that is too wide to its low bits, so an unconverted 300 (0x12c) in an 8-bit
        // channel is stored as 0x2c.
        uint64_t value = values[source] & Mask(channels.bits[i]);
        // Going bit by bit lets a channel cross bytes: the green of a 10-10-10-2 texel takes bits
        // 10 to 19, which lie in bytes 1 and 2.
        for (uint32_t bit = 0; bit < channels.bits[i]; ++bit, ++position) {
            if ((value >> bit) & 1) {
                texel[position / 8] |= static_cast<uint8_t>(1u << (position % 8));
            }
        }
    }
}

// Reads the channels' bit fields, least significant first, out of the texel's bytes.
void LoadChannels(const Channels& channels, const uint8_t* texel, uint64_t values[4]) {
    uint32_t position = 0;
    for (uint32_t i = 0; i < channels.count; ++i) {
        uint64_t value = 0;
        for (uint32_t bit = 0; bit < channels.bits[i]; ++bit, ++position) {
            value |= uint64_t{(texel[position / 8] >> (position % 8)) & 1u} << bit;
        }
        // Values are left in storage order, and entries past the count are not written.
        // StoreChannels undoes the swap itself, but here that is left to the caller.
        values[i] = value;
    }
}

// The reverse of EncodeChannel. The value must hold nothing above the channel's width, as
// LoadChannels ensures.
float DecodeChannel(uint64_t value, uint32_t bits, Kind kind) {
    const auto largest = static_cast<double>(Mask(bits));
    switch (kind) {
        case Kind::kFloat:
            if (bits == 32) {
                auto word = static_cast<uint32_t>(value);
                float result = 0;
                std::memcpy(&result, &word, sizeof(result));
                return result;
            }
            return HalfToFloat(static_cast<uint16_t>(value));
        case Kind::kSmallFloat:
            // The small floats are halves without the sign and the low mantissa bits.
            return HalfToFloat(static_cast<uint16_t>(value << (15 - bits)));
        case Kind::kSrgb: {
            auto encoded = static_cast<float>(value / largest);
            // The inverse of the encoding curve; 0.04045 is about where its straight part ends on
            // the encoded side (0.0031308 times 12.92).
            return encoded <= 0.04045f ? encoded / 12.92f
                                       : std::pow((encoded + 0.055f) / 1.055f, 2.4f);
        }
        case Kind::kUnorm:
            return static_cast<float>(value / largest);
        case Kind::kSnorm: {
            // Two's complement; the most negative value reads -1 as the next one does.
            const auto half_range = static_cast<double>(Mask(bits - 1));
            // Moves the channel's sign bit to bit 63 and shifts back, which copies the sign
            // downwards. In 8 bits 0x81 gives -127 and reads -1.0; 0x80 gives -128, whose quotient
            // lies just below -1 and is raised to it.
            auto signed_value = static_cast<int64_t>(value << (64 - bits)) >> (64 - bits);
            return static_cast<float>(std::max(signed_value / half_range, -1.0));
        }
        case Kind::kUint:
            // A float holds 24 significant bits, so large 32-bit integers are rounded here.
            return static_cast<float>(value);
        case Kind::kSint:
            // The same sign extension as for kSnorm, without the division.
            return static_cast<float>(static_cast<int64_t>(value << (64 - bits)) >> (64 - bits));
    }
    return 0;
}

// The 64-bit and 128-bit families whose texels hold one block of a compressed format.
uint32_t BlockBytesOfTexel(DXGI_FORMAT family) {
    // Expects a family from TypelessFamily; a typed format such as R32G32_UINT would get 0. Zero
    // means that the texel cannot stand for a compressed block.
    switch (family) {
        case DXGI_FORMAT_R16G16B16A16_TYPELESS:
        case DXGI_FORMAT_R32G32_TYPELESS:
            return 8;
        case DXGI_FORMAT_R32G32B32A32_TYPELESS:
            return 16;
        default:
            return 0;
    }
}

// The bytes of one 4 by 4 block, or 0 for a family that is not compressed. This also takes only
// the typeless member of a family.
uint32_t BlockBytesOfCompressed(DXGI_FORMAT family) {
    switch (family) {
        case DXGI_FORMAT_BC1_TYPELESS:
        case DXGI_FORMAT_BC4_TYPELESS:
            return 8;
        case DXGI_FORMAT_BC2_TYPELESS:
        case DXGI_FORMAT_BC3_TYPELESS:
        case DXGI_FORMAT_BC5_TYPELESS:
        case DXGI_FORMAT_BC6H_TYPELESS:
        case DXGI_FORMAT_BC7_TYPELESS:
            return 16;
        default:
            return 0;
    }
}

}  // namespace

bool IsVideoFormat(DXGI_FORMAT format) {
    return format == DXGI_FORMAT_NV12 || format == DXGI_FORMAT_P010;
}

// Gives the format through which one plane is addressed. Plane 0 holds luma, and any other plane
// number gives the two-channel format of the interleaved chroma. Formats that are not video come
// back unchanged, whatever the plane.
DXGI_FORMAT PlaneFormat(DXGI_FORMAT format, uint32_t plane) {
    switch (format) {
        case DXGI_FORMAT_NV12:
            return plane == 0 ? DXGI_FORMAT_R8_UNORM : DXGI_FORMAT_R8G8_UNORM;
        case DXGI_FORMAT_P010:
            return plane == 0 ? DXGI_FORMAT_R16_UNORM : DXGI_FORMAT_R16G16_UNORM;
        default:
            return format;
    }
}

void PlaneExtent(DXGI_FORMAT format, uint32_t plane, uint32_t* width, uint32_t* height) {
    // Chroma has half the resolution in both directions, rounded up: 1920 by 1080 becomes 960 by
    // 540. Luma planes and other formats keep the extent that was passed in.
    if (IsVideoFormat(format) && plane == 1) {
        *width = (*width + 1) / 2;
        *height = (*height + 1) / 2;
    }
}

bool FitsVideoFormat(DXGI_FORMAT format,
                     bool two_d,
                     uint64_t width,
                     uint32_t height,
                     bool multisampled) {
    // The limits apply to video formats alone; any other format passes whatever its shape. Even
    // sides let the chroma plane cover the luma plane exactly.
    return !IsVideoFormat(format) || (two_d && width % 2 == 0 && height % 2 == 0 && !multisampled);
}

// Each pair is the bytes of one block and the block's edge in texels, so {16, 4} is 16 bytes for 4
// by 4 texels and {2, 1} is a plain two-byte texel.
TexelSize SizeOfTexel(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R8_TYPELESS:
        case DXGI_FORMAT_R8_UNORM:
        case DXGI_FORMAT_R8_UINT:
        case DXGI_FORMAT_R8_SNORM:
        case DXGI_FORMAT_R8_SINT:
            return {1, 1};
        case DXGI_FORMAT_R8G8_TYPELESS:
        case DXGI_FORMAT_R8G8_UNORM:
        case DXGI_FORMAT_R8G8_UINT:
        case DXGI_FORMAT_R8G8_SNORM:
        case DXGI_FORMAT_R8G8_SINT:
        case DXGI_FORMAT_R16_TYPELESS:
        case DXGI_FORMAT_R16_FLOAT:
        case DXGI_FORMAT_D16_UNORM:
        case DXGI_FORMAT_R16_UNORM:
        case DXGI_FORMAT_R16_UINT:
        case DXGI_FORMAT_R16_SNORM:
        case DXGI_FORMAT_R16_SINT:
            return {2, 1};
        case DXGI_FORMAT_R16G16B16A16_TYPELESS:
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
        case DXGI_FORMAT_R16G16B16A16_UNORM:
        case DXGI_FORMAT_R16G16B16A16_UINT:
        case DXGI_FORMAT_R16G16B16A16_SNORM:
        case DXGI_FORMAT_R16G16B16A16_SINT:
        case DXGI_FORMAT_R32G32_TYPELESS:
        case DXGI_FORMAT_R32G32_FLOAT:
        case DXGI_FORMAT_R32G32_UINT:
        case DXGI_FORMAT_R32G32_SINT:
        case DXGI_FORMAT_R32G8X24_TYPELESS:
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
            return {8, 1};
        case DXGI_FORMAT_R32G32B32_TYPELESS:
        case DXGI_FORMAT_R32G32B32_FLOAT:
        case DXGI_FORMAT_R32G32B32_UINT:
        case DXGI_FORMAT_R32G32B32_SINT:
            return {12, 1};
        case DXGI_FORMAT_R32G32B32A32_TYPELESS:
        case DXGI_FORMAT_R32G32B32A32_FLOAT:
        case DXGI_FORMAT_R32G32B32A32_UINT:
        case DXGI_FORMAT_R32G32B32A32_SINT:
            return {16, 1};
        case DXGI_FORMAT_BC1_TYPELESS:
        case DXGI_FORMAT_BC1_UNORM:
        case DXGI_FORMAT_BC1_UNORM_SRGB:
        case DXGI_FORMAT_BC4_TYPELESS:
        case DXGI_FORMAT_BC4_UNORM:
        case DXGI_FORMAT_BC4_SNORM:
            return {8, 4};
        case DXGI_FORMAT_BC2_TYPELESS:
        case DXGI_FORMAT_BC2_UNORM:
        case DXGI_FORMAT_BC2_UNORM_SRGB:
        case DXGI_FORMAT_BC3_TYPELESS:
        case DXGI_FORMAT_BC3_UNORM:
        case DXGI_FORMAT_BC3_UNORM_SRGB:
        case DXGI_FORMAT_BC5_TYPELESS:
        case DXGI_FORMAT_BC5_UNORM:
        case DXGI_FORMAT_BC5_SNORM:
        case DXGI_FORMAT_BC6H_TYPELESS:
        case DXGI_FORMAT_BC6H_UF16:
        case DXGI_FORMAT_BC6H_SF16:
        case DXGI_FORMAT_BC7_TYPELESS:
        case DXGI_FORMAT_BC7_UNORM:
        case DXGI_FORMAT_BC7_UNORM_SRGB:
            return {16, 4};
        // Formats not listed above get four bytes, among them the 32-bit colour families, R32 and
        // the 24-bit depth with stencil. A new format of another size needs a case of its own.
        default:
            return {4, 1};
    }
}

// Packs a colour given as red, green, blue and alpha. On failure the texel is left as it was; on
// success all kMaxTexelBytes of it are written.
bool PackFloatTexel(DXGI_FORMAT format, const float color[4], uint8_t texel[kMaxTexelBytes]) {
    Channels channels;
    if (!ChannelsOf(format, &channels)) {
        return false;
    }
    uint64_t values[4] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        // The alpha of sRGB formats is linear.
        Kind kind = channels.kind == Kind::kSrgb && i == 3 ? Kind::kUnorm : channels.kind;
        // Finds the stored channel that receives component i, because the width belongs to the
        // channel. The encoded value stays at index i, since StoreChannels does the reordering;
        // swapping here as well would undo it.
        uint32_t channel = channels.swapped && i != 3 ? 2 - i : i;
        // Components that the format lacks are skipped, such as blue and alpha for a two-channel
        // format.
        if (channel < channels.count) {
            values[i] = EncodeChannel(color[i], channels.bits[channel], kind);
        }
    }
    StoreChannels(channels, values, texel);
    return true;
}

// Writes the integers as they are, with no conversion to the format's kind: a float channel gets
// the raw bits, and StoreChannels cuts each value to its channel's width.
bool PackUintTexel(DXGI_FORMAT format, const uint32_t values[4], uint8_t texel[kMaxTexelBytes]) {
    Channels channels;
    if (!ChannelsOf(format, &channels)) {
        return false;
    }
    uint64_t wide[4] = {values[0], values[1], values[2], values[3]};
    StoreChannels(channels, wide, texel);
    return true;
}

bool UnpackFloatTexel(DXGI_FORMAT format, const uint8_t* texel, float color[4]) {
    Channels channels;
    if (!ChannelsOf(format, &channels)) {
        return false;
    }
    uint64_t values[4] = {};
    LoadChannels(channels, texel, values);
    // Channels that the format lacks read as 0, and a missing alpha reads as 1.
    color[0] = color[1] = color[2] = 0.0f;
    color[3] = 1.0f;
    for (uint32_t position = 0; position < channels.count; ++position) {
        // Maps a stored position back to its component. Exchanging 0 and 2 is its own inverse, so
        // this is the formula used for packing.
        uint32_t component = channels.swapped && position != 3 ? 2 - position : position;
        // The alpha of sRGB formats is linear.
        Kind kind = channels.kind == Kind::kSrgb && component == 3 ? Kind::kUnorm : channels.kind;
        color[component] = DecodeChannel(values[position], channels.bits[position], kind);
    }
    return true;
}

// Builds a texel and a mask of the bytes that a clear may change, in the form that FillBox takes.
// The depth and stencil values are written even when they are not to be cleared; the mask alone
// protects the bytes in memory.
bool PackDepthStencilTexel(DXGI_FORMAT format,
                           bool clear_depth,
                           bool clear_stencil,
                           float depth,
                           uint8_t stencil,
                           uint8_t texel[kMaxTexelBytes],
                           uint8_t mask[kMaxTexelBytes]) {
    std::memset(texel, 0, kMaxTexelBytes);
    std::memset(mask, 0, kMaxTexelBytes);
    // Used by the two normalized depth formats. NaN becomes 0 before the clamp, which would not
    // catch it.
    double unit = std::clamp(std::isnan(depth) ? 0.0 : double{depth}, 0.0, 1.0);
    switch (format) {
        case DXGI_FORMAT_D16_UNORM: {
            // 65535 is the largest 16-bit value, so a depth of 0.5 gives 32767.5 and is stored as
            // 32768.
            auto value = static_cast<uint16_t>(std::llround(unit * 65535.0));
            std::memcpy(texel, &value, sizeof(value));
            std::memset(mask, clear_depth ? 0xff : 0, 2);
            return true;
        }
        case DXGI_FORMAT_D32_FLOAT:
            std::memcpy(texel, &depth, sizeof(depth));
            std::memset(mask, clear_depth ? 0xff : 0, 4);
            return true;
        case DXGI_FORMAT_D24_UNORM_S8_UINT: {
            // 16777215 is the largest 24-bit value, so depth stays below bit 24 and leaves the top
            // byte to the stencil.
            auto value = static_cast<uint32_t>(std::llround(unit * 16777215.0));
            value |= uint32_t{stencil} << 24;
            std::memcpy(texel, &value, sizeof(value));
            std::memset(mask, clear_depth ? 0xff : 0, 3);
            // On a little-endian host the top byte is byte 3, so depth and stencil can be cleared
            // separately.
            mask[3] = clear_stencil ? 0xff : 0;
            return true;
        }
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
            std::memcpy(texel, &depth, sizeof(depth));
            // The stencil follows the four bytes of depth. Bytes 5 to 7 are padding; their mask
            // stays 0, so a masked fill leaves them alone.
            texel[4] = stencil;
            std::memset(mask, clear_depth ? 0xff : 0, 4);
            mask[4] = clear_stencil ? 0xff : 0;
            return true;
        default:
            return false;
    }
}

// Converts to half precision by taking the float's bits apart. Special values go first, then
// overflow, then results too small for a normal half, then the normal case.
uint16_t FloatToHalf(float value) {
    uint32_t bits = FloatBits(value);
    // Moves the sign from bit 31 to bit 15, where a half keeps it.
    auto sign = static_cast<uint16_t>((bits >> 16) & 0x8000);
    uint32_t biased = (bits >> 23) & 0xff;
    uint32_t mantissa = bits & 0x7fffff;
    if (biased == 0xff) {
        // Infinity keeps an empty mantissa. A NaN gets a fixed mantissa bit, because shifting its
        // own mantissa down could leave zero and turn it into infinity.
        return sign | 0x7c00 | (mantissa != 0 ? 0x200 : 0);
    }
    // Exchanges the float's exponent bias of 127 for the half's 15: 1.0 has 127 and gets 15.
    int32_t exponent = static_cast<int32_t>(biased) - 127 + 15;
    // Exponent 31 is reserved for infinity and NaN, so 65536 and above become infinity.
    if (exponent >= 31) {
        return sign | 0x7c00;
    }
    // Rounds the kept bits to the nearest, ties to even; a carry may move into the exponent.
    auto round = [](uint32_t kept, uint32_t dropped, uint32_t shift) {
        uint32_t middle = 1u << (shift - 1);
        // The carry is wanted: 65520 lies halfway above the largest half, 0x7bff, which is odd, so
        // it rounds to 0x7c00, infinity.
        return dropped > middle || (dropped == middle && (kept & 1)) ? kept + 1 : kept;
    };
    if (exponent <= 0) {
        // Anything smaller than 2^-25 is less than half of the smallest subnormal half, 2^-24, and
        // rounds to a signed zero.
        if (exponent < -10) {
            return sign;
        }
        // A subnormal has no implied leading one, so the float's own is made explicit before the
        // shift.
        mantissa |= 0x800000;
        // Runs from 14 for exponent 0 to 24 for exponent -10. For 2^-24 the exponent is -9 and the
        // shift 23, which leaves a mantissa of 1.
        auto shift = static_cast<uint32_t>(14 - exponent);
        uint32_t kept = mantissa >> shift;
        return sign | static_cast<uint16_t>(round(kept, mantissa & ((1u << shift) - 1), shift));
    }
    // Keeps the top 10 of the 23 mantissa bits and rounds on the 13 dropped. 1.0 gives 15 << 10,
    // which is 0x3c00.
    uint32_t kept = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
    return sign | static_cast<uint16_t>(round(kept, mantissa & 0x1fff, 13));
}

float HalfToFloat(uint16_t half) {
    const float sign = (half & 0x8000) != 0 ? -1.0f : 1.0f;
    const uint32_t exponent = (half >> 10) & 0x1f;
    const uint32_t mantissa = half & 0x3ff;
    if (exponent == 0x1f) {
        // A NaN loses its sign and payload; infinity keeps its sign.
        return mantissa != 0 ? std::numeric_limits<float>::quiet_NaN()
                             : sign * std::numeric_limits<float>::infinity();
    }
    if (exponent == 0) {
        // Subnormals count in steps of 2^-24, and a zero mantissa gives a zero that keeps its
        // sign.
        return sign * std::ldexp(static_cast<float>(mantissa), -24);
    }
    // Adds the implied leading one as 0x400. The 25 is the bias of 15 plus the 10 mantissa bits:
    // 0x3c00 has exponent 15 and gives 1024 * 2^-10 = 1.0.
    return sign * std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
}

// --- Families ------------------------------------------------------------------------------------

DXGI_FORMAT TypelessFamily(DXGI_FORMAT format) {
    // The families lie in runs of the enumeration, each opened by its typeless format; the BGRA
    // ones came later and are scattered.
    struct Run {
        DXGI_FORMAT typeless;
        // Inclusive, so it must be the highest value of the run.
        DXGI_FORMAT last;
    };
    static constexpr Run kRuns[] = {
        {DXGI_FORMAT_R32G32B32A32_TYPELESS, DXGI_FORMAT_R32G32B32A32_SINT},
        {DXGI_FORMAT_R32G32B32_TYPELESS, DXGI_FORMAT_R32G32B32_SINT},
        {DXGI_FORMAT_R16G16B16A16_TYPELESS, DXGI_FORMAT_R16G16B16A16_SINT},
        {DXGI_FORMAT_R32G32_TYPELESS, DXGI_FORMAT_R32G32_SINT},
        {DXGI_FORMAT_R32G8X24_TYPELESS, DXGI_FORMAT_X32_TYPELESS_G8X24_UINT},
        {DXGI_FORMAT_R10G10B10A2_TYPELESS, DXGI_FORMAT_R10G10B10A2_UINT},
        {DXGI_FORMAT_R8G8B8A8_TYPELESS, DXGI_FORMAT_R8G8B8A8_SINT},
        {DXGI_FORMAT_R16G16_TYPELESS, DXGI_FORMAT_R16G16_SINT},
        {DXGI_FORMAT_R32_TYPELESS, DXGI_FORMAT_R32_SINT},
        {DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_X24_TYPELESS_G8_UINT},
        {DXGI_FORMAT_R8G8_TYPELESS, DXGI_FORMAT_R8G8_SINT},
        {DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_R16_SINT},
        {DXGI_FORMAT_R8_TYPELESS, DXGI_FORMAT_R8_SINT},
        {DXGI_FORMAT_BC1_TYPELESS, DXGI_FORMAT_BC1_UNORM_SRGB},
        {DXGI_FORMAT_BC2_TYPELESS, DXGI_FORMAT_BC2_UNORM_SRGB},
        {DXGI_FORMAT_BC3_TYPELESS, DXGI_FORMAT_BC3_UNORM_SRGB},
        {DXGI_FORMAT_BC4_TYPELESS, DXGI_FORMAT_BC4_SNORM},
        {DXGI_FORMAT_BC5_TYPELESS, DXGI_FORMAT_BC5_SNORM},
        {DXGI_FORMAT_BC6H_TYPELESS, DXGI_FORMAT_BC6H_SF16},
        {DXGI_FORMAT_BC7_TYPELESS, DXGI_FORMAT_BC7_UNORM_SRGB},
    };
    for (const Run& run : kRuns) {
        // Relies on the numeric order of DXGI_FORMAT. Depth formats inside a run are caught as
        // well: D32_FLOAT belongs to R32_TYPELESS and D16_UNORM to R16_TYPELESS.
        if (format >= run.typeless && format <= run.last) {
            return run.typeless;
        }
    }
    switch (format) {
        case DXGI_FORMAT_B8G8R8A8_UNORM:
        case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
            return DXGI_FORMAT_B8G8R8A8_TYPELESS;
        case DXGI_FORMAT_B8G8R8X8_UNORM:
        case DXGI_FORMAT_B8G8R8X8_UNORM_SRGB:
            return DXGI_FORMAT_B8G8R8X8_TYPELESS;
        default:
            // A format without a family is its own, so it is copy compatible with itself. Typeless
            // BGRA formats come out here unchanged too.
            return format;
    }
}

// Holds the typeless formats that TypelessFamily can map typed ones to; a family added there needs
// a case here.
bool IsTypeless(DXGI_FORMAT format) {
    switch (format) {
        case DXGI_FORMAT_R32G32B32A32_TYPELESS:
        case DXGI_FORMAT_R32G32B32_TYPELESS:
        case DXGI_FORMAT_R16G16B16A16_TYPELESS:
        case DXGI_FORMAT_R32G32_TYPELESS:
        case DXGI_FORMAT_R32G8X24_TYPELESS:
        case DXGI_FORMAT_R10G10B10A2_TYPELESS:
        case DXGI_FORMAT_R8G8B8A8_TYPELESS:
        case DXGI_FORMAT_R16G16_TYPELESS:
        case DXGI_FORMAT_R32_TYPELESS:
        case DXGI_FORMAT_R24G8_TYPELESS:
        case DXGI_FORMAT_R8G8_TYPELESS:
        case DXGI_FORMAT_R16_TYPELESS:
        case DXGI_FORMAT_R8_TYPELESS:
        case DXGI_FORMAT_BC1_TYPELESS:
        case DXGI_FORMAT_BC2_TYPELESS:
        case DXGI_FORMAT_BC3_TYPELESS:
        case DXGI_FORMAT_BC4_TYPELESS:
        case DXGI_FORMAT_BC5_TYPELESS:
        case DXGI_FORMAT_B8G8R8A8_TYPELESS:
        case DXGI_FORMAT_B8G8R8X8_TYPELESS:
        case DXGI_FORMAT_BC6H_TYPELESS:
        case DXGI_FORMAT_BC7_TYPELESS:
            return true;
        default:
            return false;
    }
}

// Formats match within a family, or when one side's compressed block is as large as the other
// side's whole texel. BC1 thus pairs with R16G16B16A16_UINT at 8 bytes and BC7 with
// R32G32B32A32_UINT at 16. The order of the arguments does not matter.
bool CopyCompatible(DXGI_FORMAT a, DXGI_FORMAT b) {
    const DXGI_FORMAT family_a = TypelessFamily(a);
    const DXGI_FORMAT family_b = TypelessFamily(b);
    if (family_a == family_b) {
        return true;
    }
    const uint32_t compressed_a = BlockBytesOfCompressed(family_a);
    const uint32_t compressed_b = BlockBytesOfCompressed(family_b);
    // The test against 0 is needed because both helpers return 0 for families they do not know,
    // which would otherwise make two unrelated plain formats match. Two different compressed
    // families do not match, as neither is a plain texel.
    return (compressed_a != 0 && compressed_a == BlockBytesOfTexel(family_b)) ||
           (compressed_b != 0 && compressed_b == BlockBytesOfTexel(family_a));
}

bool IsResolvable(DXGI_FORMAT format) {
    Channels channels;
    // ChannelsOf comes first because it fills in the channels that the later tests read. Depth and
    // compressed formats fail there, and integer formats are turned down by their kind.
    return ChannelsOf(format, &channels) && !IsTypeless(format) && channels.kind != Kind::kUint &&
           channels.kind != Kind::kSint;
}

}  // namespace vorn::platform::d3d_standin
