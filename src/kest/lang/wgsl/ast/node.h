// NodeID and ast::Node, the root of every syntax-tree class.

#ifndef SRC_KEST_LANG_WGSL_AST_NODE_H_
#define SRC_KEST_LANG_WGSL_AST_NODE_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>

#include "kest/lang/wgsl/ast/node_origins.h"
#include "kest/utils/casting/castable.h"
#include "kest/utils/containers/slice.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/symbol/generation_id.h"

namespace kest {
template <typename T>
class BlockAllocator;
}  // namespace kest

namespace kest::ast {

class CloneContext;
class Node;

/// The arena of a builder's nodes.
using NodeArena = BlockAllocator<Node>;

/// A node's list of children: a view of exactly as many pointers as there are children, in the
/// builder's arena beside the node (see CopyToArena in node_list.h). It reads as a vector does
/// (`Length()`, `[i]`, `for`), and, unlike a vector with inline room, costs the node the same 16
/// bytes whatever its length, never a heap block and nothing to destroy. A class holding one
/// declares `KeepsListsInArena`, and the builder then hands it the arena as its first
/// constructor argument.
template <typename T>
using NodeList = kest::Slice<const T*>;

/// The id of a syntax node, unique among the nodes of one builder and of the program made from
/// it. The builder's own module is 0; every later node takes the next number. Semantic
/// information is filed under these ids. 32 bits are enough: four billion nodes would not fit in
/// any memory, and the builder stops numbering rather than wrap (see Builder::create).
struct NodeID {
    uint32_t value = 0;

    bool operator==(const NodeID&) const = default;
};

/// The generation of a node, kept as the node's origin (see NodeOrigins) and read through it. It
/// reads as a GenerationID does; two of them compare their origins first, as equal origins are
/// the same generation.
class NodeGeneration {
  public:
    constexpr explicit NodeGeneration(uint32_t origin) : origin_(origin) {}

    operator GenerationID() const { return NodeOrigins::Get(origin_).generation; }

    uint32_t Value() const { return GenerationID(*this).Value(); }

    explicit operator bool() const { return static_cast<bool>(GenerationID(*this)); }

    bool operator==(const NodeGeneration& other) const {
        return origin_ == other.origin_ || GenerationID(*this) == GenerationID(other);
    }
    bool operator==(const GenerationID& other) const { return GenerationID(*this) == other; }

    /// The index of the node's entry in NodeOrigins.
    uint32_t Origin() const { return origin_; }

  private:
    uint32_t origin_;
};

/// The generation of a node generation, for KEST_ASSERT_GENERATION_IDS_EQUAL: itself, so that the
/// check compares origins first.
inline NodeGeneration GenerationIDOf(const NodeGeneration& generation) {
    return generation;
}

/// The file of a node's source, read through the node's origin; it takes no room in the node. It
/// reads as a `const Source::File*` does. It cannot be copied: only the one inside a node knows
/// where that node's origin is.
class NodeFile {
  public:
    NodeFile() = default;
    NodeFile(const NodeFile&) = delete;
    NodeFile& operator=(const NodeFile&) = delete;

    inline operator const Source::File*() const;
    const Source::File* operator->() const { return *this; }
};

/// Which number of a range a NodeRangeNumber reads.
enum class NodeRangePart : uint8_t { kBeginLine, kBeginColumn, kEndLine, kEndColumn };

/// One number of a node's range, read out of the node's packed range; it takes no room in the
/// node. It reads as a Source::Number does. It cannot be copied: only the one inside a node knows
/// where that node's range is.
template <NodeRangePart kPart>
class NodeRangeNumber {
  public:
    NodeRangeNumber() = default;
    NodeRangeNumber(const NodeRangeNumber&) = delete;
    NodeRangeNumber& operator=(const NodeRangeNumber&) = delete;

