// ast::Node's constructor for classes that name the generation itself, and the printing of a
// node's source and range.

#include "kest/lang/wgsl/ast/node.h"

namespace kest::ast {

namespace {

constexpr uint32_t kNoOriginLeft = UINT32_MAX;

// Set by the builder just before it makes a node whose class takes a GenerationID, taken by the
// node's constructor. Only those classes, none of this folder's, pay for the thread-local.
thread_local uint32_t origin_left = kNoOriginLeft;

// The origin left by the builder when it is the one of `pid` and `file`, else a new one.
uint32_t OriginFor(GenerationID pid, const Source::File* file) {
    const uint32_t left = origin_left;
    origin_left = kNoOriginLeft;
    if (left != kNoOriginLeft && NodeOrigins::Get(left).generation == pid &&
        NodeOrigins::Get(left).file == file) {
        return left;
    }
    return pid || file != nullptr ? NodeOrigins::Take(pid, file) : NodeOrigins::kNone;
}

}  // namespace

Node::Node(GenerationID pid, NodeID nid, const Source& src)
    : Node(NodeGeneration(OriginFor(pid, src.file)), nid, src) {}

Source NodeSource::SourceOutOfLine() const {
    Source out;
    out.range = range;
    out.file = file;
    return out;
}

std::ostream& operator<<(std::ostream& out, const NodeRange& range) {
    return out << range.begin << "-" << range.end;
}

std::ostream& operator<<(std::ostream& out, const NodeSource& source) {
    return out << Source(source);
}

namespace node_detail {

void LeaveOrigin(uint32_t origin) {
    origin_left = origin;
}

}  // namespace node_detail

}  // namespace kest::ast
