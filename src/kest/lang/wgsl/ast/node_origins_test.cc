// Tests of node origins: what a node reads back as its generation and file after each way of
// making, moving, copying and freeing builders and programs, and that the table gives every
// origin back.

#include "kest/lang/wgsl/ast/node_origins.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kest/lang/wgsl/ast/ast_test_helper.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/statement.h"
#include "kest/lang/wgsl/program/clone_context.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"

namespace kest::ast {

/// A node class whose constructor takes the generation itself, as classes written elsewhere do.
class OriginTestStatement final : public Castable<OriginTestStatement, Statement> {
  public:
    KEST_CLASS_RECORD(kest::ast::OriginTestStatement);
    OriginTestStatement(GenerationID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}
    const OriginTestStatement* Clone(CloneContext&) const { return nullptr; }
};

namespace {

using testing::IsEmpty;

// Each call makes a new File, so two files of one path still differ by pointer, which is what the
// checks compare. Nodes are given only the raw pointer, so the caller has to hold the result for
// as long as it reads their sources.
std::shared_ptr<const Source::File> MakeFile(const std::string& path) {
    return std::make_shared<const Source::File>(path, "fn f() {}\n");
}

/// A node and what it must read back.
struct Expected {
    const Node* node;
    GenerationID generation;
    const Source::File* file;
};

// Reads through the node pointers, so it has to run while the builders or programs that own the
// nodes are alive. The source is read both in place and through a copy, which must carry the same
// file and range.
void ExpectReadsBack(const std::vector<Expected>& expected) {
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.node->node_id.value);
        EXPECT_EQ(e.node->generation_id, e.generation);
        EXPECT_EQ(GenerationID(e.node->generation_id).Value(), e.generation.Value());
        EXPECT_EQ(e.node->source.file, e.file);
        const Source copy = e.node->source;
        EXPECT_EQ(copy.file, e.file);
        EXPECT_EQ(copy.range, e.node->source.range);
    }
}

struct Case {
    const char* name;
    /// Makes nodes, keeps what they must read back in `expected` while their owners live in
    /// `keep`, and checks them.
    std::function<void(std::vector<std::shared_ptr<void>>& keep)> run;
};

