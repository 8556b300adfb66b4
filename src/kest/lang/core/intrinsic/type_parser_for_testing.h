// For tests: TypeParser, which makes types from their WGSL spelling.

#ifndef SRC_KEST_LANG_CORE_INTRINSIC_TYPE_PARSER_FOR_TESTING_H_
#define SRC_KEST_LANG_CORE_INTRINSIC_TYPE_PARSER_FOR_TESTING_H_

// For tests: makes types from their WGSL spelling, so that tables of cases can name argument
// types as text. Understands the scalars (abstract-int and abstract-float included), vecN<T>,
// packed_vec3<T>, matCxR<T>, atomic<T>, array<T> (runtime-sized), array<T, N>, ptr<S, T, A>,
// ref<S, T, A>, the samplers and every texture type.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/depth_multisampled_texture.h"
#include "kest/lang/core/type/depth_texture.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/multisampled_texture.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/sampled_texture.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/storage_texture.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"

namespace kest::core::intrinsic::testing {

// Parsing works on the whole text at once: Split cuts a spelling into a name and its top-level
// arguments, and ParseType picks the type by name, calling itself for arguments that are types.
// Address spaces, accesses and texel formats are keywords looked up by their own helpers. Types
// are made by the manager passed in, and a spelling that matches no name comes back as null.
class TypeParser {
  public:
    // The parser keeps a reference, so the manager must outlive it.
    explicit TypeParser(type::Manager& types) : types_(types) {}

    /// The type spelled by `text`, or null when the text is not understood.
    const type::Type* Parse(std::string_view text) {
        std::string_view rest = text;
        // ParseType empties the view it is given once the text has been split, and leaves it
        // non-empty when the brackets do not close.
        const type::Type* parsed = ParseType(rest);
        return rest.empty() ? parsed : nullptr;
    }

  private:
    // Strips spaces only, not tabs or newlines. It moves the ends of the view and copies nothing,
    // so the result still points into the caller's text.
    static std::string_view Trim(std::string_view text) {
        while (!text.empty() && text.front() == ' ') {
            text.remove_prefix(1);
        }
        while (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        }
        return text;
    }

    // Splits "name<a, b<c>>" into its name and its top-level arguments.
    static bool Split(std::string_view text,
                      std::string_view& name,
                      std::vector<std::string_view>& args) {
        // The first '<' ends the name; later ones belong to nested arguments.
        const size_t open = text.find('<');
        // A plain name such as "f32" leaves `args` empty, which is how ParseType tells it from a
        // template.
        if (open == std::string_view::npos) {
            name = text;
            return true;
        }
        // A '<' was found, so the text is not empty and back() is valid. Text after the last
        // bracket, as in "vec2<f32>x", fails here.
        if (text.back() != '>') {
            return false;
        }
        name = text.substr(0, open);
        // The 2 accounts for the two outer brackets. In "array<vec2<f32>, 4>", `open` is 5 and the
        // size 19, so 19 - 5 - 2 = 12 characters remain: "vec2<f32>, 4".
        std::string_view inner = text.substr(open + 1, text.size() - open - 2);
        // Counts the brackets open at the current character, so that a comma inside a nested
        // template does not split the outer list.
        int depth = 0;
        size_t start = 0;
        for (size_t i = 0; i < inner.size(); i++) {
            if (inner[i] == '<') {
                depth++;
            } else if (inner[i] == '>') {
                depth--;
            } else if (inner[i] == ',' && depth == 0) {
                // In "vec2<f32>, 4" the depth is back to 0 at the comma at index 9, so the first
                // argument is "vec2<f32>" and the next starts at index 10, its leading space
                // trimmed.
                args.push_back(Trim(inner.substr(start, i - start)));
                start = i + 1;
            }
        }
        // The last argument has no comma after it and is added here. Empty brackets therefore give
        // one empty argument, not none, and ParseType answers null for an empty spelling.
        args.push_back(Trim(inner.substr(start)));
        return true;
    }

    // `out` is written only on a match, so callers must check the result before reading it. The
    // same holds for ParseAccess and ParseTexelFormat.
    static bool ParseAddressSpace(std::string_view text, AddressSpace& out) {
        static constexpr std::pair<std::string_view, AddressSpace> kSpaces[] = {
            {"function", AddressSpace::kFunction},   {"private", AddressSpace::kPrivate},
            {"workgroup", AddressSpace::kWorkgroup}, {"uniform", AddressSpace::kUniform},
            {"storage", AddressSpace::kStorage},     {"handle", AddressSpace::kHandle},
        };
        // The comparison is exact and case-sensitive; the arguments have already been trimmed by
        // Split.
        for (const auto& [name, space] : kSpaces) {
            if (text == name) {
                out = space;
                return true;
            }
        }
        return false;
    }

