// Tests of a node's packed range: every range reads back as it was made, whether it fits in the
// node or is kept among its origin's ranges, from several origins and threads at once.

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/clone_context.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/node_origins.h"
#include "kest/lang/wgsl/ast/statement.h"

namespace kest::ast {

/// A node class whose constructor takes the generation itself, as classes written elsewhere do.
class RangeTestStatement final : public Castable<RangeTestStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::RangeTestStatement);
    RangeTestStatement(GenerationID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}
    const RangeTestStatement* Clone(CloneContext&) const { return nullptr; }
};

namespace {

constexpr size_t kLines = size_t{1} << NodeRange::kLineBits;
constexpr size_t kColumns = size_t{1} << NodeRange::kColumnBits;
constexpr size_t kLinesToEnd = size_t{1} << NodeRange::kLinesBits;
/// The largest number a Source::Number holds exactly.
constexpr size_t kLargest = UINT32_MAX - 1;

/// A node made by a test, with the range and the file it was made with.
struct Made {
    const Node* node;
    Source::Range range;
    const Source::File* file;
};

struct Case {
    const char* name;
    Source::Range range;
    /// True when the node holds the range in itself.
    bool fits;
};

const Case kCases[] = {
    {"no range", {{0, 0}, {0, 0}}, true},
    {"one line", {{3, 7}, {3, 12}}, true},
    {"begin line at the limit", {{kLines - 1, 1}, {kLines - 1, 2}}, true},
    {"begin line past the limit", {{kLines, 1}, {kLines, 2}}, false},
    {"begin column at the limit", {{1, kColumns - 1}, {1, kColumns - 1}}, true},
    {"begin column past the limit", {{1, kColumns}, {1, kColumns + 1}}, false},
    {"end column at the limit", {{1, 1}, {1, kColumns - 1}}, true},
    {"end column past the limit", {{1, 1}, {1, kColumns}}, false},
    {"lines to the end at the limit", {{2, 5}, {2 + kLinesToEnd - 1, 1}}, true},
    {"lines to the end past the limit", {{2, 5}, {2 + kLinesToEnd, 1}}, false},
    {"every number at its limit",
     {{kLines - 1, kColumns - 1}, {kLines - 1 + kLinesToEnd - 1, kColumns - 1}},
     true},
    {"end line before the begin line", {{5, 1}, {4, 9}}, false},
    {"end column before the begin column", {{5, 9}, {5, 1}}, true},
    {"begin set, end not", {{1, 20}, {0, 0}}, false},
    {"largest exact numbers", {{kLargest, kLargest}, {kLargest, kLargest}}, false},
    {"huge numbers", {{SIZE_MAX, SIZE_MAX}, {SIZE_MAX, SIZE_MAX}}, false},
    {"huge end", {{1, 1}, {SIZE_MAX, 1}}, false},
};

/// Empty when `node` reads back `expected` in every way a node's range is read, else what differs.
std::string ReadsBack(const Node* node, const Source::Range& expected, const Source::File* file) {
    std::ostringstream out;
    const Source::Range range = node->source.range;
    if (!(range == expected)) {
        out << "range " << node->source.range << "; ";
    }
    if (!(node->source.range == expected)) {
        out << "compared range; ";
    }
    if (!(node->source.range.begin == expected.begin) ||
        !(Source::Location(node->source.range.end) == expected.end)) {
        out << "begin or end; ";
    }
    if (node->source.range.begin.line != static_cast<size_t>(expected.begin.line) ||
        node->source.range.begin.column != static_cast<size_t>(expected.begin.column) ||
        node->source.range.end.line != static_cast<size_t>(expected.end.line) ||
        node->source.range.end.column != static_cast<size_t>(expected.end.column)) {
        out << "numbers; ";
    }
    const Source::Number end_column = node->source.range.end.column;
    if (static_cast<size_t>(end_column) != static_cast<size_t>(expected.end.column)) {
        out << "end column as a number; ";
    }
    const Source source = node->source;
    if (!(source.range == expected) || source.file != file || node->source.file != file) {
        out << "source; ";
    }
    return out.str();
}

using NodeRangeTest = testing::TestWithParam<Case>;

TEST_P(NodeRangeTest, NodesReadBackTheirRangeAndEveryKeptRangeGoesBack) {
    const Case& c = GetParam();
    EXPECT_EQ(NodeRange::Fits(c.range), c.fits);
    const size_t in_use_before = NodeOrigins::InUse();
    {
        ICECaptureForTesting ice;
        auto a = std::make_shared<const Source::File>("a.wgsl", "fn f() {}\n");
        auto other = std::make_shared<const Source::File>("other.wgsl", "fn g() {}\n");
        Builder b;
        std::vector<Made> made;
        // Several origins in turn, ranges of the case between ordinary ones, and a class that
        // takes the generation itself.
        for (const Source::File* file :
             {a.get(), static_cast<const Source::File*>(nullptr), other.get(), a.get()}) {
            made.push_back({b.Ident(Source{c.range, file}, "x"), c.range, file});
            made.push_back({b.Ident(At(1, 1, 2, file), "y"), At(1, 1, 2).range, file});
            made.push_back({b.create<RangeTestStatement>(Source{c.range, file}), c.range, file});
        }
        for (const Made& m : made) {
            SCOPED_TRACE(m.node->node_id.value);
            EXPECT_EQ(ReadsBack(m.node, m.range, m.file), "");
        }

        // A node made at another node's source, of the same origin, keeps the range.
        const auto* ident = static_cast<const Identifier*>(made[0].node);
        EXPECT_EQ(ReadsBack(b.Expr(ident), c.range, a.get()), "");
        EXPECT_EQ(ReadsBack(b.Expr(static_cast<const Identifier*>(made[3].node)), c.range, nullptr),
                  "");

        // A copy into another builder, of another origin, keeps the range.
        Builder dst;
        CloneContext ctx(&dst, b.ID());
        const Identifier* copy = ctx.Clone(ident);
        EXPECT_EQ(ReadsBack(copy, c.range, a.get()), "");
        EXPECT_EQ(ReadsBack(dst.Expr(copy), c.range, a.get()), "");

        // A node made outside any builder, without generation or file.
        RangeTestStatement loose(GenerationID{}, NodeID{1}, Source{c.range, nullptr});
        EXPECT_EQ(ReadsBack(&loose, c.range, nullptr), "");
        EXPECT_EQ(loose.generation_id.Origin(), NodeOrigins::kNone);

        // Nodes of one range compare equal whatever their origins.
        EXPECT_TRUE(made[0].node->source.range == made[2].node->source.range);
        EXPECT_TRUE(made[0].node->source.range == copy->source.range);
        EXPECT_EQ(made[0].node->source.range, c.range);
        EXPECT_EQ(c.range, made[3].node->source.range);
        EXPECT_THAT(ice.Messages(), testing::IsEmpty());
    }
    EXPECT_EQ(NodeOrigins::InUse(), in_use_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeRangeTest, testing::ValuesIn(kCases), CaseName{});

TEST(NodeRangeMovedTest, NodesMadeAtAnotherNodesSourceByAMovedBuilderKeepTheRange) {
    const size_t in_use_before = NodeOrigins::InUse();
    {
        auto file = std::make_shared<const Source::File>("a.wgsl", "fn f() {}\n");
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            ICECaptureForTesting ice;
            Builder b;
            const Identifier* ident = b.Ident(Source{c.range, file.get()}, "x");
            Builder moved(std::move(b));
            // The moved-from builder reports every use and still makes the node.
            const Node* late = b.Expr(ident);
            EXPECT_FALSE(ice.Messages().empty());
            EXPECT_EQ(ReadsBack(late, c.range, file.get()), "");
            EXPECT_EQ(ReadsBack(moved.Expr(ident), c.range, file.get()), "");
        }
    }
    EXPECT_EQ(NodeOrigins::InUse(), in_use_before);
}

TEST(NodeRangeThreadsTest, KeptAndFittingRangesOnSeveralThreadsAtOnce) {
    const size_t in_use_before = NodeOrigins::InUse();
    constexpr size_t kThreads = 8;
    std::vector<std::thread> threads;
    std::vector<size_t> failures(kThreads, 0);
    for (size_t t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &failures] {
            for (size_t round = 0; round < 20; round++) {
                auto file = std::make_shared<const Source::File>(
                    "thread" + std::to_string(t) + ".wgsl", "fn f() {}\n");
                Builder b;
                std::vector<Made> made;
                for (size_t i = 0; i < 300; i++) {
                    const Case& c = kCases[(i + t) % std::size(kCases)];
                    // Each range made different by thread, round and node, where it stays in its
                    // case's kind.
                    Source::Range range = c.range;
                    if (static_cast<size_t>(range.end.line) < kLines) {
                        range.end.column = static_cast<size_t>(range.end.column) + (i % 3);
                    }
                    const Source::File* f = i % 4 == 0 ? nullptr : file.get();
                    const Node* node = i % 5 == 0
                                           ? static_cast<const Node*>(
                                                 b.create<RangeTestStatement>(Source{range, f}))
                                           : b.Ident(Source{range, f}, "x");
                    made.push_back({node, range, f});
                    // A loose node takes the shared origin of no generation.
                    RangeTestStatement loose(GenerationID{}, NodeID{1}, Source{range, nullptr});
                    if (!ReadsBack(&loose, range, nullptr).empty()) {
                        failures[t]++;
                    }
                }
                for (const Made& m : made) {
                    if (!ReadsBack(m.node, m.range, m.file).empty()) {
                        failures[t]++;
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<size_t>(kThreads, 0));
    EXPECT_EQ(NodeOrigins::InUse(), in_use_before);
}

TEST(NodeRangeHandMadeTest, AKeptWordWithoutItsRangeReportsAnICEAndReadsAsNoRange) {
    ICECaptureForTesting ice;
    Builder b;
    const Identifier* ident = b.Ident(At(1, 1, 2), "x");
    // A word that says its range is kept, for an origin that keeps none.
    const Identifier hand(ident->generation_id, NodeID{99}, PackedRange{uint64_t{1} << 63},
                          ident->symbol);
    EXPECT_EQ(Source::Range(hand.source.range), Source::Range{});
    EXPECT_EQ(ice.Messages().size(), 1u);
}

TEST(NodeRangePrintTest, PrintsAsLineColumnPairs) {
    Builder b;
    const Node* node = b.Ident(Source{{{3, 7}, {4, 12}}, nullptr}, "x");
    std::ostringstream out;
    out << node->source.range << " " << node->source.range.end;
    EXPECT_EQ(out.str(), "3:7-4:12 4:12");
    EXPECT_EQ(testing::PrintToString(node->source.range), "3:7-4:12");
    EXPECT_EQ(testing::PrintToString(node->source.range.begin.column), "7");
}

}  // namespace
}  // namespace kest::ast
