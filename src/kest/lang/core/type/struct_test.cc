// Tests of structures: automatic layout, interning by name, member lookup, listing and cloning.

#include "kest/lang/core/type/struct.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core::type {
namespace {

// Builds structures through a type manager and checks what comes back: layouts, shared nodes,
// lookups, recorded usage, listings and clones. The symbol table and the manager belong to the
// fixture, and GoogleTest makes a new fixture object for each test. That matters because
// structures are interned by name: a second request for "S" within one test returns the first "S",
// while the "S" of another test starts afresh. Names pass through the symbol table first, so
// expected names are compared as symbols and not as text.
class StructTest : public testing::Test {
  protected:
    // Registering the same text again must give an equal symbol: tests call this once to name a
    // member and again to look it up.
    Symbol Sym(const char* name) { return symbols_.Register(name); }

    std::vector<uint32_t> Offsets(const Struct* str) {
        std::vector<uint32_t> offsets;
        for (auto* member : str->Members()) {
            offsets.push_back(member->Offset());
        }
        return offsets;
    }

    SymbolTable symbols_{GenerationID::New()};
    Manager types_;
};

TEST_F(StructTest, AutomaticLayout) {
    auto* f32 = types_.GetF32();
    auto* vec3 = types_.GetVec3(f32);

    // The end of each member is rounded up to the alignment of the next: x ends at 4, y needs 16
    // and so starts at 16, y ends at 28, and z with alignment 4 fits right there. The end, 32, is
    // already a multiple of the structure's alignment of 16.
    auto* a = types_.GetStruct(Sym("A"), {{Sym("x"), f32}, {Sym("y"), vec3}, {Sym("z"), f32}});
    EXPECT_EQ(Offsets(a), (std::vector<uint32_t>{0, 16, 28}));
    EXPECT_EQ(a->Align(), 16u);
    EXPECT_EQ(a->SizeNoPadding(), 32u);
    EXPECT_EQ(a->Size(), 32u);

    // A vec3 takes 12 bytes although it aligns to 16, so y goes directly behind it at 12. The last
    // member ends at 20, which rounds up to 32 for the size; only SizeNoPadding keeps the 20.
    auto* b = types_.GetStruct(Sym("B"), {{Sym("x"), vec3}, {Sym("y"), f32}, {Sym("z"), f32}});
    EXPECT_EQ(Offsets(b), (std::vector<uint32_t>{0, 12, 16}));
    EXPECT_EQ(b->SizeNoPadding(), 20u);
    EXPECT_EQ(b->Size(), 32u);

    // The descriptors gave just a name and a type, so the index, alignment and size seen here were
    // filled in by the manager.
    const StructMember* y = b->Members()[1];
    EXPECT_EQ(y->Name(), Sym("y"));
    EXPECT_EQ(y->Type(), f32);
    EXPECT_EQ(y->Index(), 1u);
    EXPECT_EQ(y->Align(), 4u);
    EXPECT_EQ(y->Size(), 4u);
}

// An abstract member has size 0 and alignment 1, so the running offset never moves and both
// members sit at 0.
TEST_F(StructTest, AbstractMembersTakeNoRoom) {
    auto* afloat = types_.GetAFloat();
    auto* s = types_.GetStruct(Sym("S"), {{Sym("a"), afloat}, {Sym("b"), afloat}});
    EXPECT_EQ(Offsets(s), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(s->Members()[0]->Align(), 1u);
    EXPECT_EQ(s->Members()[0]->Size(), 0u);
    EXPECT_EQ(s->Align(), 1u);
    EXPECT_EQ(s->Size(), 0u);
}

TEST_F(StructTest, InternedByName) {
    auto* first = types_.GetStruct(Sym("S"), {{Sym("a"), types_.GetF32()}});
    // The name alone decides: the two i32 members of this request are dropped and the node with
    // the single member a comes back.
    auto* second =
        types_.GetStruct(Sym("S"), {{Sym("b"), types_.GetI32()}, {Sym("c"), types_.GetI32()}});
    EXPECT_EQ(first, second);
    ASSERT_EQ(second->Members().Length(), 1u);
    EXPECT_EQ(second->Members()[0]->Name(), Sym("a"));
    // The same member list under another name is a different structure.
    EXPECT_NE(first, types_.GetStruct(Sym("T"), {{Sym("a"), types_.GetF32()}}));
}

TEST_F(StructTest, MembersGivenAwayStayWithTheStoredStructure) {
    // The manager builds the structure twice from one argument list, a key and then the stored
    // node; a member list lent by a reference that allows taking it over must reach both.
    kest::Vector<const StructMember*, 4> members;
    // Five members are one more than the 4 in the type of this vector and of the structure's own
    // list. The nodes can share the name m because members are not interned. The last one starts
    // at 16 and ends at 20, matching the sizes passed below.
    for (uint32_t i = 0; i < 5; i++) {
        members.Push(types_.Get<StructMember>(Sym("m"), types_.GetF32(), i, 4 * i, 4u, 4u,
                                              StructMemberAttributes{}));
    }
    VectorRef<const StructMember*> given_away(std::move(members));
    auto* s = types_.Get<Struct>(Sym("S"), given_away, 4u, 20u, 20u);
    ASSERT_EQ(s->Members().Length(), 5u);
    EXPECT_EQ(s->Members()[4]->Offset(), 16u);
}

TEST_F(StructTest, ElementsFindMemberAndFlags) {
    auto* f32 = types_.GetF32();
    auto* s =
        types_.GetStruct(Sym("S"), {{Sym("a"), f32}, {Sym("b"), types_.GetI32()}, {Sym("a"), f32}});
    EXPECT_EQ(s->FriendlyName(), "S");
    // The members differ in type, so there is no common element type and the fallback f32 is
    // returned. The fallback count of 99 is not used, since the number of members is known.
    EXPECT_EQ(s->Elements(f32, 99).type, f32);
    EXPECT_EQ(s->Elements(f32, 99).count, 3u);
    EXPECT_EQ(s->Element(1), types_.GetI32());
    // An index one past the last member gives null instead of failing.
    EXPECT_EQ(s->Element(3), nullptr);
    // Two members are named a; the lookup must settle on the one with the lower index.
    EXPECT_EQ(s->FindMember(Sym("a")), s->Members()[0]);
    EXPECT_EQ(s->FindMember(Sym("missing")), nullptr);
    EXPECT_TRUE(s->IsConstructible());
    // Without a fallback, Elements() reports a null type here, so the walk down ends at the
    // structure itself.
    EXPECT_EQ(s->DeepestElement(), s);

    // Built from an explicit layout with no members at all, where each query still has to give a
    // defined answer.
    auto* empty = types_.Get<Struct>(Sym("E"), VectorRef<const StructMember*>{}, 0u, 0u, 0u);
    EXPECT_TRUE(empty->IsConstructible() && empty->HasCreationFixedFootprint() &&
                empty->HasFixedFootprint());
    EXPECT_EQ(empty->Elements().type, nullptr);
    EXPECT_EQ(empty->Elements().count, 0u);
    EXPECT_EQ(empty->Element(0), nullptr);
    EXPECT_EQ(empty->Layout(), "");

    // A runtime-sized array as a member takes away all three properties from the structure that
    // holds it.
    auto* runtime = types_.GetStruct(
        Sym("R"), {{Sym("n"), types_.GetI32()}, {Sym("data"), types_.GetRuntimeArray(f32)}});
    EXPECT_FALSE(runtime->IsConstructible());
    EXPECT_FALSE(runtime->HasCreationFixedFootprint());
    EXPECT_FALSE(runtime->HasFixedFootprint());
}

// Large structures find a member through an index, small ones by a scan: either way the first
// member of the name, and none for a name no member has.
TEST_F(StructTest, FindMemberOfEverySize) {
    // With the extra duplicate added below, the structures have 2, 17, 18 and 5001 members, so the
    // first stays under the scan limit of 16 and the others exceed it.
    for (const size_t count :
         {size_t{1}, Struct::kScannedMembers, Struct::kScannedMembers + 1, size_t{5000}}) {
        SCOPED_TRACE(count);
        kest::Vector<Manager::StructMemberDescriptor, 8> descriptors;
        for (size_t i = 0; i < count; ++i) {
            descriptors.Push({Sym(("m" + std::to_string(i)).c_str()), types_.GetF32()});
        }
        // A second member of the last name: the first one is found.
        descriptors.Push({Sym(("m" + std::to_string(count - 1)).c_str()), types_.GetI32()});
        // The count is part of the name because the manager outlives the iteration: with a fixed
        // name, each later round would get the first round's structure back.
        auto* s = types_.GetStruct(Sym(("S" + std::to_string(count)).c_str()), descriptors);
        for (size_t i = 0; i < count; ++i) {
            // In the last round of this loop the name occurs twice, and the f32 member at count -
            // 1 must win over the i32 member behind it.
            ASSERT_EQ(s->FindMember(Sym(("m" + std::to_string(i)).c_str())), s->Members()[i]);
        }
        EXPECT_EQ(s->FindMember(Sym("missing")), nullptr);
        // A default-made symbol matches no member, just like a registered name that is not in the
        // structure.
        EXPECT_EQ(s->FindMember(Symbol{}), nullptr);
    }
}

// Adding one address space must keep those added before. Address spaces, pipeline stages and flags
// are kept in separate sets, and all are changed through const methods because the node is shared.
TEST_F(StructTest, UsageOnlyGrows) {
    auto* s = types_.GetStruct(Sym("S"), {{Sym("a"), types_.GetF32()}});
    EXPECT_FALSE(s->UsedAs(core::AddressSpace::kStorage));
    s->AddUsage(core::AddressSpace::kStorage);
    s->AddUsage(core::AddressSpace::kUniform);
    EXPECT_TRUE(s->UsedAs(core::AddressSpace::kStorage));
    EXPECT_TRUE(s->UsedAs(core::AddressSpace::kUniform));
    EXPECT_FALSE(s->UsedAs(core::AddressSpace::kPrivate));
    s->AddUsage(PipelineStageUsage::kFragmentOutput);
    EXPECT_TRUE(s->PipelineStageUses().Contains(PipelineStageUsage::kFragmentOutput));
    EXPECT_FALSE(s->HasStructFlag(kBlock));
    s->SetStructFlag(kBlock);
    EXPECT_TRUE(s->HasStructFlag(kBlock));
}

// Gaps get rows of their own with alignment 1: a ends at 4 and b starts at 16, which gives 12
// bytes, and b ends at 28 in a structure of 32, which gives 4. Numbers are padded to the widest in
// their column, hence "( 0)" beside "(28)".
TEST_F(StructTest, LayoutListing) {
    auto* s = types_.GetStruct(
        Sym("S"), {{Sym("a"), types_.GetF32()}, {Sym("b"), types_.GetVec3(types_.GetF32())}});
    const std::string expected =
        "/*            align(16) size(32) */ struct S {\n"
        "/* offset( 0) align( 4) size( 4) */   a : f32;\n"
        "/* offset( 4) align( 1) size(12) */   // -- implicit field alignment padding --;\n"
        "/* offset(16) align(16) size(12) */   b : vec3<f32>;\n"
        "/* offset(28) align( 1) size( 4) */   // -- implicit struct size padding --;\n"
        "/*                               */ };";
    EXPECT_EQ(s->Layout(), expected);
}

// The members touch and the last one ends at the structure's size, so no padding rows appear. With
// one-digit numbers throughout, the columns shrink as well.
TEST_F(StructTest, LayoutListingWithoutPadding) {
    auto* s =
        types_.GetStruct(Sym("P"), {{Sym("a"), types_.GetF32()}, {Sym("b"), types_.GetI32()}});
    const std::string expected =
        "/*           align(4) size(8) */ struct P {\n"
        "/* offset(0) align(4) size(4) */   a : f32;\n"
        "/* offset(4) align(4) size(4) */   b : i32;\n"
        "/*                            */ };";
    EXPECT_EQ(s->Layout(), expected);
}

// A member without size is still listed, and a size of 0 adds no padding row.
TEST_F(StructTest, LayoutListingOfAZeroSizedStructure) {
    auto* s = types_.GetStruct(Sym("Z"), {{Sym("a"), types_.GetAFloat()}});
    const std::string expected =
        "/*           align(1) size(0) */ struct Z {\n"
        "/* offset(0) align(1) size(0) */   a : abstract-float;\n"
        "/*                            */ };";
    EXPECT_EQ(s->Layout(), expected);
}

TEST_F(StructTest, LayoutListingOfMembersWithExplicitAlignAndSize) {
    // struct B { a : f32, @align(32) @size(32) b : vec2<f32>, c : f32, d : array<array<f32, 3>, 2>
    // } as the resolver lays it out.
    auto* f32 = types_.GetF32();
    // The nodes are made by hand because b's alignment and size differ from those of its type. Its
    // alignment of 32 leaves a gap of 28 after a, and its size of 32 puts c at 64. The array d
    // takes 2 * 3 * 4 = 24 bytes from 68 to 92, which rounds up to 96.
    kest::Vector<const StructMember*, 4> members{
        types_.Get<StructMember>(Sym("a"), f32, 0u, 0u, 4u, 4u, StructMemberAttributes{}),
        types_.Get<StructMember>(Sym("b"), types_.GetVec2(f32), 1u, 32u, 32u, 32u,
                                 StructMemberAttributes{}),
        types_.Get<StructMember>(Sym("c"), f32, 2u, 64u, 4u, 4u, StructMemberAttributes{}),
        types_.Get<StructMember>(Sym("d"), types_.array(types_.array(f32, 3), 2), 3u, 68u, 4u, 24u,
                                 StructMemberAttributes{}),
    };
    auto* s = types_.Get<Struct>(Sym("B"), members, 32u, 96u, 92u);
    EXPECT_EQ(s->Size(), 96u);
    EXPECT_EQ(s->Align(), 32u);
    EXPECT_EQ(s->SizeNoPadding(), 92u);
    const std::string expected =
        "/*            align(32) size(96) */ struct B {\n"
        "/* offset( 0) align( 4) size( 4) */   a : f32;\n"
        "/* offset( 4) align( 1) size(28) */   // -- implicit field alignment padding --;\n"
        "/* offset(32) align(32) size(32) */   b : vec2<f32>;\n"
        "/* offset(64) align( 4) size( 4) */   c : f32;\n"
        "/* offset(68) align( 4) size(24) */   d : array<array<f32, 3>, 2>;\n"
        "/* offset(92) align( 1) size( 4) */   // -- implicit struct size padding --;\n"
        "/*                               */ };";
    EXPECT_EQ(s->Layout(), expected);
}

TEST_F(StructTest, CloneRegistersNamesAndReusesAnExistingStructure) {
    auto* s = types_.GetStruct(
        Sym("S"), {{Sym("a"), types_.GetF32()}, {Sym("b"), types_.GetVec3(types_.GetF32())}});
    Manager destination;
    SymbolTable destination_symbols{GenerationID::New()};
    // The first braces name the source's symbols, the second the symbols and types that receive
    // the clone.
    CloneContext ctx{{&symbols_}, {&destination_symbols, &destination}};
    auto* clone = s->Clone(ctx);
    ASSERT_NE(clone, s);
    EXPECT_EQ(clone->FriendlyName(), "S");
    // Find, unlike Register, adds nothing, so a match shows that cloning itself registered the
    // name.
    EXPECT_EQ(clone->Name(), destination_symbols.Find("S"));
    ASSERT_EQ(clone->Members().Length(), 2u);
    EXPECT_EQ(clone->Members()[1]->Name(), destination_symbols.Find("b"));
    // The member's type must be the destination's own node, not a pointer back into the source
    // manager.
    EXPECT_EQ(clone->Members()[1]->Type(), destination.GetVec3(destination.GetF32()));
    EXPECT_EQ(clone->Members()[1]->Offset(), 16u);
    EXPECT_EQ(clone->Size(), s->Size());
    // A second clone meets the name already interned in the destination and returns the same node.
    EXPECT_EQ(s->Clone(ctx), clone);
}

}  // namespace
}  // namespace kest::core::type