// Only the program case puts an owner in `keep`. The others hold their builders as locals,
// declared after the files, so the nodes go before the files they point at.
const Case kCases[] = {
    {"nodes of one file",
     [](std::vector<std::shared_ptr<void>>& keep) {
         auto file = MakeFile("a.wgsl");
         Builder b;
         // The builder's own module is checked too: it has the builder's generation but no file,
         // so its pair differs from that of the identifiers below.
         std::vector<Expected> expected{{b.AST(), b.ID(), nullptr}};
         for (size_t i = 1; i <= 20; i++) {
             expected.push_back({b.Ident(At(i, 1, 2, file.get()), "x"), b.ID(), file.get()});
         }
         ExpectReadsBack(expected);
     }},
    {"nodes of several files in turn",
     [](std::vector<std::shared_ptr<void>>& keep) {
         auto a = MakeFile("a.wgsl");
         auto c = MakeFile("c.wgsl");
         Builder b;
         std::vector<Expected> expected;
         // The order covers a file used twice running, a return to a file seen earlier, and nodes
         // without a file between the others. A node must keep its own file whatever the builder
         // was given before or after it.
         const Source::File* files[] = {a.get(), nullptr, c.get(), a.get(),
                                        a.get(), nullptr, c.get(), nullptr};
         for (const Source::File* file : files) {
             expected.push_back({b.Ident(At(1, 1, 2, file), "x"), b.ID(), file});
             // Here the generation reaches the node as a constructor argument, and it must read
             // back the same as for the identifier made just before.
             expected.push_back({b.create<OriginTestStatement>(At(2, 1, 2, file)), b.ID(), file});
         }
         ExpectReadsBack(expected);
     }},
    {"builder moved into another, then move-assigned over one with nodes",
     [](std::vector<std::shared_ptr<void>>& keep) {
         auto file = MakeFile("a.wgsl");
         Builder b;
         // Read before the move, as the nodes made later through `moved` and `other` are expected
         // to carry this same generation.
         const GenerationID id = b.ID();
         std::vector<Expected> expected{{b.Ident(At(1, 1, 2, file.get()), "x"), id, file.get()}};
         Builder moved(std::move(b));
         expected.push_back({moved.Ident(At(2, 1, 2, file.get()), "y"), id, file.get()});
         Builder other;
         // This node is left out of `expected` because the assignment below replaces what `other`
         // held. What it took from the table must still go back, which the count in the test body
         // checks.
         other.Ident(At(1, 1, 2, file.get()), "z");
         other = std::move(moved);
         expected.push_back({other.Ident(At(3, 1, 2, nullptr), "w"), id, nullptr});
         ExpectReadsBack(expected);
     }},
    {"moved-from builder making nodes again",
     [](std::vector<std::shared_ptr<void>>& keep) {
         auto file = MakeFile("a.wgsl");
         ICECaptureForTesting ice;
         Builder b;
         const GenerationID id = b.ID();
         b.Ident(At(1, 1, 2, file.get()), "x");
         Builder moved(std::move(b));
         const Node* late = b.Ident(At(2, 1, 2, file.get()), "y");
         // Even after the move, the late node and the module that `b` now has must read back the
         // old generation. The move is not silent, though: at least one ICE must have been
         // captured.
         ExpectReadsBack({{late, id, file.get()}, {b.AST(), id, nullptr}});
         EXPECT_FALSE(ice.Messages().empty());
     }},
    {"program made from a builder, wrapped and cloned",
     [](std::vector<std::shared_ptr<void>>& keep) {
         auto file = MakeFile("a.wgsl");
         ProgramBuilder pb;
         pb.AdoptFile(file);
         const Node* ident = pb.Ident(At(1, 1, 2, file.get()), "x");
         const GenerationID id = pb.ID();
         auto program = std::make_shared<Program>(std::move(pb));
         // `keep` outlives this function, so the program is destroyed after `wrapped`, `dst` and
         // the local `file` pointer are gone.
         keep.push_back(program);
         std::vector<Expected> expected{{ident, id, file.get()}};

         ProgramBuilder wrapped = ProgramBuilder::Wrap(*program);
         expected.push_back({wrapped.AST(), id, nullptr});
         expected.push_back({wrapped.Ident(At(2, 1, 2, file.get()), "y"), id, file.get()});

         ProgramBuilder dst;
         program::CloneContext ctx(&dst, program.get());
         // The copy belongs to the generation of `dst`, while its source still points at the file
         // of the node it was cloned from.
         const Node* copy = ctx.ctx.Clone(static_cast<const Identifier*>(ident));
         expected.push_back({copy, dst.ID(), file.get()});
         ExpectReadsBack(expected);
     }},
    {"more builders alive at once than the first chunk holds",
     [](std::vector<std::shared_ptr<void>>& keep) {
         std::vector<std::shared_ptr<const Source::File>> files;
         std::vector<std::unique_ptr<Builder>> builders;
         std::vector<Expected> expected;
         // That is 256 + 40 = 296 builders. Entry 0 is never handed out, so the first chunk has
         // 255 origins to give; with at least one taken for each builder, 41 or more must come
         // from a later chunk and be read through GetLater. Origin 256, for example, is entry 0 of
         // chunk 1.
         for (size_t i = 0; i < NodeOrigins::kFirstChunkSize + 40; i++) {
             files.push_back(MakeFile(std::to_string(i) + ".wgsl"));
             builders.push_back(std::make_unique<Builder>());
             Builder& b = *builders.back();
             expected.push_back(
                 {b.Ident(At(1, 1, 2, files.back().get()), "x"), b.ID(), files.back().get()});
             expected.push_back({b.AST(), b.ID(), nullptr});
         }
         ExpectReadsBack(expected);
     }},
};