    inline operator size_t() const;
    operator Source::Number() const { return Source::Number(static_cast<size_t>(*this)); }
};

/// The begin or end of a node's range, read out of the node's packed range; it takes no room in
/// the node. It reads as a Source::Location does, and cannot be copied, for the reason
/// NodeRangeNumber cannot.
template <NodeRangePart kLine, NodeRangePart kColumn>
class NodeLocation {
  public:
    NodeLocation() = default;
    NodeLocation(const NodeLocation&) = delete;
    NodeLocation& operator=(const NodeLocation&) = delete;

    [[no_unique_address]] NodeRangeNumber<kLine> line;
    [[no_unique_address]] NodeRangeNumber<kColumn> column;

    operator Source::Location() const { return Source::Location{line, column}; }

    bool operator==(const Source::Location& other) const {
        return Source::Location(*this) == other;
    }
};

/// A node's range packed for the node's origin (see NodeRange), as the builder hands it to the
/// node's constructor: one word, which the node keeps as it is.
struct PackedRange {
    uint64_t bits = 0;
};

/// A source whose range fits in a node's word (see NodeRange::Fits), packed. Such a word is the
/// same for a node of any origin, so the builder hands it to the node as it is: the parser packs
/// the ranges of its tokens once, and makes its nodes of these.
struct PackedSource {
    const Source::File* file = nullptr;
    PackedRange range;
};

/// The word of a packed range as a node keeps it: aligned to 4 bytes only, so that the range can
/// follow the origin straight after the 4 bytes of class record (see NodeHeader). In a node it
/// still lies on 8 bytes, as the header starts 4 bytes short of them.
using NodeRangeWord [[gnu::aligned(4)]] = uint64_t;

/// A node's range in 8 bytes instead of the 16 of a Source::Range: the begin line, the begin
/// column, the number of lines to the end and the end column side by side in one word. Nearly
/// every range fits; one that does not (a node over many lines, a position past the largest
/// line or column held here, an end before the begin, a huge number) is kept whole among the
/// ranges of the node's origin (see NodeOrigins::KeepRange) and the word holds its index there.
/// Either way a node reads back exactly the range it was made with. It reads as a Source::Range
/// does, and cannot be copied, for the reason NodeRangeNumber cannot.
class NodeRange {
  public:
    friend class NodeSource;

    static constexpr uint32_t kLineBits = 20;
    static constexpr uint32_t kColumnBits = 18;
    static constexpr uint32_t kLinesBits = 7;

    explicit NodeRange(PackedRange range) : bits(range.bits) {}
    NodeRange(const NodeRange&) = delete;
    NodeRange& operator=(const NodeRange&) = delete;

    /// The packed range, read through the members below. Public only so that the class has the
    /// standard layout by which its members find it.
    const NodeRangeWord bits;

    [[no_unique_address]] NodeLocation<NodeRangePart::kBeginLine, NodeRangePart::kBeginColumn>
        begin;
    [[no_unique_address]] NodeLocation<NodeRangePart::kEndLine, NodeRangePart::kEndColumn> end;

    inline operator Source::Range() const;

    /// True when the range is kept among its origin's ranges, the word holding its index.
    bool IsKept() const { return (bits & kKept) != 0; }

    bool operator==(const Source::Range& other) const { return Source::Range(*this) == other; }
    bool operator==(const NodeRange& other) const {
        return (bits == other.bits && !IsKept()) || Source::Range(*this) == Source::Range(other);
    }

    /// `range` packed for a node of `origin`.
    static PackedRange Pack(uint32_t origin, const Source::Range& range) {
        return Fits(range) ? PackFitting(range) : PackedRange{Keep(origin, range)};
    }

    /// The range of the node of `other_origin` whose range is `other`, packed for a node of
    /// `origin`: the same word, unless the range is kept for another origin.
    static PackedRange Copy(uint32_t origin, uint32_t other_origin, const NodeRange& other) {
        if (!other.IsKept() || origin == other_origin) [[likely]] {
            return PackedRange{other.bits};
        }
        return PackedRange{Keep(origin, other.Kept())};
    }

