// MultiplanarExternalTexture: expands every texture_external into two planes and a parameter
// buffer.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_MULTIPLANAR_EXTERNAL_TEXTURE_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_MULTIPLANAR_EXTERNAL_TEXTURE_H_

#include "kest/lang/core/binding_point.h"
#include "kest/lang/wgsl/ast/transform/transform.h"
#include "kest/utils/containers/hashmap.h"
#include "kest/utils/symbol/symbol.h"

namespace kest::ast::transform {

/// Removes `texture_external` from a program. Every external texture variable becomes its plane 0
/// `texture_2d<f32>` (under its own name and binding), a plane 1 `texture_2d<f32>` and a uniform
/// buffer of "ExternalTextureParams", bound where the NewBindingPoints record says; parameters of
/// that type become three parameters and calls pass the three parts; and `textureLoad` and
/// `textureSampleBaseClampToEdge` on them become calls of generated helpers that read one or two
/// planes and convert the colour. Skips programs without external textures.
///
/// "ExternalTextureParams" is 208 bytes in the shader (its members end at byte 200; the size
/// rounds up to its 16-byte alignment), so the parameter buffer bound for it must be at least
/// that long.
class MultiplanarExternalTexture final : public Castable<MultiplanarExternalTexture, Transform> {
  public:
    KEST_CLASS_RECORD(kest::ast::transform::MultiplanarExternalTexture);

    /// Where the two new resources of one external texture are bound.
    struct ExpandedBindings {
        /// The plane 1 texture.
        BindingPoint plane1;
        /// The parameter uniform buffer.
        BindingPoint params;
    };

    /// By the binding point of each external texture variable.
    using ExpandedBindingsMap = Hashmap<BindingPoint, ExpandedBindings, 8>;

    /// The three symbols that replace one external texture variable or parameter.
    struct ExpandedSymbols {
        /// The parameter uniform variable, or the parameter-structure function parameter.
        Symbol params;
        /// The plane 0 texture: the replaced declaration's own name.
        Symbol plane0;
        /// The plane 1 texture.
        Symbol plane1;
    };

    /// The transform's input record.
    class NewBindingPoints final : public Castable<NewBindingPoints, Data> {
      public:
        KEST_CLASS_RECORD(kest::ast::transform::MultiplanarExternalTexture::NewBindingPoints);

        explicit NewBindingPoints(ExpandedBindingsMap bindings);
        ~NewBindingPoints() override;

        ExpandedBindingsMap expanded_bindings;
    };

    MultiplanarExternalTexture();
    ~MultiplanarExternalTexture() override;

    ApplyResult Apply(const Program& program,
                      const DataMap& inputs,
                      DataMap& outputs) const override;

    struct State;
};

}  // namespace kest::ast::transform

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_MULTIPLANAR_EXTERNAL_TEXTURE_H_
