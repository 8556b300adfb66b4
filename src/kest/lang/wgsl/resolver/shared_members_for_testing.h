// For tests and benchmarks: shaders whose structures share member types, so that K + 1 short
// declarations make a type that unfolds into 2^(K+1) leaves, used in each of the ways that make
// the compiler walk the type's members.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_SHARED_MEMBERS_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_SHARED_MEMBERS_FOR_TESTING_H_

#include <cstdint>
#include <optional>
#include <string>

#include "kest/lang/core/unfolding_limits.h"

namespace kest::wgsl::test {

/// How a shader uses `SK`, the last of `struct S0 { a : L, b : L }` and
/// `struct Si { a : S(i-1), b : S(i-1) }` for i = 1 to K.
enum class SharedMembersUse {
    /// A storage buffer of SK and one assignment to a member (L = f32).
    kAssignMember,
    /// A storage buffer loaded whole into a `let` and stored whole (L = f32).
    kStorageWhole,
    /// A uniform buffer loaded whole and stored whole into a storage buffer (L = mat2x2<f32>,
    /// whose columns are 8 bytes apart: the writers move it to and from a layout of their own
    /// for uniform memory, and no padding is left).
    kUniformWhole,
    /// A workgroup variable, zeroed in one assignment, stored and loaded whole (L = f32).
    kWorkgroupWhole,
    /// Two families whose members differ at every level, Si { a : S(i-1), b : T(i-1) } and
    /// Ti { a : T(i-1), b : S(i-1) } (T0 with a u32 member): the zero value SK() stored whole, so
    /// that no answer found for one member serves its sibling.
    kZeroValue,
    /// Constants c0 = S0(1.0, 2.0) and ci = Si(c(i-1), c(i-1)), cK stored whole (L = f32).
    kConstantWhole,
    /// `@align(16)` on every b: SK holds padding at every level, and its store into storage
    /// memory keeps the padding (L = f32).
    kPaddedStore,
    /// A workgroup variable of atomics (L = atomic<u32>), zeroed one atomic at a time.
    kAtomicWorkgroup,
    /// A runtime-sized array of SK in storage, elements copied at indices that the writers
    /// clamp, and its length (L = f32).
    kRuntimeArray,
    /// Pointers to SK in storage and workgroup memory passed to functions that load and store
    /// through them, which the writers turn into direct accesses (L = f32).
    kPointerParameters,
};

/// A use with its name for test and benchmark labels.
struct SharedMembersCase {
    const char* name;
    SharedMembersUse use;
};

inline constexpr SharedMembersCase kSharedMembersCases[] = {
    {"AssignMember", SharedMembersUse::kAssignMember},
    {"StorageWhole", SharedMembersUse::kStorageWhole},
    {"UniformWhole", SharedMembersUse::kUniformWhole},
    {"WorkgroupWhole", SharedMembersUse::kWorkgroupWhole},
    {"ZeroValue", SharedMembersUse::kZeroValue},
    {"ConstantWhole", SharedMembersUse::kConstantWhole},
    {"PaddedStore", SharedMembersUse::kPaddedStore},
    {"AtomicWorkgroup", SharedMembersUse::kAtomicWorkgroup},
    {"RuntimeArray", SharedMembersUse::kRuntimeArray},
    {"PointerParameters", SharedMembersUse::kPointerParameters},
};

/// ".a" `count` times: the path from SK to a leaf.
inline std::string LeafPath(uint32_t count) {
    std::string path;
    for (uint32_t i = 0; i < count; ++i) {
        path += ".a";
    }
    return path;
}

/// The shader of `use` for K = `k`.
inline std::string SharedMembersShader(SharedMembersUse use, uint32_t k) {
    const std::string sk = "S" + std::to_string(k);
    std::string leaf = "f32";
    if (use == SharedMembersUse::kUniformWhole) {
        leaf = "mat2x2<f32>";
    } else if (use == SharedMembersUse::kAtomicWorkgroup) {
        leaf = "atomic<u32>";
    }
    const bool two_families = use == SharedMembersUse::kZeroValue;
    const std::string align = use == SharedMembersUse::kPaddedStore ? "@align(16) " : "";
    std::string text = use == SharedMembersUse::kPointerParameters
                           ? "enable brisalin_experimental_full_ptr_parameters;\n"
                           : "";
    text += "struct S0 { a : " + leaf + ", b : " + leaf + " }\n";
    if (two_families) {
        text += "struct T0 { a : f32, b : u32 }\n";
    }
    for (uint32_t i = 1; i <= k; ++i) {
        const std::string s = "S" + std::to_string(i - 1);
        const std::string t = "T" + std::to_string(i - 1);
        const std::string n = std::to_string(i);
        text += "struct S" + n + " { a : " + s + ", " + align + "b : " + (two_families ? t : s) +
                " }\n";
        if (two_families) {
            text += "struct T" + n + " { a : " + t + ", b : " + s + " }\n";
        }
    }
    const std::string buffer = "@group(0) @binding(0) var<storage, read_write> buffer : ";
    switch (use) {
        case SharedMembersUse::kAssignMember:
            text += buffer + sk + ";\n";
            text +=
                "@compute @workgroup_size(1) fn main() { buffer" + LeafPath(k) + ".b = 1.0; }\n";
            break;
        case SharedMembersUse::kStorageWhole:
        case SharedMembersUse::kPaddedStore:
            text += buffer + sk + ";\n";
            text += "@compute @workgroup_size(1) fn main() { let v = buffer; buffer = v; }\n";
            break;
        case SharedMembersUse::kUniformWhole:
            text += buffer + sk + ";\n";
            text += "@group(0) @binding(1) var<uniform> parameters : " + sk + ";\n";
            text += "@compute @workgroup_size(1) fn main() { buffer = parameters; }\n";
            break;
        case SharedMembersUse::kWorkgroupWhole:
            text += buffer + sk + ";\n";
            text += "var<workgroup> shared_value : " + sk + ";\n";
            text +=
                "@compute @workgroup_size(64) fn main() {\n"
                "  shared_value = buffer;\n"
                "  workgroupBarrier();\n"
                "  buffer = shared_value;\n"
                "}\n";
            break;
        case SharedMembersUse::kZeroValue:
            text += buffer + sk + ";\n";
            text += "@compute @workgroup_size(1) fn main() { var zero : " + sk +
                    "; buffer = zero; buffer = " + sk + "(); }\n";
            break;
        case SharedMembersUse::kConstantWhole:
            text += buffer + sk + ";\n";
            text += "const c0 = S0(1.0, 2.0);\n";
            for (uint32_t i = 1; i <= k; ++i) {
                const std::string before = "c" + std::to_string(i - 1);
                text += "const c" + std::to_string(i) + " = S" + std::to_string(i) + "(" + before +
                        ", " + before + ");\n";
            }
            text +=
                "@compute @workgroup_size(1) fn main() { buffer = c" + std::to_string(k) + "; }\n";
            break;
        case SharedMembersUse::kRuntimeArray:
            text += "@group(0) @binding(0) var<storage, read_write> items : array<" + sk + ">;\n";
            text +=
                "@compute @workgroup_size(1)\n"
                "fn main(@builtin(global_invocation_id) id : vec3<u32>) {\n"
                "  items[id.x] = items[id.x + 1u];\n"
                "  items[0]" +
                LeafPath(k) + ".b = f32(arrayLength(&items));\n}\n";
            break;
        case SharedMembersUse::kPointerParameters:
            text += buffer + sk + ";\n";
            text += "var<workgroup> shared_value : " + sk + ";\n";
            text += "fn load(p : ptr<workgroup, " + sk + ">) -> " + sk + " { return *p; }\n";
            text +=
                "fn store(p : ptr<storage, " + sk + ", read_write>, v : " + sk + ") { *p = v; }\n";
            text +=
                "@compute @workgroup_size(1) fn main() { store(&buffer, load(&shared_value)); }\n";
            break;
        case SharedMembersUse::kAtomicWorkgroup:
            text += "@group(0) @binding(0) var<storage, read_write> total : u32;\n";
            text += "var<workgroup> counters : " + sk + ";\n";
            text += "@compute @workgroup_size(64) fn main() {\n";
            text += "  atomicAdd(&counters" + LeafPath(k) + ".a, 1u);\n";
            text += "  workgroupBarrier();\n";
            text += "  total = atomicLoad(&counters" + LeafPath(k) + ".b);\n";
            text += "}\n";
            break;
    }
    return text;
}

/// The byte size of Si in `use`, by the WGSL layout rules: 8 bytes for S0 of f32 (and of u32 or
/// atomic<u32>), 32 for S0 of mat2x2<f32>; twice S(i-1) above, except that the `@align(16)` of
/// kPaddedStore places S1's b at 16 and makes S1 32 bytes.
inline uint64_t SharedMembersSize(SharedMembersUse use, uint32_t i) {
    if (use == SharedMembersUse::kUniformWhole) {
        return uint64_t{32} << i;
    }
    if (use == SharedMembersUse::kPaddedStore && i > 0) {
        return uint64_t{16} << i;
    }
    return uint64_t{8} << i;
}

/// The first Si of `use` for K = `k` whose size exceeds the 0xffffffff bytes a structure may
/// have: the resolver refuses the shader there. None when SK fits.
inline std::optional<uint32_t> FirstStructTooLarge(SharedMembersUse use, uint32_t k) {
    for (uint32_t i = 0; i <= k; ++i) {
        if (SharedMembersSize(use, i) > 0xffffffffu) {
            return i;
        }
    }
    return std::nullopt;
}

/// The line on which Si of `use` is declared: after the enable directive of kPointerParameters,
/// and after each T(i-1) of kZeroValue.
inline uint32_t SharedMembersLine(SharedMembersUse use, uint32_t i) {
    if (use == SharedMembersUse::kZeroValue) {
        return 2 * i + 1;
    }
    return use == SharedMembersUse::kPointerParameters ? i + 2 : i + 1;
}

/// Whether the writers hand on the zero value of SK whole for `use`, which the compilers after
/// them build element by element: SharedMembersParts counts its elements.
inline bool HandsOnZeroValuesOfSK(SharedMembersUse use) {
    return use == SharedMembersUse::kZeroValue || use == SharedMembersUse::kWorkgroupWhole ||
           use == SharedMembersUse::kPointerParameters;
}

/// A limit on the parts of SK (SharedMembersParts) and a text that the refusal past it holds.
struct SharedMembersLimit {
    uint64_t parts = 0;
    std::string error;
};

/// The limit that every writer keeps on the parts of SK of `use`, where it zeroes workgroup
/// memory atomic by atomic, or hands on a zero value of SK whole (HandsOnZeroValuesOfSK): the
/// text of a variable past it by itself, and of a zero value past it by itself or with another;
/// none for the other uses.
inline std::optional<SharedMembersLimit> SharedMembersWriterLimit(SharedMembersUse use,
                                                                  uint32_t k) {
    if (use == SharedMembersUse::kAtomicWorkgroup) {
        return SharedMembersLimit{core::kMaxZeroingStores,
                                  "zero-initializing workgroup variable 'counters' of type 'S" +
                                      std::to_string(k) + "' takes more than " +
                                      std::to_string(core::kMaxZeroingStores) + " stores"};
    }
    if (HandsOnZeroValuesOfSK(use)) {
        return SharedMembersLimit{
            core::kMaxZeroValueElements,
            " more than " + std::to_string(core::kMaxZeroValueElements) + " elements"};
    }
    return std::nullopt;
}

/// Whether the shader of `use` stores SK whole into a buffer, which every writer counts as a copy
/// of a value (kMaxStoredValueElements): a storage buffer, from a `let` or from a uniform buffer,
/// or an element of a runtime-sized array. The padded store is one too, which the SPIR-V writers
/// refuse for its helper functions first.
inline bool StoresSKWholeIntoBuffers(SharedMembersUse use) {
    return use == SharedMembersUse::kStorageWhole || use == SharedMembersUse::kUniformWhole ||
           use == SharedMembersUse::kRuntimeArray || use == SharedMembersUse::kPaddedStore;
}

/// The elements of a copy of SK of `use`, which the shader stores whole: every structure and
/// every scalar, a mat2x2<f32> leaf holding 4.
inline uint64_t SharedMembersStoredElements(SharedMembersUse use, uint32_t k) {
    const uint64_t leaf = use == SharedMembersUse::kUniformWhole ? 4 : 1;
    return (uint64_t{2} << k) * leaf + (uint64_t{2} << k) - 1;
}

/// How many parts the writers unfold SK of `use` into where they write it part by part: the
/// helper functions of a padded store (one for Si and one for each padded member, so 2^K - 1,
/// S0 having no padding) and the stores that zero a workgroup variable of atomics (2^(K+1));
/// and where the compilers after them build what a writer hands on whole, the elements of its
/// zero values of SK and of the copy of the constant cK that the SPIR-V writers store,
/// 2^(K+2) - 1 each (every structure and every scalar), one for a workgroup variable zeroed
/// whole and two in kZeroValue; 0 for the uses that unfold nothing.
inline uint64_t SharedMembersParts(SharedMembersUse use, uint32_t k) {
    switch (use) {
        case SharedMembersUse::kPaddedStore:
            return (uint64_t{1} << k) - 1;
        case SharedMembersUse::kAtomicWorkgroup:
            return uint64_t{2} << k;
        case SharedMembersUse::kWorkgroupWhole:
        case SharedMembersUse::kPointerParameters:
        case SharedMembersUse::kConstantWhole:
            return (uint64_t{4} << k) - 1;
        case SharedMembersUse::kZeroValue:
            return 2 * ((uint64_t{4} << k) - 1);
        default:
            return 0;
    }
}

}  // namespace kest::wgsl::test

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_SHARED_MEMBERS_FOR_TESTING_H_
