// NearNode: the targets out of a word's reach, kept for the origin of the owner's declaration.

#include "kest/lang/wgsl/sem/near_node.h"

#include "kest/lang/wgsl/ast/node.h"
#include "kest/lang/wgsl/ast/node_origins.h"
#include "kest/utils/ice/ice.h"

namespace kest::sem {

namespace {

uint32_t OriginOf(const ast::Node* declaration) {
    return declaration != nullptr ? declaration->generation_id.Origin() : ast::NodeOrigins::kNone;
}

}  // namespace

template <uint32_t kFlagBits>
uint32_t NearNode<kFlagBits>::EncodeFar(const void* target, const ast::Node* declaration) {
    if (target == nullptr) {
        return kFarBit;
    }
    const uint32_t kept = ast::NodeOrigins::KeepNode(OriginOf(declaration), target);
    if (kept >= kMaxIndex) [[unlikely]] {
        KEST_ICE << "too many semantic nodes kept out of their users' reach";
        return kFarBit;
    }
    return ((kept + 1) << kShift) | kFarBit;
}

template <uint32_t kFlagBits>
const void* NearNode<kFlagBits>::DecodeFar(uint32_t word, const ast::Node* declaration) {
    const uint32_t index = word >> kShift;
    if (index == 0) {
        return nullptr;
    }
    return ast::NodeOrigins::KeptNode(OriginOf(declaration), index - 1);
}

// The words in use: an expression's statement, a statement's parent beside its three flags, and
// a value expression's root beside its five.
template class NearNode<0>;
template class NearNode<3>;
template class NearNode<5>;

}  // namespace kest::sem
