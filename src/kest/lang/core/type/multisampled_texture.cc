// MultisampledTexture: equality, the name texture_multisampled_2d<T> and its clone.

#include "kest/lang/core/type/multisampled_texture.h"

#include "kest/lang/core/type/manager.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/math/hash.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::type {

// Represents multisampled texture types, each identified by its dimension and sampled type. Both
// go into the hash and both are tested by Equals, so the two must change together. Clone carries
// the sampled type over first, then asks the destination manager for the texture.
MultisampledTexture::MultisampledTexture(TextureDimension dim, const Type* type)
    : Base(Hash(ClassInfo::Of<MultisampledTexture>().full_hashcode, dim, type), dim), type_(type) {
    KEST_ASSERT(type_);
}

MultisampledTexture::~MultisampledTexture() = default;

bool MultisampledTexture::Equals(const UniqueNode& other) const {
    auto* tex = other.As<MultisampledTexture>();
    // The sampled type is compared by address, which finds equal textures only if equal types
    // share one object.
    return tex && tex->Dim() == Dim() && tex->type_ == type_;
}

std::string MultisampledTexture::FriendlyName() const {
    StringStream out;
    out << "texture_multisampled_" << ToString(Dim()) << "<"
        << (type_ ? type_->FriendlyName() : "<null>") << ">";
    return out.str();
}

const MultisampledTexture* MultisampledTexture::Clone(CloneContext& ctx) const {
    auto* type = type_ ? type_->Clone(ctx) : nullptr;
    return ctx.dst.types->Get<MultisampledTexture>(Dim(), type);
}

}  // namespace kest::core::type
