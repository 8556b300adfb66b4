// StorageTexture: the texture_storage_* types with texel format and access.

#ifndef SRC_KEST_LANG_CORE_TYPE_STORAGE_TEXTURE_H_
#define SRC_KEST_LANG_CORE_TYPE_STORAGE_TEXTURE_H_

#include <string>

#include "kest/lang/core/access.h"
#include "kest/lang/core/texel_format.h"
#include "kest/lang/core/type/texture.h"

namespace kest::core::type {

/// A storage texture. Its element type, the value type of its texel format, is carried
/// along for its users but is no part of the type's identity.
class StorageTexture final : public Castable<StorageTexture, Texture> {
  public:
    KEST_CLASS_RECORD(kest::core::type::StorageTexture);
    using SkipsDestructor = StorageTexture;

    StorageTexture(TextureDimension dim,
                   core::TexelFormat format,
                   core::Access access,
                   const Type* element_type);

    /// The value type of texels of `format`: f32, i32 or u32 of `types`; null for none.
    static const Type* SubtypeFor(core::TexelFormat format, Manager& types);
    ~StorageTexture() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const StorageTexture* Clone(CloneContext& ctx) const override;

    // The texel format and the access are the texture's bits.
    core::TexelFormat TexelFormat() const {
        return static_cast<core::TexelFormat>(TextureBits() & 0xff);
    }
    core::Access Access() const { return static_cast<core::Access>(TextureBits() >> 8); }
    const Type* ElementType() const { return element_type_; }

  private:
    const Type* const element_type_;
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_STORAGE_TEXTURE_H_