using NodeOriginsTest = testing::TestWithParam<Case>;

TEST_P(NodeOriginsTest, NodesReadBackTheirGenerationAndFileAndEveryOriginGoesBack) {
    // The count covers the whole process, so the test compares it with a starting value instead of
    // with zero.
    const size_t in_use_before = NodeOrigins::InUse();
    {
        ICECaptureForTesting ice;
        // Declared after `ice`, so it is destroyed first and an ICE raised while the kept owners
        // are torn down is still captured. The block has to close before the count is read again.
        std::vector<std::shared_ptr<void>> keep;
        GetParam().run(keep);
    }
    EXPECT_EQ(NodeOrigins::InUse(), in_use_before);
}

INSTANTIATE_TEST_SUITE_P(Cases, NodeOriginsTest, testing::ValuesIn(kCases), CaseName{});

TEST(NodeOriginsThreadsTest, BuildersOnSeveralThreadsAtOnce) {
    const size_t in_use_before = NodeOrigins::InUse();
    constexpr size_t kThreads = 8;
    std::vector<std::thread> threads;
    // One slot for each thread, sized up front, so the threads write to separate elements and need
    // no lock of their own.
    std::vector<size_t> failures(kThreads, 0);
    for (size_t t = 0; t < kThreads; t++) {
        threads.emplace_back([t, &failures] {
            // The builder dies at the end of each round, so entries given back by one thread can
            // be taken again by another while the rest are still reading theirs.
            for (size_t round = 0; round < 50; round++) {
                auto file = MakeFile("thread" + std::to_string(t) + ".wgsl");
                Builder b;
                std::vector<const Node*> nodes;
                for (size_t i = 0; i < 100; i++) {
                    // Indices 0, 3, up to 99 get no file, 34 of the 100 nodes, so each builder
                    // keeps switching between two pairs.
                    nodes.push_back(b.Ident(At(1, 1, 2, i % 3 == 0 ? nullptr : file.get()), "x"));
                }
                for (size_t i = 0; i < nodes.size(); i++) {
                    const Source::File* expected = i % 3 == 0 ? nullptr : file.get();
                    if (nodes[i]->generation_id != b.ID() || nodes[i]->source.file != expected) {
                        failures[t]++;
                    }
                }
            }
        });
    }
    // Joining comes before both checks: until then the threads may still write `failures` and hold
    // entries.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<size_t>(kThreads, 0));
    EXPECT_EQ(NodeOrigins::InUse(), in_use_before);
}

TEST(NodeOriginsHeaderTest, NodesOfDifferentGenerationsFailTheCheckAndOfOneGenerationPass) {
    ICECaptureForTesting ice;
    auto a = MakeFile("a.wgsl");
    Builder first;
    Builder second;
    const Node* one = first.Ident(At(1, 1, 2, a.get()), "x");
    // Same generation but another file, so its pair in the table is not that of `one`. The check
    // must compare the generations behind the origins, not the origins themselves.
    const Node* same_generation_other_file = first.Ident(At(1, 1, 2, nullptr), "x");
    const Node* other = second.Ident(At(1, 1, 2, a.get()), "x");
    KEST_ASSERT_GENERATION_IDS_EQUAL(one, same_generation_other_file);
    EXPECT_THAT(ice.Messages(), IsEmpty());
    KEST_ASSERT_GENERATION_IDS_EQUAL(one, other);
    EXPECT_EQ(ice.Messages().size(), 1u);
    EXPECT_TRUE(one->generation_id == same_generation_other_file->generation_id);
    EXPECT_FALSE(one->generation_id == other->generation_id);
    EXPECT_TRUE(static_cast<bool>(one->generation_id));
    // A null node has no generation to read, and must give an ID that tests false.
    EXPECT_FALSE(static_cast<bool>(GenerationIDOf(static_cast<const Node*>(nullptr))));
}

}  // namespace
}  // namespace kest::ast