    /// True when `range` fits in the word. A huge number never does: its bits are all ones.
    static constexpr bool Fits(const Source::Range& range) {
        return Fits(range.begin.line.Bits(), range.begin.column.Bits(), range.end.line.Bits(),
                    range.end.column.Bits());
    }
    /// As above, for the numbers of a range as Source::Number::Bits gives them.
    static constexpr bool Fits(uint32_t begin_line,
                               uint32_t begin_column,
                               uint32_t end_line,
                               uint32_t end_column) {
        const uint64_t lines = uint64_t{end_line} - begin_line;
        return ((begin_line >> kLineBits) | (lines >> kLinesBits) |
                ((begin_column | end_column) >> kColumnBits)) == 0;
    }

    /// The word of a range that fits (see Fits), the same for a node of any origin.
    static constexpr PackedRange PackFitting(const Source::Range& range) {
        return PackFitting(range.begin.line.Bits(), range.begin.column.Bits(),
                           range.end.line.Bits(), range.end.column.Bits());
    }
    static constexpr PackedRange PackFitting(uint32_t begin_line,
                                             uint32_t begin_column,
                                             uint32_t end_line,
                                             uint32_t end_column) {
        return PackedRange{uint64_t{begin_line} | (uint64_t{begin_column} << kBeginColumnShift) |
                           ((uint64_t{end_line} - begin_line) << kLinesShift) |
                           (uint64_t{end_column} << kEndColumnShift)};
    }

    /// The range of a word that fits (see PackFitting).
    static Source::Range UnpackFitting(PackedRange range) { return Unpack(range.bits); }

    /// Sets `joined` to the word of the range from the begin of `from` to the end of `to`, two
    /// words that fit, and returns true; returns false when that range would not fit or would
    /// end before it begins, which callers that join the ends of two things treat on their own.
    static constexpr bool Join(PackedRange from, PackedRange to, PackedRange& joined) {
        const uint64_t begin_line = from.bits & kLineMask;
        const uint64_t end_line = (to.bits & kLineMask) + ((to.bits >> kLinesShift) & kLinesMask);
        const uint64_t lines = end_line - begin_line;
        if (lines == 0) {
            if ((to.bits >> kEndColumnShift) < ((from.bits >> kBeginColumnShift) & kColumnMask)) {
                return false;
            }
        } else if (lines > kLinesMask) {
            // Past the lines the word holds, or an end line before the begin line.
            return false;
        }
        constexpr uint64_t kBeginMask = (uint64_t{1} << kLinesShift) - 1;
        joined.bits = (from.bits & kBeginMask) | (lines << kLinesShift) |
                      (to.bits & ~((uint64_t{1} << kEndColumnShift) - 1));
        return true;
    }

    /// One number of the range.
    template <NodeRangePart kPart>
    size_t Part() const {
        if (IsKept()) [[unlikely]] {
            return KeptPart<kPart>();
        }
        if constexpr (kPart == NodeRangePart::kBeginLine) {
            return bits & kLineMask;
        } else if constexpr (kPart == NodeRangePart::kBeginColumn) {
            return (bits >> kBeginColumnShift) & kColumnMask;
        } else if constexpr (kPart == NodeRangePart::kEndLine) {
            return (bits & kLineMask) + ((bits >> kLinesShift) & kLinesMask);
        } else {
            return bits >> kEndColumnShift;
        }
    }

  private:
    static constexpr uint32_t kBeginColumnShift = kLineBits;
    static constexpr uint32_t kLinesShift = kBeginColumnShift + kColumnBits;
    static constexpr uint32_t kEndColumnShift = kLinesShift + kLinesBits;
    /// Set in a word that holds the index of a kept range.
    static constexpr uint64_t kKept = uint64_t{1} << 63;
    static constexpr uint64_t kLineMask = (uint64_t{1} << kLineBits) - 1;
    static constexpr uint64_t kColumnMask = (uint64_t{1} << kColumnBits) - 1;
    static constexpr uint64_t kLinesMask = (uint64_t{1} << kLinesBits) - 1;
    static_assert(kEndColumnShift + kColumnBits == 63, "the numbers fill the word but its top bit");

