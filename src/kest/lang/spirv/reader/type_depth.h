// TypesNestTooDeep: the reader's limit on how deep a module's types nest, found in one pass over
// the words before anything else reads them.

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

/// The reader's text for a module whose types nest deeper than kMaxTypeDepth.
std::string TypesNestTooDeepText();

/// Whether a type of the SPIR-V module `words` leads the type conversion along more than
/// kMaxTypeDepth edges, or around a cycle of them (through OpTypeForwardPointer). Linear in the
/// words, on a native stack of fixed depth. Words that are not a module are not refused here,
/// so the validator's message names what is wrong with them; instructions are read up to the
/// first one that does not fit the words.
bool TypesNestTooDeep(const std::vector<uint32_t>& words);

}  // namespace kest::spirv::reader

#endif  // SRC_KEST_LANG_SPIRV_READER_TYPE_DEPTH_H_
