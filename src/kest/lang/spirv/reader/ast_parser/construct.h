// Construct: one structured construct of a SPIR-V function (the function itself, a selection, a
// loop or a continue construct) as a run of blocks in the function's structured order.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_CONSTRUCT_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_CONSTRUCT_H_

#include <cstdint>

namespace kest::spirv::reader::ast_parser {

/// A construct never changes after it is made; the function emitter owns the records of one
/// function and links them into a tree through `parent`. The three enclosing links answer "which
/// loop, continue construct, or breakable construct am I in" without walking the tree.
struct Construct {
    enum class Kind : uint32_t {
        kFunction = 0,
        kIfSelection = 1,
        kSwitchSelection = 2,
        kLoop = 3,
        kContinue = 4,
    };

    Construct(const Construct* parent,
              int32_t depth,
              Kind kind,
              uint32_t begin_id,
              uint32_t end_id,
              uint32_t begin_pos,
              uint32_t end_pos,
              uint32_t scope_limit_pos);

    /// Whether the block at position `pos` of the structured order lies in the construct.
    bool Contains(uint32_t pos) const { return begin_pos <= pos && pos < end_pos; }
    /// Whether names declared in the construct are still visible at position `pos`.
    bool ScopeContains(uint32_t pos) const { return begin_pos <= pos && pos < scope_limit_pos; }

    /// The construct that contains this one; none for the function construct.
    const Construct* const parent;
    const Construct* const nearest_loop;
    const Construct* const nearest_continue;
    const Construct* const nearest_breakable;
    const int32_t depth;
    const Kind kind;
    /// The construct's first block.
    const uint32_t begin_id;
    /// The first block after the construct; 0 for the function construct.
    const uint32_t end_id;
    const uint32_t begin_pos;
    const uint32_t end_pos;
    /// Where the scope of the construct's names ends: past the continue construct for a loop.
    const uint32_t scope_limit_pos;
};

}  // namespace kest::spirv::reader::ast_parser

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_CONSTRUCT_H_
