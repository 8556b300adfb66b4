// SampledTexture: equality, names such as texture_2d<f32> and its clone.

#include "kest/lang/core/type/sampled_texture.h"

#include "kest/lang/core/type/manager.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

// Represents sampled texture types, told apart by dimension and sampled type. The dimension is
// handed to the Texture base and the sampled type is kept here; the hash and Equals cover the same
// pair. Cloning translates the sampled type before looking up the texture in the destination.
SampledTexture::SampledTexture(TextureDimension dim, const Type* type)
    : Base(Hash(ClassInfo::Of<SampledTexture>().full_hashcode, dim, type), dim), type_(type) {
    KEST_ASSERT(type_);
}

SampledTexture::~SampledTexture() = default;

bool SampledTexture::Equals(const UniqueNode& other) const {
    auto* tex = other.As<SampledTexture>();
    // Comparing addresses suffices only while equal sampled types are one object.
    return tex && tex->Dim() == Dim() && tex->type_ == type_;
}

std::string SampledTexture::FriendlyName() const {
    StringStream out;
    out << "texture_" << ToString(Dim()) << "<" << (type_ ? type_->FriendlyName() : "<null>")
        << ">";
    return out.str();
}

const SampledTexture* SampledTexture::Clone(CloneContext& ctx) const {
    auto* type = type_ ? type_->Clone(ctx) : nullptr;
    return ctx.dst.types->Get<SampledTexture>(Dim(), type);
}

}  // namespace kest::core::type
