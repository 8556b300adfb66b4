// StorageTexture: the element type of a texel format, equality, names and cloning.

#include "kest/lang/core/type/storage_texture.h"

#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/u32.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

// Represents storage textures identified by dimension, texel format and access. Format and access
// share the texture bits, one byte each: values 5 and 2 pack as 5 | 2 << 8 = 517, which the
// accessors split again. The element type is left out of the hash, in step with Equals, and
// SubtypeFor derives it from a format.
StorageTexture::StorageTexture(TextureDimension dim,
                               core::TexelFormat format,
                               core::Access access,
                               const Type* element_type)
    : Base(Hash(ClassInfo::Of<StorageTexture>().full_hashcode, dim, format, access),
           dim,
           uint32_t{static_cast<uint8_t>(format)} | uint32_t{static_cast<uint8_t>(access)} << 8),
      element_type_(element_type) {}

StorageTexture::~StorageTexture() = default;

// Leaves out the element type, so two textures that differ only in that are equal.
bool StorageTexture::Equals(const UniqueNode& other) const {
    auto* tex = other.As<StorageTexture>();
    return tex && tex->Dim() == Dim() && tex->TexelFormat() == TexelFormat() &&
           tex->Access() == Access();
}

std::string StorageTexture::FriendlyName() const {
    StringStream out;
    out << "texture_storage_" << ToString(Dim()) << "<" << core::ToString(TexelFormat()) << ", "
        << core::ToString(Access()) << ">";
    return out.str();
}

const StorageTexture* StorageTexture::Clone(CloneContext& ctx) const {
    // Equality ignores the element type, but it is still cloned, so that a newly made texture does
    // not point back into the source's types.
    auto* element_type = element_type_ ? element_type_->Clone(ctx) : nullptr;
    return ctx.dst.types->Get<StorageTexture>(Dim(), TexelFormat(), Access(), element_type);
}

const Type* StorageTexture::SubtypeFor(core::TexelFormat format, Manager& types) {
    switch (format) {
        // Normalized formats belong with the floats, since their stored integers are read as
        // fractional values.
        case core::TexelFormat::kBgra8Unorm:
        case core::TexelFormat::kR32Float:
        case core::TexelFormat::kRg32Float:
        case core::TexelFormat::kRgba16Float:
        case core::TexelFormat::kRgba32Float:
        case core::TexelFormat::kRgba8Snorm:
        case core::TexelFormat::kRgba8Unorm:
            return types.GetF32();
        case core::TexelFormat::kR32Sint:
        case core::TexelFormat::kRg32Sint:
        case core::TexelFormat::kRgba16Sint:
        case core::TexelFormat::kRgba32Sint:
        case core::TexelFormat::kRgba8Sint:
            return types.GetI32();
        case core::TexelFormat::kR32Uint:
        case core::TexelFormat::kRg32Uint:
        case core::TexelFormat::kRgba16Uint:
        case core::TexelFormat::kRgba32Uint:
        case core::TexelFormat::kRgba8Uint:
            return types.GetU32();
        default:
            // Reached by an undefined format and by one not listed above, so a new format yields
            // null until it is added to a group. Callers must be ready for null.
            return nullptr;
    }
}

}  // namespace kest::core::type
