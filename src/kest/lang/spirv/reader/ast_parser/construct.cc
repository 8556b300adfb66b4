// Construct: the enclosing links, computed once from the kind, the parent and the depth.

#include "kest/lang/spirv/reader/ast_parser/construct.h"

namespace kest::spirv::reader::ast_parser {

namespace {

/// The parent passes its links on only when it really encloses the new construct, which the
/// depth the emitter gives says.
bool Inherits(const Construct* parent, int32_t depth) {
    return parent != nullptr && parent->depth < depth;
}

/// This construct when `is_own_kind`, otherwise the parent's link when the parent encloses it.
template <const Construct* const Construct::*kLink>
const Construct* Enclosing(const Construct* self,
                           const Construct* parent,
                           int32_t depth,
                           bool is_own_kind) {
    if (is_own_kind) {
        return self;
    }
    return Inherits(parent, depth) ? parent->*kLink : nullptr;
}

}  // namespace

Construct::Construct(const Construct* parent_construct,
                     int32_t construct_depth,
                     Kind construct_kind,
                     uint32_t begin,
                     uint32_t end,
                     uint32_t begin_position,
                     uint32_t end_position,
                     uint32_t scope_limit_position)
    : parent(parent_construct),
      nearest_loop(Enclosing<&Construct::nearest_loop>(this,
                                                       parent_construct,
                                                       construct_depth,
                                                       construct_kind == Kind::kLoop)),
      nearest_continue(Enclosing<&Construct::nearest_continue>(this,
                                                               parent_construct,
                                                               construct_depth,
                                                               construct_kind == Kind::kContinue)),
      nearest_breakable(Enclosing<&Construct::nearest_breakable>(
          this,
          parent_construct,
          construct_depth,
          construct_kind == Kind::kSwitchSelection || construct_kind == Kind::kLoop ||
              construct_kind == Kind::kContinue)),
      depth(construct_depth),
      kind(construct_kind),
      begin_id(begin),
      end_id(end),
      begin_pos(begin_position),
      end_pos(end_position),
      scope_limit_pos(scope_limit_position) {}

}  // namespace kest::spirv::reader::ast_parser