    static bool ParseAccess(std::string_view text, Access& out) {
        if (text == "read") {
            out = Access::kRead;
        } else if (text == "write") {
            out = Access::kWrite;
        } else if (text == "read_write") {
            out = Access::kReadWrite;
        } else {
            return false;
        }
        return true;
    }

    // The table is the full list of formats a storage texture can be spelled with here; a format
    // missing from it makes the whole type null.
    static bool ParseTexelFormat(std::string_view text, TexelFormat& out) {
        static constexpr std::pair<std::string_view, TexelFormat> kFormats[] = {
            {"bgra8unorm", TexelFormat::kBgra8Unorm},   {"r32float", TexelFormat::kR32Float},
            {"r32sint", TexelFormat::kR32Sint},         {"r32uint", TexelFormat::kR32Uint},
            {"rg32float", TexelFormat::kRg32Float},     {"rg32sint", TexelFormat::kRg32Sint},
            {"rg32uint", TexelFormat::kRg32Uint},       {"rgba16float", TexelFormat::kRgba16Float},
            {"rgba16sint", TexelFormat::kRgba16Sint},   {"rgba16uint", TexelFormat::kRgba16Uint},
            {"rgba32float", TexelFormat::kRgba32Float}, {"rgba32sint", TexelFormat::kRgba32Sint},
            {"rgba32uint", TexelFormat::kRgba32Uint},   {"rgba8sint", TexelFormat::kRgba8Sint},
            {"rgba8snorm", TexelFormat::kRgba8Snorm},   {"rgba8uint", TexelFormat::kRgba8Uint},
            {"rgba8unorm", TexelFormat::kRgba8Unorm},
        };
        for (const auto& [name, format] : kFormats) {
            if (text == name) {
                out = format;
                return true;
            }
        }
        return false;
    }

