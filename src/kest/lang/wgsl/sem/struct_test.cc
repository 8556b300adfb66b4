// Tests of sem::Struct and sem::StructMember: declarations, members and missing declarations.

#include "kest/lang/wgsl/sem/struct.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/struct_member.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::sem {
namespace {

// Builds structures directly from syntax nodes and semantic members, then checks what they give
// back. The first test covers a complete structure and its registration with the builder; the
// second covers null declarations, whose assertion failures are captured so that the test can go
// on.
TEST(SemStructTest, AStructureKeepsItsDeclarationAndMembers) {
    ProgramBuilder b;
    const core::type::Type* f32 = b.Types().GetF32();
    const core::type::Type* i32 = b.Types().GetI32();
    auto* x_node = b.Member(Source{}, b.Ident(Source{}, "x"), b.ty(b.Symbols().Register("f32")));
    auto* y_node = b.Member(Source{}, b.Ident(Source{}, "y"), b.ty(b.Symbols().Register("i32")));
    auto* s_node = b.Struct(Source{}, b.Ident(Source{}, "S"),
                            Vector<const ast::StructMember*, 2>{x_node, y_node});

    // The numbers are index, offset, alignment and size: x is member 0 at offset 0, and y is
    // member 1 at offset 4, right after the 4 bytes of x.
    auto* x = b.create<StructMember>(x_node, b.Symbols().Register("x"), f32, 0u, 0u, 4u, 4u,
                                     core::type::StructMemberAttributes{});
    auto* y = b.create<StructMember>(y_node, b.Symbols().Register("y"), i32, 1u, 4u, 4u, 4u,
                                     core::type::StructMemberAttributes{});
    // Alignment 4, then size 8 with and without padding: y ends at 4 + 4 = 8, already a multiple
    // of 4.
    auto* s = b.create<Struct>(s_node, b.Symbols().Register("S"),
                               Vector<const core::type::StructMember*, 2>{x, y}, 4u, 8u, 8u);

    EXPECT_EQ(s->Declaration(), s_node);
    EXPECT_EQ(s->FriendlyName(), "S");
    EXPECT_EQ(s->Size(), 8u);
    EXPECT_EQ(s->Align(), 4u);
    ASSERT_EQ(s->Members().Length(), 2u);
    EXPECT_EQ(s->Members()[0], x);
    EXPECT_EQ(s->Members()[1], y);
    EXPECT_EQ(s->FindMember(b.Symbols().Register("y")), y);
    EXPECT_EQ(x->Declaration(), x_node);
    EXPECT_EQ(y->Offset(), 4u);
    EXPECT_TRUE(s->Is<core::type::Struct>());

    // Creating the structure does not link it to its node for lookups; Add does, so it comes
    // before Get and TypeOf.
    b.Sem().Add(s_node, s);
    EXPECT_EQ(b.Sem().Get(s_node), s);
    EXPECT_EQ(b.TypeOf(s_node), s);
}

TEST(SemStructTest, AStructureOrMemberWithoutDeclarationIsReported) {
    ProgramBuilder b;
    ICECaptureForTesting ice;
    // The member is a local declared before the structure that points at it, so it is destroyed
    // after it.
    const StructMember member(nullptr, b.Symbols().Register("m"), b.Types().GetF32(), 0u, 0u, 4u,
                              4u, core::type::StructMemberAttributes{});
    const Struct structure(nullptr, b.Symbols().Register("S"),
                           Vector<const core::type::StructMember*, 1>{&member}, 4u, 4u, 4u);
    // One message comes from the member's constructor and the other from the structure's; the
    // texts are the same.
    EXPECT_EQ(ice.Messages(), (std::vector<std::string>{"KEST_ASSERT(declaration != nullptr)",
                                                        "KEST_ASSERT(declaration != nullptr)"}));
    EXPECT_EQ(structure.Members().Length(), 1u);
}

}  // namespace
}  // namespace kest::sem
