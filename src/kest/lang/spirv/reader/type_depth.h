// TypeShapeRefusal: the reader's limits on how deep a module's types nest, how large they and its
// values grow unfolded, how many types its values spell out and how many access steps the uses of
// its pointers spell out, found in passes over the words before anything else reads them.

#ifndef SRC_KEST_LANG_SPIRV_READER_TYPE_DEPTH_H_
#define SRC_KEST_LANG_SPIRV_READER_TYPE_DEPTH_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kest::spirv::reader {

/// How many edges the type conversion follows from any one type (an array to its element, a
/// structure to its members, a pointer to its pointee, a vector or a matrix to its scalar);
/// deeper modules are refused rather than walked.
inline constexpr int kMaxTypeDepth = 64;

/// The most types that a declaration spells out for one type that it names (a structure member's,
/// a decorated array's element): a deeper array is declared once as an alias, which each
/// declaration names. A structure of thousands of members, each 60 arrays nested, spelled out
/// each member's type in full: 66 KB of SPIR-V became a million syntax-tree types, which cost the
/// reader and each writer seconds and hundreds of megabytes. The corpora's declarations spell out
/// at most 3 types for one (an array of atomic integers).
inline constexpr uint32_t kMaxSpelledDeclaredTypes = 16;

// --- What a module's types and values unfold to --------------------------------------------------

// A type declared once may unfold to exponentially many types (a structure of two of the
// structure before it, and so on), and SPIRV-Tools' validator walks types unfolded: each type,
// and the type of each of many values. And the reader writes every value with its type spelled
// out in WGSL, a zero value too, where the writers copy and spell it out again: a value of 60
// arrays nested in one another costs the reader 61 types' worth of syntax tree, from three words
// of SPIR-V. So both are counted over the module from its words, each against a budget that grows
// with the module's size in SPIR-V words: the module the reader is given, which through the C API
// is the whole module of wgpuDeviceCreateShaderModule, refused there before anything else reads
// it.

/// How many types a module's types may unfold to, with the types of its values, summed over the
/// module, whatever its size: a type unfolds to itself and, along every edge the conversion
/// follows, to what its target unfolds to (a scalar, an image or any other type without edges to
/// 1); a value unfolds to what its type does, and so does each use of a module-scope constant
/// that the reader spells out at each use (a null value, an undefined one, a composite), in an
/// operand that the grammar makes an id (a literal index is none, whatever its word). The
/// project's corpora (the glslang corpus, fuzz/corpus/spirv, the modules the writer makes of the
/// project's WGSL) unfold to at most 1,819 types in one module and 0.80 per word; the 4 MB that
/// glslang makes of the dense benchmark module's GLSL form, to 300,923 (0.29 per word). Types
/// alone, the modules of two public collections unfold to at most 567.
inline constexpr uint64_t kMaxUnfoldedTypes = uint64_t{1} << 20;

/// And the types a module of more words may unfold to, per word. The validator walks them at a
/// few dozen nanoseconds each; a structure's declaration names a member's type by an alias where
/// it is deep (kMaxSpelledDeclaredTypes), so 4 per word holds a 1 MB module to what the floor
/// holds, 16,383 members of 60 nested arrays each, which the reader reads in about 0.1 s.
inline constexpr uint64_t kUnfoldedTypesPerWord = 4;

/// How many types a module's values may spell out, summed over the module, whatever its size: a
/// value, or a use of a constant that the reader spells out at each use, spells out its type, and
/// a type spells out itself and, unless it is a structure, which is named, what its target spells
/// out. Each such type costs the reader and the writers some 10,000 instructions and half a
/// kilobyte: the floor's worth, 1,074 values of 60 nested arrays, takes the reader 0.1 to 0.2 s
/// and 35 to 57 MB, and a compute pipeline of them on Direct3D 12 or 11 over the stand-in, whose
/// FXC is glslang, 0.3 to 1.6 s and 60 to 260 MB in all. The project's corpora spell out at most
/// 584 types in one module and 0.42 per word; the dense benchmark module 208,135 (0.24 per word)
/// and the 4 MB that glslang makes of its GLSL form 267,460 (0.26 per word). A module of fewer
/// types per word than the factor below is never refused for what its values spell out: the floor
/// holds back only small modules whose values amplify.
inline constexpr uint64_t kMaxSpelledTypes = uint64_t{1} << 16;

/// And the types the values of a module of more words may spell out, per word: the large modules
/// above stay at a quarter of it, the small ones below half, and a 1 MB module may spell out
/// 262,144, which the reader reads in about 0.6 s.
inline constexpr uint64_t kSpelledTypesPerWord = 1;

/// How many access steps the uses of a module's pointers may spell out, summed over the module,
/// whatever its size: the reader writes a pointer's path from its variable (a member, a component
/// or an index for each index of the access chains that lead to it) in full at each use, so one
/// access chain through 60 nested structures, loaded and stored 40,000 times, made 4.9 million
/// steps of syntax tree from 1.1 MB: 4 s and 1.4 GB before anything was written. The corpora's
/// modules spell out at most 95 steps where the floor holds; the floor's worth, 537 loads and
/// stores of that chain (16 KB), is read in 0.06 s and 30 MB.
inline constexpr uint64_t kMaxAccessSteps = uint64_t{1} << 16;

