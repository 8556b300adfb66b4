// type::Texture: the base of texture types, and queries of texture dimensions.

#ifndef SRC_KEST_LANG_CORE_TYPE_TEXTURE_H_
#define SRC_KEST_LANG_CORE_TYPE_TEXTURE_H_

#include <cstdint>

#include "kest/lang/core/texture_dimension.h"
#include "kest/lang/core/type/type.h"

namespace kest::core::type {

/// Base of the texture types. No texture is constructible or has a fixed footprint.
class Texture : public Castable<Texture, Type> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Texture);

    ~Texture() override;

    // The dimension is the low byte of the class's bits.
    TextureDimension Dim() const { return static_cast<TextureDimension>(ClassBits() & 0xff); }

  protected:
    /// A texture class may keep 16 bits of its own (`texture_bits`, small enumerants) beside the
    /// dimension, which TextureBits() gives back.
    Texture(uint64_t hash, TextureDimension dim, uint32_t texture_bits = 0);

    uint32_t TextureBits() const { return ClassBits() >> 8; }
};

/// True for the arrayed dimensions (2d array and cube array).
bool IsArrayedDimension(TextureDimension dim);

/// The number of coordinate components of the dimension; 0 for none.
uint32_t CoordinateAxisCount(TextureDimension dim);

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_TEXTURE_H_