    [[gnu::noinline]] static uint64_t Keep(uint32_t origin, const Source::Range& range) {
        return kKept | NodeOrigins::KeepRange(origin, range);
    }

    /// The range of a word that holds no kept range's index.
    static inline Source::Range Unpack(uint64_t bits);
    inline const Source::Range& Kept() const;
    template <NodeRangePart kPart>
    size_t KeptPart() const {
        const Source::Range& range = Kept();
        if constexpr (kPart == NodeRangePart::kBeginLine) {
            return range.begin.line;
        } else if constexpr (kPart == NodeRangePart::kBeginColumn) {
            return range.begin.column;
        } else if constexpr (kPart == NodeRangePart::kEndLine) {
            return range.end.line;
        } else {
            return range.end.column;
        }
    }
};

/// Writes the range, or one end of it, as line:column pairs.
std::ostream& operator<<(std::ostream& out, const NodeRange& range);
template <NodeRangePart kLine, NodeRangePart kColumn>
std::ostream& operator<<(std::ostream& out, const NodeLocation<kLine, kColumn>& location) {
    return out << static_cast<size_t>(location.line) << ":" << static_cast<size_t>(location.column);
}

/// A node's source: the range, kept in the node, and the file, read through the node's origin.
/// It converts to a Source; code that keeps a source beyond the node's statement keeps such a
/// copy, never a reference or pointer to this. It cannot be copied, for the reason NodeFile
/// cannot.
class NodeSource {
  public:
    explicit NodeSource(PackedRange node_range) : range(node_range) {}
    NodeSource(const NodeSource&) = delete;
    NodeSource& operator=(const NodeSource&) = delete;

    [[no_unique_address]] NodeFile file;
    NodeRange range;

    inline operator Source() const;

    /// The origin of the node (see NodeOrigins).
    inline uint32_t Origin() const;

  private:
    /// The conversion to a Source for a kept range or an origin past the first chunk.
    [[gnu::noinline]] Source SourceOutOfLine() const;
};

/// Writes the source as a Source prints.
std::ostream& operator<<(std::ostream& out, const NodeSource& source);

/// The fields of every node after its class record: the origin, the source's range and the id,
/// 16 bytes aligned to 4, which a node holds from its 4th byte, so that the header ends 4 bytes
/// short of a multiple of 8 and a node class's first small field takes the room left. Standard
/// layout, so that the source, its file and its range find the origin just before them.
class NodeHeader {
  public:
    NodeHeader(NodeGeneration pid, NodeID nid, PackedRange range)
        : generation_id(pid), source(range), node_id(nid) {}

    /// The generation of the builder that made the node, kept as the node's origin.
    const NodeGeneration generation_id;
    /// Where the node came from.
    const NodeSource source;
    /// Unique within the builder's generation.
    const NodeID node_id;