/// And the access steps the uses of the pointers of a module of more words may spell out, per
/// word. The corpora's modules spell out at most 0.1 per word, the 25 MB that glslang makes of the
/// dense benchmark module in GLSL 0.042. At the factor, 2,200 loads and stores of the chain in a
/// module of 1.1 MB, the reader takes 0.23 s and 92 MB, a compute pipeline on Direct3D 12 over
/// the stand-in 1.2 s and 300 MB, most of it the stand-in's.
inline constexpr uint64_t kAccessStepsPerWord = 1;

/// How many words the declarations of a module's entry points may make, counted once for each of
/// its entry points, whatever its size. SPIRV-Tools' validator checks each entry point's name
/// against those of the entry points before it, and each entry point of a function against the
/// declarations of all of them: 8,000 entry points of their own functions (640 KB) took it
/// 0.69 s, four times what half as many did, and 13,000 of one function (256 KB) 2.6 s. The
/// corpora's modules make at most 4,654 such words; the floor's worth, 1,800 entry points of one
/// function or 1,600 of their own, is read in 60 to 65 ms.
inline constexpr uint64_t kMaxEntryPointWords = uint64_t{1} << 24;

/// And the words they may make in a module of more words, per word: the corpora's make at most
/// 0.71 per word, and a 1 MB module may have 3,600 entry points of small functions.
inline constexpr uint64_t kEntryPointWordsPerWord = 256;

/// How many pairs a module's structures may make of their array and matrix members and their
/// decorations (the structure's own and its members'), summed over the structures, whatever the
/// module's size. SPIRV-Tools' validator looks for the stride of each such member of a buffer's
/// structure among all of the structure's decorations: three structures of 16,383 arrays, each
/// member with its Offset (1.2 MB), took it 7.8 s, and the C API, which validates the module
/// before the reader does, 17 s; they are refused in 28 ms. The corpora's structures make at
/// most 77 such pairs; the floor's worth, 2,047 such members in one structure, is read in
/// 40 ms.
inline constexpr uint64_t kMaxStridedMemberDecorations = uint64_t{1} << 22;

/// And the pairs they may make in a module of more words, per word: the corpora's make at most
/// 0.21 per word.
inline constexpr uint64_t kStridedMemberDecorationsPerWord = 64;

/// The highest id bound the validator accepts, and so the largest table of ids a reader of
/// valid words needs.
inline constexpr uint32_t kMaxIdBound = 0x3FFFFF;

/// The reader's text for a module whose types nest deeper than kMaxTypeDepth.
std::string TypesNestTooDeepText();

/// The reader's text for a module whose types alone unfold to more than kMaxUnfoldedTypes, in a
/// module of too few words for its budget to grow.
std::string TypesUnfoldTooLargeText();

/// What a module's types and values unfold to, how many types its values spell out, and how many
/// access steps the uses of its pointers spell out.
struct TypeShapeSize {
    uint64_t unfolded = 0;
    uint64_t spelled = 0;
    uint64_t steps = 0;
    /// The words of the declarations of the entry points, counted once for each entry point.
    uint64_t entry_points = 0;
    /// The pairs of the structures' array and matrix members and the structures' decorations.
    uint64_t strided_members = 0;
};

/// The sizes of the SPIR-V module `words` as TypeShapeRefusal counts them, each held at one more
/// than the limit of its budget, and counted only as far as the count goes: the values are not
/// counted when the types are refused.
TypeShapeSize MeasureTypeShape(const std::vector<uint32_t>& words);

/// The reader's text refusing the SPIR-V module `words` for the shape of its types, or empty
/// when nothing is refused. Refused are: types that lead the conversion along more than
/// kMaxTypeDepth edges, or around a cycle of them (through OpTypeForwardPointer); types and
/// values that unfold to more than kMaxUnfoldedTypes and kUnfoldedTypesPerWord hold; values that
/// spell out more types than kMaxSpelledTypes and kSpelledTypesPerWord hold; uses of pointers that
/// spell out more access steps than kMaxAccessSteps and kAccessStepsPerWord hold; entry points
/// whose declarations pass kMaxEntryPointWords and kEntryPointWordsPerWord; strided members of
/// structures past kMaxStridedMemberDecorations and kStridedMemberDecorationsPerWord; and, as the
/// validator refuses them too, a header's id bound past
/// kMaxIdBound and a type instruction naming an id at or past the bound. Linear in the words and
/// the bound, on a native stack of fixed depth. Words that are not a module are not refused here,
/// so the validator's message names what is wrong with them; instructions are read up to the
/// first one that does not fit the words.
std::string TypeShapeRefusal(const std::vector<uint32_t>& words);

}  // namespace kest::spirv::reader

#endif  // SRC_KEST_LANG_SPIRV_READER_TYPE_DEPTH_H_