    // `text` is both input and output: it is emptied once split, which is what Parse and the `arg`
    // helper check.
    const type::Type* ParseType(std::string_view& text) {
        text = Trim(text);
        std::string_view name;
        std::vector<std::string_view> args;
        if (!Split(text, name, args)) {
            return nullptr;
        }
        // Split has taken the whole text, so nothing is left over. `name` and `args` are views of
        // the characters themselves and stay valid after this.
        text = {};
        using Dim = type::TextureDimension;
        // Parses argument `i` as a type, going as deep as the nesting does. A null from any level
        // is passed up, so "vec2<vec3<foo>>" is null as a whole.
        auto arg = [&](size_t i) -> const type::Type* {
            if (i >= args.size()) {
                return nullptr;
            }
            // A copy of the view, because ParseType empties the one it receives and `args` should
            // stay as split.
            std::string_view part = args[i];
            const type::Type* parsed = ParseType(part);
            return part.empty() ? parsed : nullptr;
        };
        // Names that take no arguments are looked up only here, and this block always returns. A
        // bare "vec2" is therefore null, and "f32<i32>" skips the block and matches nothing
        // further down.
        if (args.empty()) {
            if (name == "bool") {
                return types_.GetBool();
            }
            if (name == "i32") {
                return types_.GetI32();
            }
            if (name == "u32") {
                return types_.GetU32();
            }
            if (name == "f32") {
                return types_.GetF32();
            }
            if (name == "f16") {
                return types_.GetF16();
            }
            if (name == "abstract-int") {
                return types_.GetAInt();
            }
            if (name == "abstract-float") {
                return types_.GetAFloat();
            }
            if (name == "sampler") {
                return types_.Get<type::Sampler>(type::SamplerKind::kSampler);
            }
            if (name == "sampler_comparison") {
                return types_.Get<type::Sampler>(type::SamplerKind::kComparisonSampler);
            }
            if (name == "texture_external") {
                return types_.Get<type::ExternalTexture>();
            }
            if (name == "texture_depth_multisampled_2d") {
                return types_.Get<type::DepthMultisampledTexture>(Dim::k2d);
            }
            // A depth texture has no sample type to spell, so the name alone gives the dimension.
            static constexpr std::pair<std::string_view, Dim> kDepth[] = {
                {"texture_depth_2d", Dim::k2d},
                {"texture_depth_2d_array", Dim::k2dArray},
                {"texture_depth_cube", Dim::kCube},
                {"texture_depth_cube_array", Dim::kCubeArray},
            };
            for (const auto& [depth_name, dim] : kDepth) {
                if (name == depth_name) {
                    return types_.Get<type::DepthTexture>(dim);
                }
            }
            return nullptr;
        }
        // The size test comes first so that the indexing stays in range. The width is the digit
        // itself: for "vec3", '3' - '0' is 3.
        if (name.size() == 4 && name.substr(0, 3) == "vec" && name[3] >= '2' && name[3] <= '4') {
            const type::Type* element = arg(0);
            return element ? types_.GetVec(element, name[3] - '0') : nullptr;
        }
        // The width is fixed at 3, as in the name; there is no packed form for other widths.
        if (name == "packed_vec3") {
            const type::Type* element = arg(0);
            return element ? types_.GetPackedVec(element, 3) : nullptr;
        }
        // Only the length, the "mat" and the 'x' are checked here; the two digits are checked
        // below, once they are numbers.
        if (name.size() == 6 && name.substr(0, 3) == "mat" && name[4] == 'x') {
            const type::Type* element = arg(0);
            // Columns come before rows: "mat2x3<f32>" has 2 columns and 3 rows. A character below
            // '0' wraps to a very large unsigned value, so the test against 4 rejects it as well.
            const uint32_t columns = name[3] - '0';
            const uint32_t rows = name[5] - '0';
            if (!element || columns < 2 || columns > 4 || rows < 2 || rows > 4) {
                return nullptr;
            }
            return types_.GetMat(element, columns, rows);
        }
        if (name == "atomic") {
            const type::Type* element = arg(0);
            return element ? types_.GetAtomic(element) : nullptr;
        }
        if (name == "array") {
            const type::Type* element = arg(0);
            if (!element) {
                return nullptr;
            }
            // One argument means a runtime-sized array; a second one is the element count.
            if (args.size() == 1) {
                return types_.GetRuntimeArray(element);
            }
            // The count is a number and not a type, so it is read straight from args[1] and not
            // through `arg`.
            return types_.array(element, static_cast<uint32_t>(std::stoul(std::string(args[1]))));
        }
        // With any other number of arguments these names match nothing below and end at the final
        // null.
        if ((name == "ptr" || name == "ref") && args.size() == 3) {
            AddressSpace space;
            Access access;
            std::string_view store_text = args[1];
            // The store type is the middle argument; the address space before it and the access
            // after it are keywords, not types.
            const type::Type* store = ParseType(store_text);
            // `space` and `access` start out unset. The || chain returns unless both helpers
            // succeeded, so neither is read before it has been written.
            if (!store || !ParseAddressSpace(args[0], space) || !ParseAccess(args[2], access)) {
                return nullptr;
            }
            if (name == "ptr") {
                return types_.GetPtr(space, store, access);
            }
            return types_.Get<type::Reference>(space, store, access);
        }
        static constexpr std::pair<std::string_view, Dim> kSampled[] = {
            {"texture_1d", Dim::k1d},
            {"texture_2d", Dim::k2d},
            {"texture_2d_array", Dim::k2dArray},
            {"texture_3d", Dim::k3d},
            {"texture_cube", Dim::kCube},
            {"texture_cube_array", Dim::kCubeArray},
        };
        // The comparison is with the whole name, so "texture_2d" does not catch "texture_2d_array"
        // and the order of the rows does not matter.
        for (const auto& [sampled_name, dim] : kSampled) {
            if (name == sampled_name) {
                const type::Type* sample = arg(0);
                return sample ? types_.Get<type::SampledTexture>(dim, sample) : nullptr;
            }
        }
        // Kept out of the table above because it makes a different class, with 2d as its only
        // dimension.
        if (name == "texture_multisampled_2d") {
            const type::Type* sample = arg(0);
            return sample ? types_.Get<type::MultisampledTexture>(Dim::k2d, sample) : nullptr;
        }
        static constexpr std::pair<std::string_view, Dim> kStorage[] = {
            {"texture_storage_1d", Dim::k1d},
            {"texture_storage_2d", Dim::k2d},
            {"texture_storage_2d_array", Dim::k2dArray},
            {"texture_storage_3d", Dim::k3d},
        };
        // Format first, then access, as in "texture_storage_2d<rgba8unorm, write>". Both are
        // keywords, so `arg` is not used.
        for (const auto& [storage_name, dim] : kStorage) {
            if (name == storage_name && args.size() == 2) {
                TexelFormat format;
                Access access;
                if (!ParseTexelFormat(args[0], format) || !ParseAccess(args[1], access)) {
                    return nullptr;
                }
                // The subtype is not part of the spelling; it is derived from the format, as the
                // storage texture patterns do when they build one.
                return types_.Get<type::StorageTexture>(
                    dim, format, access, type::StorageTexture::SubtypeFor(format, types_));
            }
        }
        // Reached by unknown template names, and by pointers, references and storage textures with
        // the wrong number of arguments.
        return nullptr;
    }

    // Not owned. The types that Parse returns come from this manager.
    type::Manager& types_;
};

}  // namespace kest::core::intrinsic::testing

#endif  // SRC_KEST_LANG_CORE_INTRINSIC_TYPE_PARSER_FOR_TESTING_H_