    /// The header whose source lies at `source`: the source's file and range (the first members
    /// of the source) find the origin through it.
    static const NodeHeader& OfSource(const void* source) {
        return *reinterpret_cast<const NodeHeader*>(static_cast<const char*>(source) -
                                                    offsetof(NodeHeader, source));
    }
};

static_assert(sizeof(NodeRange) == sizeof(uint64_t), "the ends of a range take no room");
static_assert(sizeof(NodeSource) == sizeof(NodeRange), "the file of a source takes no room");
static_assert(std::is_standard_layout_v<NodeHeader>, "the source finds the origin by its offset");
static_assert(sizeof(NodeHeader) == 16 && alignof(NodeHeader) == 4,
              "the header fills the 16 bytes after the record but the last 4");

inline NodeFile::operator const Source::File*() const {
    // The file lies at the start of the source.
    return NodeOrigins::Get(NodeHeader::OfSource(this).generation_id.Origin()).file;
}

template <NodeRangePart kPart>
inline NodeRangeNumber<kPart>::operator size_t() const {
    // The number lies at the start of its location, the location at the start of the range.
    return reinterpret_cast<const NodeRange*>(this)->template Part<kPart>();
}

inline NodeRange::operator Source::Range() const {
    if (IsKept()) [[unlikely]] {
        return Kept();
    }
    return Unpack(bits);
}

inline Source::Range NodeRange::Unpack(uint64_t bits) {
    Source::Range out;
    const uint64_t begin_line = bits & kLineMask;
    const uint64_t end_line = begin_line + ((bits >> kLinesShift) & kLinesMask);
    if constexpr (std::endian::native == std::endian::little) {
        // Each end as the one word that its line and column make, the line in the low half: a
        // few shifts and masks, where putting four numbers together takes twice as many.
        static_assert(sizeof(Source::Location) == sizeof(uint64_t) &&
                      std::is_trivially_copyable_v<Source::Location>);
        const uint64_t begin =
            begin_line | ((bits << (32 - kBeginColumnShift)) & (kColumnMask << 32));
        const uint64_t end = end_line | ((bits >> (kEndColumnShift - 32)) & (kColumnMask << 32));
        std::memcpy(static_cast<void*>(&out.begin), &begin, sizeof(begin));
        std::memcpy(static_cast<void*>(&out.end), &end, sizeof(end));
    } else {
        out.begin.line = begin_line;
        out.begin.column = (bits >> kBeginColumnShift) & kColumnMask;
        out.end.line = end_line;
        out.end.column = bits >> kEndColumnShift;
    }
    return out;
}

inline const Source::Range& NodeRange::Kept() const {
    // The range lies at the start of the source.
    return NodeOrigins::KeptRange(NodeHeader::OfSource(this).generation_id.Origin(),
                                  static_cast<uint32_t>(bits));
}

inline uint32_t NodeSource::Origin() const {
    return NodeHeader::OfSource(this).generation_id.Origin();
}

inline NodeSource::operator Source() const {
    const uint32_t origin = Origin();
    // Inline only the common case, which makes no call.
    if (range.IsKept() || origin >= NodeOrigins::kFirstChunkSize) [[unlikely]] {
        return SourceOutOfLine();
    }
    Source out;
    out.range = NodeRange::Unpack(range.bits);
    out.file = NodeOrigins::Get(origin).file;
    return out;
}

/// What a node class does where a virtual function would serve: one constant per class, found
/// through the class record (see ClassInfo::ops), so that nodes need no vtable. The root of each
/// family makes it for every class of the family (see Node::kKestClassOps); the entries a family
/// has no use for are null.
struct NodeClassOps {
    /// The class's Clone.
    const Node* (*clone)(const Node& node, CloneContext& ctx);
    /// Attribute::Name of an attribute class.
    std::string (*name)(const Node& node);
    /// InternalAttribute::InternalName of an internal attribute class.
    std::string (*internal_name)(const Node& node);
    /// Variable::Kind of a variable class.
    const char* (*kind)(const Node& node);
};

namespace node_detail {

/// The entries of NodeClassOps for class T: each calls T's own function, which a class declares
/// to hide its base's.
template <typename T>
const Node* CloneAs(const Node& node, CloneContext& ctx) {
    return static_cast<const T&>(node).T::Clone(ctx);
}
template <typename T>
std::string NameAs(const Node& node) {
    return static_cast<const T&>(node).T::Name();
}
template <typename T>
std::string InternalNameAs(const Node& node) {
    return static_cast<const T&>(node).T::InternalName();
}
template <typename T>
const char* KindAs(const Node& node) {
    return static_cast<const T&>(node).T::Kind();
}

/// The Clone entry of class T. T must declare a Clone of its own: an inherited one calls the
/// node's through the record, which for T's record would be itself again.
template <typename T>
constexpr auto CloneOf() {
    static_assert(std::is_same_v<typename MemberClassOf<decltype(&T::Clone)>::Type, T>,
                  "a node class declares its own Clone");
    return &CloneAs<T>;
}

/// True when class T of the family of ROOT has a function `kMember` other than ROOT's, which
/// calls the object's through the record: T or a class between it and ROOT declares one. (ROOT's
/// own record takes ROOT's, which no object carries.)
template <typename T, typename ROOT, auto kMember>
constexpr bool kHasOwn = std::is_same_v<T, ROOT> ||
                         !std::is_same_v<typename MemberClassOf<decltype(kMember)>::Type, ROOT>;

}  // namespace node_detail

/// The root of every syntax-tree class. Nodes are made only by a builder, live in its arena and
/// are freed with it; they never change after construction, so a program is changed by cloning
/// it into a new builder. A node has no vtable: what a virtual function would do, its class
/// operations do (see NodeClassOps), and the arena destroys the few classes that are not trivially
/// destructible through their records. Aligned to 8, as the arena places it, so that the 4 bytes
/// after the header are the node's own (see FirstFieldProbe below).
class alignas(8) Node : public Castable<Node>, public NodeHeader {
  public:
    KEST_CLASS_RECORD(kest::ast::Node);

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    /// The operations of node class T. A family root below (Attribute, InternalAttribute,
    /// Variable) declares its own, with the entries of its family filled in.
    template <typename T>
    static constexpr NodeClassOps kKestClassOps{node_detail::CloneOf<T>(), nullptr, nullptr,
                                                nullptr};

