// Construct: the enclosing links, computed once from the kind, the parent and the depth.

#include "kest/lang/spirv/reader/ast_parser/construct.h"

namespace kest::spirv::reader::ast_parser {

namespace {

/// The parent passes its links on only when it really encloses the new construct, which the
/// depth the emitter gives says.
bool Inherits(const Construct* parent, int32_t depth) {
    return parent != nullptr && parent->depth < depth;
}

const Construct* EnclosingLoop(const Construct* self,
                               const Construct* parent,
                               int32_t depth,
                               Construct::Kind kind) {
    if (kind == Construct::Kind::kLoop) {
        return self;
    }
    return Inherits(parent, depth) ? parent->enclosing_loop : nullptr;
}

const Construct* EnclosingContinue(const Construct* self,
                                   const Construct* parent,
                                   int32_t depth,
                                   Construct::Kind kind) {
    if (kind == Construct::Kind::kContinue) {
        return self;
    }
    return Inherits(parent, depth) ? parent->enclosing_continue : nullptr;
}

const Construct* EnclosingBreakable(const Construct* self,
                                    const Construct* parent,
                                    int32_t depth,
                                    Construct::Kind kind) {
    if (kind == Construct::Kind::kSwitchSelection || kind == Construct::Kind::kLoop ||
        kind == Construct::Kind::kContinue) {
        return self;
    }
    return Inherits(parent, depth) ? parent->enclosing_loop_or_continue_or_switch : nullptr;
}

}  // namespace

Construct::Construct(const Construct* parent_construct,
                     int32_t construct_depth,
                     Kind construct_kind,
                     uint32_t begin,
                     uint32_t end,
                     uint32_t begin_position,
                     uint32_t end_position,
                     uint32_t scope_end_position)
    : parent(parent_construct),
      enclosing_loop(EnclosingLoop(this, parent_construct, construct_depth, construct_kind)),
      enclosing_continue(
          EnclosingContinue(this, parent_construct, construct_depth, construct_kind)),
      enclosing_loop_or_continue_or_switch(
          EnclosingBreakable(this, parent_construct, construct_depth, construct_kind)),
      depth(construct_depth),
      kind(construct_kind),
      begin_id(begin),
      end_id(end),
      begin_pos(begin_position),
      end_pos(end_position),
      scope_end_pos(scope_end_position) {}

}  // namespace kest::spirv::reader::ast_parser
