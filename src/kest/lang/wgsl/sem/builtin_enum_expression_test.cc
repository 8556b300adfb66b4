// Tests that each enumeration's enumerant expression has a class of its own.

#include "kest/lang/wgsl/sem/builtin_enum_expression.h"

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/access.h"
#include "kest/lang/core/address_space.h"
#include "kest/lang/core/texel_format.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/sem/value_expression.h"

namespace kest::sem {
namespace {

// Makes an access-mode expression and an address-space expression from the same number and checks
// that a class test tells them apart. It also checks the class-record names, which are spelled per
// enumeration, and how the semantic table finds such an expression. The nodes live in the
// ProgramBuilder, and a null statement is enough for them.
TEST(SemBuiltinEnumExpressionTest, EachEnumerationHasAClassOfItsOwn) {
    ProgramBuilder b;
    auto* read_write_node = b.Expr(core::Access::kReadWrite);
    auto* access = b.create<BuiltinEnumExpression<core::Access>>(read_write_node, nullptr,
                                                                 core::Access::kReadWrite);
    // An address space with the same number as read_write.
    const auto same_number = static_cast<core::AddressSpace>(core::Access::kReadWrite);
    auto* space = b.create<BuiltinEnumExpression<core::AddressSpace>>(b.Expr(same_number), nullptr,
                                                                      same_number);

    // Both base classes must match, so code can ask for an enumerant expression without knowing
    // its enumeration.
    EXPECT_TRUE(access->Is<BuiltinEnumExpressionBase>());
    EXPECT_TRUE(access->Is<Expression>());
    EXPECT_EQ(access->Value(), core::Access::kReadWrite);
    EXPECT_EQ(access->Declaration(), read_write_node);
    // Tested in both directions, because the two values are numerically equal and the class alone
    // separates them.
    EXPECT_FALSE(space->Is<BuiltinEnumExpression<core::Access>>());
    EXPECT_FALSE(access->Is<BuiltinEnumExpression<core::AddressSpace>>());
    EXPECT_EQ(std::string(access->ClassRecord().name),
              "kest::sem::BuiltinEnumExpression<kest::core::Access>");
    // Read from the class without making an object, for an enumeration not used above.
    EXPECT_EQ(std::string(BuiltinEnumExpression<core::TexelFormat>::kKestClassName),
              "kest::sem::BuiltinEnumExpression<kest::core::TexelFormat>");

    // The resolver files them under their identifier expressions; they carry no value.
    b.Sem().Add(read_write_node, access);
    // The plain Get gives null for this node although an entry exists; the caller has to name the
    // class, as on the next line.
    EXPECT_EQ(b.Sem().Get(read_write_node), nullptr);
    EXPECT_EQ(b.Sem().Get<BuiltinEnumExpression<core::Access>>(read_write_node), access);
}

}  // namespace
}  // namespace kest::sem