    /// The operations of the node's class.
    const NodeClassOps& ClassOps() const {
        return *static_cast<const NodeClassOps*>(ClassRecord().ops);
    }

    /// Copies the node into the clone context's destination builder, cloning its children
    /// through the context so that the context's edits apply. Each node class declares its own,
    /// returning its own class; this one calls the node's through its class operations.
    const Node* Clone(CloneContext& ctx) const { return ClassOps().clone(*this, ctx); }

  protected:
    /// Inline: every node constructor runs it, and the parser and each copy make nodes by the
    /// hundred thousand. The builder hands over the origin of the generation and of the file of
    /// the node's source, and the range packed for that origin.
    Node(NodeGeneration pid, NodeID nid, PackedRange range) : NodeHeader(pid, nid, range) {}

    /// For node classes whose constructors take a whole source.
    Node(NodeGeneration pid, NodeID nid, const Source& src)
        : NodeHeader(pid, nid, NodeRange::Pack(pid.Origin(), src.range)) {}

    /// For node classes whose constructors take the generation itself. The builder leaves the
    /// origin for the constructor to find (see Builder::create); a node made otherwise takes an
    /// entry of its own, which is never given back.
    Node(GenerationID pid, NodeID nid, const Source& src);
};

// The header every node carries: the class record, the origin, the source's packed range and the
// id, 20 bytes. Nodes are made by the hundred thousand, so it stays this small, and a node class's
// first field of 4 bytes or fewer takes the last 4 bytes of the first 24.
static_assert(sizeof(Node) == 24, "keep the syntax node header small");
static_assert(std::is_trivially_destructible_v<Node>, "a node class of trivial members is trivial");

namespace node_detail {
struct FirstFieldProbe : Node {
    uint32_t field;
};
}  // namespace node_detail
static_assert(sizeof(node_detail::FirstFieldProbe) == 24,
              "a node class's first small field takes the room after the header");

/// The generation of `node`, or the invalid generation for a null node.
inline NodeGeneration GenerationIDOf(const Node* node) {
    return node != nullptr ? node->generation_id : NodeGeneration(NodeOrigins::kNone);
}

namespace node_detail {

/// Leaves `origin` for the next node made on this thread through Node(GenerationID, ...).
void LeaveOrigin(uint32_t origin);

}  // namespace node_detail

}  // namespace kest::ast

namespace kest {

/// The generation check of two nodes, or of a node and a node generation: equal origins pass
/// without reading the table of origins.
inline void AssertGenerationIDsEqual(ast::NodeGeneration a,
                                     ast::NodeGeneration b,
                                     bool if_valid,
                                     const char* message,
                                     const char* file,
                                     size_t line) {
    if (a.Origin() == b.Origin()) [[likely]] {
        return;
    }
    AssertGenerationIDsEqual(GenerationID(a), GenerationID(b), if_valid, message, file, line);
}

}  // namespace kest

#endif  // SRC_KEST_LANG_WGSL_AST_NODE_H_
