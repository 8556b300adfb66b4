// InputSignatureOf and ResourceSlotsOf: what a stand-in shader reads from its input layout and
// from the slots of its stage.

#ifndef SRC_VORN_PLATFORM_D3D_STANDIN_SHADER_SIGNATURE_H_
#define SRC_VORN_PLATFORM_D3D_STANDIN_SHADER_SIGNATURE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace vorn::platform::d3d_standin {

/// The input signature of the stand-in's bytecode (a header, then SPIR-V): each input that is
/// not a system value, as "location:components:type" in the order of locations, joined by
/// spaces; empty for none and for bytecode that is not the stand-in's. Two shaders whose
/// signatures are equal take the same input layouts.
std::string InputSignatureOf(const void* bytecode, size_t size);

/// The slots of its stage that a shader reads, as the compiler keeps them: only the resources
/// that its code uses, each at its register (an array at as many as it has elements).
struct ResourceSlots {
    static constexpr uint32_t kShaderResourceSlots = 128;
    /// Shader-resource views (t registers): textures, texel buffers, read-only storage buffers;
    /// slot i is bit i % 64 of word i / 64.
    uint64_t shader_resources[kShaderResourceSlots / 64] = {};
    /// Constant buffers (b registers) and samplers (s registers), one bit per slot.
    uint32_t constant_buffers = 0;
    uint32_t samplers = 0;

    void SetShaderResource(uint32_t slot, bool set) {
        uint64_t bit = uint64_t{1} << (slot % 64);
        shader_resources[slot / 64] =
            set ? shader_resources[slot / 64] | bit : shader_resources[slot / 64] & ~bit;
    }
    /// The slots of these that `other` does not have.
    ResourceSlots Without(const ResourceSlots& other) const {
        return {.shader_resources = {shader_resources[0] & ~other.shader_resources[0],
                                     shader_resources[1] & ~other.shader_resources[1]},
                .constant_buffers = constant_buffers & ~other.constant_buffers,
                .samplers = samplers & ~other.samplers};
    }
    /// Whether every slot of these is among `other`'s; for each draw, so without a copy.
    bool IsWithin(const ResourceSlots& other) const {
        return ((shader_resources[0] & ~other.shader_resources[0]) |
                (shader_resources[1] & ~other.shader_resources[1]) |
                (constant_buffers & ~other.constant_buffers) | (samplers & ~other.samplers)) == 0;
    }
};

/// The slots that the stand-in's bytecode reads; none for bytecode that is not the stand-in's.
ResourceSlots ResourceSlotsOf(const void* bytecode, size_t size);

}  // namespace vorn::platform::d3d_standin

#endif  // SRC_VORN_PLATFORM_D3D_STANDIN_SHADER_SIGNATURE_H_
