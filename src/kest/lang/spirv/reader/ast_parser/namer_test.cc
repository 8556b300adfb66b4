// Tests of the namer: sanitized, derived, bound and reserved names, and member names.

#include "kest/lang/spirv/reader/ast_parser/namer.h"

#include <iterator>
#include <string>

#include "gtest/gtest.h"

namespace kest::spirv::reader::ast_parser {
namespace {

// Gives each test a fresh namer, holding only the reserved words, whose failures clear success_
// and write their text to errors_.
class SpirvReaderNamerTest : public testing::Test {
  protected:
    bool success_ = true;
    StringStream errors_;
    // The members are initialized in the order they are declared: the stream takes the addresses
    // of the flag and the text, and the namer takes the stream, so this order must stay.
    FailStream fail_stream_{&success_, &errors_};
    Namer namer_{fail_stream_};
};

// The last case is one UTF-8 character of two bytes: each byte becomes an underscore, and the
// first also brings the "x" prefix, giving "x__".
TEST_F(SpirvReaderNamerTest, SanitizeIdentifier) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty"}, {"main", "main"}, {"_", "x_"},         {"_a", "x_a"},
        {"2d", "x2d"}, {"a.b", "a_b"},   {"$x", "x_x"},       {"a b", "a_b"},
        {".a", "x_a"}, {"9a", "x9a"},    {"\xc3\xa9", "x__"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(Namer::SanitizeIdentifier(in), out) << in;
    }
}

TEST_F(SpirvReaderNamerTest, ProposedNamesAreUnique) {
    // "loop" is a word of the language, so even the first id to ask for it gets a numbered form.
    EXPECT_TRUE(namer_.ProposeName(5, "loop"));
    EXPECT_EQ(namer_.LookupName(5), "loop_1");
    EXPECT_TRUE(namer_.ProposeName(6, "loop"));
    EXPECT_EQ(namer_.LookupName(6), "loop_2");
    EXPECT_TRUE(namer_.ProposeName(7, "foo"));
    EXPECT_TRUE(namer_.ProposeName(8, "foo"));
    EXPECT_EQ(namer_.LookupName(7), "foo");
    EXPECT_EQ(namer_.LookupName(8), "foo_1");
    // Id 7 already has a name, so the proposal is refused. That is no failure, as the check of
    // success_ at the end confirms.
    EXPECT_FALSE(namer_.ProposeName(7, "bar"));
    EXPECT_EQ(namer_.LookupName(7), "foo");
    EXPECT_EQ(namer_.ReserveDerivedName("foo"), "foo_2");
    // Asked twice because a search alone must not use up the name: "foo_3" stays on offer until
    // something registers it.
    EXPECT_EQ(namer_.FindUnusedDerivedName("foo"), "foo_3");
    EXPECT_EQ(namer_.FindUnusedDerivedName("foo"), "foo_3");
    EXPECT_TRUE(success_);
}

TEST_F(SpirvReaderNamerTest, GetOrMakeName) {
    EXPECT_EQ(namer_.GetOrMakeName(12), "x_12");
    EXPECT_EQ(namer_.GetOrMakeName(12), "x_12");
    // Takes the default name of id 13 beforehand, so that GetOrMakeName has to fall back to a
    // numbered form.
    EXPECT_TRUE(namer_.ReserveName("x_13"));
    EXPECT_EQ(namer_.GetOrMakeName(13), "x_13_1");
}

TEST_F(SpirvReaderNamerTest, Failures) {
    EXPECT_TRUE(namer_.BindName(3, "a"));
    EXPECT_FALSE(namer_.BindName(3, "b"));
    EXPECT_FALSE(success_);
    // One message only: BindName returns at the id check and never tries to reserve "b".
    EXPECT_EQ(errors_.str(), "internal error: ID 3 already has registered name: a");
}

TEST_F(SpirvReaderNamerTest, ReservedWords) {
    EXPECT_FALSE(namer_.ReserveName("abs"));
    EXPECT_EQ(errors_.str(), "internal error: name already registered: abs");
    success_ = true;
    EXPECT_TRUE(namer_.ReserveName("workgroupUniformLoad"));
    EXPECT_TRUE(namer_.IsNameRegistered("texture_depth_multisampled_2d"));
    EXPECT_TRUE(namer_.IsNameRegistered("textureSampleBaseClampToEdge"));
    // This name is not in the table of language words, so it can only have come from the loop over
    // the builtin functions.
    EXPECT_TRUE(namer_.IsNameRegistered("_kest_materialize"));
    // The constructor's loop stops before kNone, so no entry is made for it.
    EXPECT_FALSE(namer_.IsNameRegistered("<none>"));
}

TEST_F(SpirvReaderNamerTest, MemberNames) {
    // Members 0 and 2 propose the same name and member 1 proposes none, which covers both a clash
    // and a gap in one structure.
    EXPECT_TRUE(namer_.ProposeMemberName(1, 0, "x"));
    EXPECT_TRUE(namer_.ProposeMemberName(1, 2, "x"));
    EXPECT_FALSE(namer_.ProposeMemberName(1, 2, "y"));
    namer_.FinishMemberNames(1, 3);
    EXPECT_EQ(namer_.LookupMemberName(1, 0), "x");
    EXPECT_EQ(namer_.LookupMemberName(1, 1), "field1");
    EXPECT_EQ(namer_.LookupMemberName(1, 2), "x_1");

    // Structure 2 had no proposals, so FinishMemberNames creates its list and generates every
    // name.
    namer_.FinishMemberNames(2, 2);
    EXPECT_EQ(namer_.LookupMemberName(2, 0), "field0");
    EXPECT_EQ(namer_.LookupMemberName(2, 1), "field1");
    EXPECT_EQ(namer_.LookupMemberName(2, 5), "");

    // Explicit names keep precedence over the generated ones.
    EXPECT_TRUE(namer_.ProposeMemberName(3, 0, "field1"));
    // Member 0 holds "field1", the very name that would be generated for member 1, which therefore
    // becomes "field1_1".
    namer_.FinishMemberNames(3, 2);
    EXPECT_EQ(namer_.LookupMemberName(3, 1), "field1_1");

    // Names proposed past the member count are dropped.
    EXPECT_TRUE(namer_.ProposeMemberName(4, 3, "late"));
    // The proposal at index 3 made a list of four; finishing with a count of 1 shortens it, and
    // member 0, never proposed, gets its generated name.
    namer_.FinishMemberNames(4, 1);
    EXPECT_EQ(namer_.LookupMemberName(4, 3), "");
    EXPECT_EQ(namer_.LookupMemberName(4, 0), "field0");
}

// A debug name is taken to its first kMaxDebugNameLength bytes; a member's is cut when it is
// proposed, an id's by the caller, and either is made unique as any other.
TEST_F(SpirvReaderNamerTest, DebugNamesAreCut) {
    // The prefix is exactly as long as the limit, so names that differ only after it become equal
    // once cut.
    const std::string prefix(kMaxDebugNameLength, 'a');
    EXPECT_EQ(Namer::DebugName(prefix + "bc"), prefix);
    EXPECT_EQ(Namer::DebugName("short"), "short");
    EXPECT_TRUE(namer_.ProposeName(1, Namer::DebugName(prefix + "b")));
    EXPECT_TRUE(namer_.ProposeName(2, Namer::DebugName(prefix + "c")));
    EXPECT_TRUE(namer_.ProposeName(3, prefix));
    EXPECT_EQ(namer_.LookupName(1), prefix);
    // The suffix comes after the cut, so this name is two bytes longer than the limit.
    EXPECT_EQ(namer_.LookupName(2), prefix + "_1");
    EXPECT_EQ(namer_.LookupName(3), prefix + "_2");
    EXPECT_EQ(namer_.ReserveDerivedName(prefix), prefix + "_3");

    // The whole name is passed here, unlike for ids above, because ProposeMemberName makes the cut
    // itself.
    EXPECT_TRUE(namer_.ProposeMemberName(9, 0, prefix + "b"));
    EXPECT_TRUE(namer_.ProposeMemberName(9, 1, prefix + "c"));
    namer_.FinishMemberNames(9, 2);
    EXPECT_EQ(namer_.LookupMemberName(9, 0), prefix);
    EXPECT_EQ(namer_.LookupMemberName(9, 1), prefix + "_1");
    EXPECT_TRUE(success_);
}

// Members of one name take its forms in their order, past the forms other members hold
// already, as when each search started from the first form.
TEST_F(SpirvReaderNamerTest, EqualMemberNames) {
    // "x_2" and "x_1" are proposed outright among the repeated "x", so the numbered forms of "x"
    // run into names that other members hold or want.
    const char* proposed[] = {"x", "x", "x_2", "x", "x_1", "x", "field6", ""};
    for (uint32_t i = 0; i < std::size(proposed); i++) {
        // An empty entry stands for a member without a proposal. Proposing "" would store "empty"
        // instead and leave nothing to generate.
        if (*proposed[i] != '\0') {
            EXPECT_TRUE(namer_.ProposeMemberName(1, i, proposed[i]));
        }
    }
    namer_.FinishMemberNames(1, 8);
    // The second "x" takes "x_1" before member 4 proposes it, so member 4 becomes "x_1_1". The
    // fourth "x" continues from 3, the last form taken, and gets "x_4".
    const char* finished[] = {"x", "x_1", "x_2", "x_3", "x_1_1", "x_4", "field6", "field7"};
    for (uint32_t i = 0; i < std::size(finished); i++) {
        EXPECT_EQ(namer_.LookupMemberName(1, i), finished[i]) << i;
    }
}

}  // namespace
}  // namespace kest::spirv::reader::ast_parser
