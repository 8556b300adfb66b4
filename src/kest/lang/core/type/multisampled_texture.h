// MultisampledTexture: the texture_multisampled_2d<T> type.

#ifndef SRC_KEST_LANG_CORE_TYPE_MULTISAMPLED_TEXTURE_H_
#define SRC_KEST_LANG_CORE_TYPE_MULTISAMPLED_TEXTURE_H_

#include <string>

#include "kest/lang/core/type/texture.h"

namespace kest::core::type {

/// A multisampled texture (texture_multisampled_2d<T>).
class MultisampledTexture final : public Castable<MultisampledTexture, Texture> {
  public:
    KEST_CLASS_RECORD(kest::core::type::MultisampledTexture);
    using SkipsDestructor = MultisampledTexture;

    // Both arguments make up the type's identity, and the constructor asserts that the sampled
    // type is not null.
    MultisampledTexture(TextureDimension dim, const Type* sampled_type);
    ~MultisampledTexture() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const MultisampledTexture* Clone(CloneContext& ctx) const override;

    const Type* SampledType() const { return type_; }

  private:
    // Fixed at construction, because the hash is computed from this pointer and would no longer
    // match if it changed. The pointer is held without ownership: the destructor is defaulted and
    // frees nothing.
    const Type* const type_;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_MULTISAMPLED_TEXTURE_H_
