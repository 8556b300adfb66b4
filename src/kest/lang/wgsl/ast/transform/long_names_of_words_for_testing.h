// For tests: names longer than any a writer spells whose start, cut where a character begins, is
// exactly a word of HLSL's: the fresh name that such a name lends its start must be another.

#ifndef SRC_KEST_LANG_WGSL_AST_TRANSFORM_LONG_NAMES_OF_WORDS_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_AST_TRANSFORM_LONG_NAMES_OF_WORDS_FOR_TESTING_H_

#include <string>

namespace kest::ast::transform::test {

struct LongNameOfWord {
    /// A word of HLSL's list of 29 to 32 bytes.
    const char* word;
    /// The character after it, which Renamer::LongNameHint cuts before: for a word of 29 bytes
    /// one of 4 bytes, for one of 31 bytes one of 2, for one of 32 bytes any.
    const char* next;

    /// The word, the character and 300 more bytes.
    std::string Name() const { return std::string(word) + next + std::string(300, 'a'); }
};

/// Every word of HLSL's list that the start of a long name can be.
inline constexpr LongNameOfWord kLongNamesOfWords[] = {
    {"AllMemoryBarrierWithGroupSync", "\xf0\xa0\x80\x80"},  // U+20000
    {"GetRenderTargetSamplePosition", "\xf0\xa0\x80\x80"},  // U+20000
    {"GroupMemoryBarrierWithGroupSync", "\xc3\xa9"},        // é
    {"DeviceMemoryBarrierWithGroupSync", "\xc3\xa9"},       // é
};

}  // namespace kest::ast::transform::test

#endif  // SRC_KEST_LANG_WGSL_AST_TRANSFORM_LONG_NAMES_OF_WORDS_FOR_TESTING_H_
