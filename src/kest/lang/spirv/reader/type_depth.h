// TypeShapeRefusal: the reader's limits on how deep a module's types nest and how large they grow
// unfolded, found in one pass over the words before anything else reads them.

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

/// How many types a module's types may unfold to, summed over the module: a type unfolds to
/// itself and, along every edge the conversion follows, to what its target unfolds to (a
/// scalar, an image or any other type without edges to 1). A type declared once may unfold to
/// exponentially many (a structure of two of the structure before it, and so on), and
/// SPIRV-Tools' validator walks them unfolded, in time that grows with what they unfold to. Real
/// shaders come nowhere near: those of two public collections unfold to at most 567 types in one
/// module, those of the project's corpora (the glslang corpus, fuzz/corpus/spirv, the modules the
/// writer makes of the project's WGSL) to at most 165.
inline constexpr uint64_t kMaxUnfoldedTypes = uint64_t{1} << 20;

/// The highest id bound the validator accepts, and so the largest table of ids a reader of
/// valid words needs.
inline constexpr uint32_t kMaxIdBound = 0x3FFFFF;

/// The reader's text for a module whose types nest deeper than kMaxTypeDepth.
std::string TypesNestTooDeepText();

/// The reader's text for a module whose types unfold to more than kMaxUnfoldedTypes.
std::string TypesUnfoldTooLargeText();

/// The reader's text refusing the SPIR-V module `words` for the shape of its types, or empty
/// when nothing is refused. Refused are: types that lead the conversion along more than
/// kMaxTypeDepth edges, or around a cycle of them (through OpTypeForwardPointer); types that
/// unfold to more than kMaxUnfoldedTypes; and, as the validator refuses them too, a header's
/// id bound past kMaxIdBound and a type instruction naming an id at or past the bound. Linear
/// in the words and the bound, on a native stack of fixed depth. Words that are not a module
/// are not refused here, so the validator's message names what is wrong with them;
/// instructions are read up to the first one that does not fit the words.
std::string TypeShapeRefusal(const std::vector<uint32_t>& words);

}  // namespace kest::spirv::reader

#endif  // SRC_KEST_LANG_SPIRV_READER_TYPE_DEPTH_H_
