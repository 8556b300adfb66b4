// The binding checks of the writer options and the remapping tables made from them.

#include "kest/lang/spirv/writer/options.h"

#include <string>
#include <string_view>

#include "kest/utils/containers/hashset.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::spirv::writer {
namespace {

// Checks that the binding tables use no point twice, then turns them into the maps for moving
// resources and expanding external textures. ValidateBindingOptions passes every table through one
// BindingClaims and stops at the first duplicate, leaving an error followed by a note.
// BuildBindingRemapping reports nothing and relies on that check: emplace keeps the entry already
// present, so a repeated key would be dropped silently.
std::string PointText(const BindingPoint& point) {
    return "[group: " + std::to_string(point.group) +
           ", binding: " + std::to_string(point.binding) + "]";
}

/// The points claimed so far, one set for WGSL and one for SPIR-V, shared by every table.
class BindingClaims {
  public:
    explicit BindingClaims(diag::List& diagnostics) : diagnostics_(diagnostics) {}

    bool ClaimWgsl(const BindingPoint& point) {
        // Add tests and records in one step. WGSL and SPIR-V points have separate sets, so an
        // entry that maps a point to itself does not clash with itself.
        if (!wgsl_.Add(point)) {
            diagnostics_.AddError(diag::System::Writer,
                                  "Found duplicate WGSL binding point: " + PointText(point));
            return false;
        }
        return true;
    }

    bool ClaimSpirv(const BindingPoint& point) {
        if (!spirv_.Add(point)) {
            diagnostics_.AddError(diag::System::Writer,
                                  "Found duplicate SPIR-V binding point: " + PointText(point));
            return false;
        }
        return true;
    }

    /// The note that follows an error, naming the table in which the duplicate was met.
    bool FailIn(std::string_view table) {
        diagnostics_.AddNote(diag::System::Writer, "When processing " + std::string(table),
                             Source{});
        // Always false, so the caller can add the note and fail in one return statement.
        return false;
    }

  private:
    diag::List& diagnostics_;
    Hashset<BindingPoint, 8> wgsl_;
    Hashset<BindingPoint, 8> spirv_;
};

}  // namespace

bool ValidateBindingOptions(const Options& options, diag::List& diagnostics) {
    const Bindings& bindings = options.bindings;
    BindingClaims claims(diagnostics);
    // Tables are read in this order, so a clash between two of them is blamed on the later one.
    // The names here end up in the note.
    const std::pair<std::string_view, const BindingMap*> tables[] = {
        {"uniform", &bindings.uniform}, {"storage", &bindings.storage},
        {"texture", &bindings.texture}, {"storage_texture", &bindings.storage_texture},
        {"sampler", &bindings.sampler},
    };
    for (const auto& [name, table] : tables) {
        for (const auto& [wgsl, spirv] : *table) {
            // The || stops at the first failed claim, which keeps it to one error per call.
            if (!claims.ClaimWgsl(wgsl) || !claims.ClaimSpirv(spirv)) {
                return claims.FailIn(name);
            }
        }
    }
    // Handled apart from the other tables because one WGSL point here claims three SPIR-V points.
    for (const auto& [wgsl, expanded] : bindings.external_texture) {
        if (!claims.ClaimWgsl(wgsl) || !claims.ClaimSpirv(expanded.plane0) ||
            !claims.ClaimSpirv(expanded.plane1) || !claims.ClaimSpirv(expanded.params)) {
            return claims.FailIn("external_texture");
        }
    }
    return true;
}

void BuildBindingRemapping(const Options& options,
                           BindingMap& remapping,
                           ExternalTexturePlanesMap& external_textures) {
    const Bindings& bindings = options.bindings;
    for (const BindingMap* table : {&bindings.uniform, &bindings.storage, &bindings.texture,
                                    &bindings.storage_texture, &bindings.sampler}) {
        for (const auto& [wgsl, spirv] : *table) {
            // An entry that stays in place needs no move, so it is left out of the map.
            if (wgsl != spirv) {
                remapping.emplace(wgsl, spirv);
            }
        }
    }
    for (const auto& [wgsl, expanded] : bindings.external_texture) {
        // The multi-planar rewrite runs after the remapping, so it finds the texture at plane 0.
        external_textures.emplace(expanded.plane0,
                                  ExternalTexturePlanes{expanded.plane1, expanded.params});
        // For example, a texture at {4, 0} with plane 0 at {4, 7} is remapped from {4, 0} to {4,
        // 7}, and its other bindings are found under {4, 7}.
        if (wgsl != expanded.plane0) {
            remapping.emplace(wgsl, expanded.plane0);
        }
    }
}

}  // namespace kest::spirv::writer
