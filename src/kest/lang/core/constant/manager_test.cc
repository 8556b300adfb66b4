// Tests of constant::Manager: interning, splats, zero values, cloning, wrapping and moves.

#include "kest/lang/core/constant/manager.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/composite.h"
#include "kest/lang/core/constant/scalar.h"
#include "kest/lang/core/constant/splat.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/atomic.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/external_texture.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/sampler.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core::constant {
namespace {

using Values = Vector<const Value*, 4>;

// A readable form of a value's shape: S<n>(element) for a splat, C(elements) for a composite, and
// the number for a scalar.
std::string Shape(const Value* value) {
    // A null element prints as text, so a value that could not be made shows up in the failure
    // message instead of being dereferenced.
    if (value == nullptr) {
        return "null";
    }
    // A splat prints its element once with the count in front: three f32 zeros give S3(f32:0.0).
    // The letter tells the two representations apart, so a test on the text also checks which one
    // the manager chose.
    if (auto* splat = value->As<Splat>()) {
        return "S" + std::to_string(splat->count) + "(" + Shape(splat->el) + ")";
    }
    if (auto* composite = value->As<Composite>()) {
        std::string text = "C(";
        for (uint64_t i = 0; i < composite->NumElements(); i++) {
            text += (i ? "," : "") + Shape(composite->Index(i));
        }
        return text + ")";
    }
    // Reading the scalar as AFloat lets one line print every scalar type, bool included.
    // std::to_string writes six decimals, so 0 becomes "0.000000" and is cut to "0.0". Three
    // characters suit small non-negative numbers; 12.5 would show as "12." and -0.0 as "-0.".
    return value->Type()->FriendlyName() + ":" +
           std::to_string(value->ValueAs<AFloat>().value).substr(0, 3);
}

// Gives each test a fresh manager, so what one test interns cannot satisfy a lookup in another.
// Most checks compare pointers, since interning promises one object for one type and value.
class ConstantManagerTest : public testing::Test {
  protected:
    Manager constants_;
    // Bound to the type manager inside constants_, so it must be declared after it. Types made
    // here are the same objects that constants_ uses, which the pointer comparisons of types rely
    // on. It stays bound to constants_ after a test moves that manager away, so such tests then
    // reach types through the new owner.
    core::type::Manager& types_ = constants_.types;
    SymbolTable symbols_{GenerationID::New()};
};

TEST_F(ConstantManagerTest, ScalarsAreInterned) {
    EXPECT_EQ(constants_.Get(i32(5)), constants_.Get(i32(5)));
    // The two calls return pointers to different scalar classes, so both are cast to the shared
    // base before they are compared. The number 5 is the same in each; the type alone keeps them
    // apart.
    EXPECT_NE(static_cast<const Value*>(constants_.Get(i32(5))),
              static_cast<const Value*>(constants_.Get(u32(5))));
    EXPECT_NE(constants_.Get(i32(5)), constants_.Get(i32(6)));
    EXPECT_EQ(constants_.Get(true), constants_.Get(true));
    EXPECT_NE(constants_.Get(true), constants_.Get(false));
    EXPECT_EQ(constants_.Get(AInt(1)), constants_.Get(AInt(1)));
    EXPECT_EQ(constants_.Get(i32(5))->Type(), types_.GetI32());
    EXPECT_EQ(constants_.Get(f16(1.0f))->Type(), types_.GetF16());
    EXPECT_EQ(constants_.Get(AFloat(1.0))->Type(), types_.GetAFloat());
}

// Floating-point values are interned by their bits: whichever zero a manager already holds, the
// other zero is a value of its own and keeps its sign.
TEST_F(ConstantManagerTest, SignedZerosAreTwoValues) {
    auto* plus = constants_.Get(f32(0.0f));
    auto* minus = constants_.Get(f32(-0.0f));
    EXPECT_NE(minus, plus);
    // The sign is read with std::signbit because 0.0f == -0.0f holds, so an ordinary comparison of
    // the numbers could not tell which zero came back.
    EXPECT_FALSE(std::signbit(plus->value.value));
    EXPECT_TRUE(std::signbit(minus->value.value));
    EXPECT_EQ(constants_.Get(f32(-0.0f)), minus);
    EXPECT_EQ(constants_.Get(f32(0.0f)), plus);

    // An empty second manager takes the negative zero first, the reverse of the order above. A
    // lookup that matched zeros by == would hand back whichever was stored first, so each order
    // has to be tried.
    Manager other;
    auto* abstract_minus = other.Get(AFloat(-0.0));
    auto* abstract_plus = other.Get(AFloat(0.0));
    EXPECT_NE(abstract_plus, abstract_minus);
    EXPECT_TRUE(std::signbit(abstract_minus->value.value));
    EXPECT_FALSE(std::signbit(abstract_plus->value.value));

    auto* half_minus = constants_.Get(f16(-0.0f));
    EXPECT_NE(half_minus, constants_.Get(f16(0.0f)));
    EXPECT_TRUE(std::signbit(half_minus->value.value));

    // Both are zero all the same.
    EXPECT_TRUE(minus->AllZero());
    EXPECT_TRUE(abstract_minus->AnyZero());
}

TEST_F(ConstantManagerTest, CompositesOfOneObjectBecomeSplats) {
    auto* vec3 = types_.GetVec3(types_.GetF32());
    auto* a = constants_.Get(f32(2));
    // The same pointer three times is folded to one element and a count of 3, and the result is
    // the very object that Splat returns for the same type, element and count.
    auto* value = constants_.Composite(vec3, Values{a, a, a});
    ASSERT_TRUE(value->Is<Splat>());
    EXPECT_EQ(value->As<Splat>()->el, a);
    EXPECT_EQ(value->NumElements(), 3u);
    EXPECT_EQ(value, constants_.Splat(vec3, a, 3));

    // With one element there is nothing to differ from it, so even an array of 1 is stored as a
    // splat.
    auto* arr1 = types_.array(types_.GetI32(), 1);
    auto* single = constants_.Composite(arr1, Values{constants_.Get(i32(7))});
    ASSERT_TRUE(single->Is<Splat>());
    EXPECT_EQ(single->NumElements(), 1u);

    // The two zeros are two objects, so a vector of them is a composite of all-zero elements.
    auto* vec2 = types_.GetVec2(types_.GetF32());
    // Folding goes by object, not by numeric equality. If these two were folded, the second
    // element would lose its minus sign, which the last check reads back.
    auto* zeros =
        constants_.Composite(vec2, Values{constants_.Get(f32(0.0f)), constants_.Get(f32(-0.0f))});
    ASSERT_TRUE(zeros->Is<Composite>());
    EXPECT_TRUE(zeros->AllZero());
    EXPECT_TRUE(std::signbit(zeros->Index(1)->ValueAs<f32>().value));
}

TEST_F(ConstantManagerTest, CompositesAreInternedWithTheirZeroFlags) {
    auto* vec2 = types_.GetVec2(types_.GetF32());
    auto* zero = constants_.Get(f32(0));
    auto* one = constants_.Get(f32(1));
    // Of the elements 0 and 1 one is zero, so AnyZero holds and AllZero does not. The order of
    // elements is part of the identity: (0, 1) and (1, 0) are two values.
    auto* value = constants_.Composite(vec2, Values{zero, one});
    ASSERT_TRUE(value->Is<Composite>());
    EXPECT_FALSE(value->AllZero());
    EXPECT_TRUE(value->AnyZero());
    EXPECT_EQ(constants_.Composite(vec2, Values{zero, one}), value);
    EXPECT_NE(constants_.Composite(vec2, Values{one, zero}), value);

    auto* nonzero = constants_.Composite(vec2, Values{one, constants_.Get(f32(3))});
    EXPECT_FALSE(nonzero->AnyZero());
    EXPECT_FALSE(nonzero->AllZero());

    // Nested zero splats make an all-zero composite.
    auto* mat = types_.GetMat2x2(types_.GetF32());
    auto* zero_column = constants_.Splat(vec2, zero, 2);
    // The column made by Splat and the one made by Zero are one interned object, so the matrix
    // itself folds to a splat.
    auto* all_zero = constants_.Composite(mat, Values{zero_column, constants_.Zero(vec2)});
    EXPECT_TRUE(all_zero->Is<Splat>());
    // The columns are (0, 0) and (0, 1). The flags must look through nested values: the 1 in the
    // second column rules out AllZero, and the zeros keep AnyZero true.
    auto* mixed = constants_.Composite(mat, Values{zero_column, value});
    EXPECT_FALSE(mixed->AllZero());
    EXPECT_TRUE(mixed->AnyZero());
}

// An empty list or a null in either position gives null, not a partly filled value. Null is tried
// first and last because the first element is also the one that the others are compared with for a
// splat.
TEST_F(ConstantManagerTest, CompositeRejectsMissingElements) {
    auto* vec2 = types_.GetVec2(types_.GetF32());
    EXPECT_EQ(constants_.Composite(vec2, Values{}), nullptr);
    EXPECT_EQ(constants_.Composite(vec2, Values{nullptr, constants_.Get(f32(1))}), nullptr);
    EXPECT_EQ(constants_.Composite(vec2, Values{constants_.Get(f32(1)), nullptr}), nullptr);
}

TEST_F(ConstantManagerTest, LargeCompositesCopyTheirElements) {
    // Six elements are more than the size of 4 that Values is declared with, and the distinct
    // numbers 0 to 5 keep the value from folding to a splat.
    auto* arr = types_.array(types_.GetI32(), 6);
    Values elements;
    for (int i = 0; i < 6; i++) {
        elements.Push(constants_.Get(i32(i)));
    }
    auto* first = constants_.Composite(arr, elements);
    // Giving the elements away must not leave the stored value without them.
    auto* second = constants_.Composite(arr, std::move(elements));
    EXPECT_EQ(first, second);
    ASSERT_EQ(first->NumElements(), 6u);
    EXPECT_EQ(first->Index(5), constants_.Get(i32(5)));

    // The numbers 10 to 15 have not been used as an array yet, so this call has to create the
    // value from a moved list, where the moved call above found an existing one.
    Values fresh;
    for (int i = 10; i < 16; i++) {
        fresh.Push(constants_.Get(i32(i)));
    }
    auto* moved = constants_.Composite(arr, std::move(fresh));
    ASSERT_EQ(moved->NumElements(), 6u);
    EXPECT_EQ(moved->Index(0), constants_.Get(i32(10)));
}

TEST_F(ConstantManagerTest, ZeroOfEveryScalar) {
    EXPECT_EQ(constants_.Zero(types_.GetI32()), constants_.Get(i32(0)));
    EXPECT_EQ(constants_.Zero(types_.GetU32()), constants_.Get(u32(0)));
    // Since the two signed zeros are separate objects, equality with Get(f32(0)) also shows that
    // the zero value is the positive one.
    EXPECT_EQ(constants_.Zero(types_.GetF32()), constants_.Get(f32(0)));
    EXPECT_EQ(constants_.Zero(types_.GetF16()), constants_.Get(f16(0)));
    EXPECT_EQ(constants_.Zero(types_.GetAInt()), constants_.Get(AInt(0)));
    EXPECT_EQ(constants_.Zero(types_.GetAFloat()), constants_.Get(AFloat(0)));
    EXPECT_EQ(constants_.Zero(types_.GetBool()), constants_.Get(false));
}

TEST_F(ConstantManagerTest, ZeroOfComposites) {
    auto* f32_type = types_.GetF32();
    struct Case {
        const core::type::Type* type;
        const char* shape;
    };
    // Both members are f32, so their zeros are one object and the structure's zero is a splat,
    // S2(f32:0.0), although its type is a structure.
    auto* two_f32 =
        types_.GetStruct(symbols_.Register("TwoF32"),
                         {{symbols_.Register("a"), f32_type}, {symbols_.Register("b"), f32_type}});
    // The i32 member between two f32 members brings in a second zero object, so this zero stays a
    // composite of three elements.
    auto* mixed =
        types_.GetStruct(symbols_.Register("Mixed"), {{symbols_.Register("a"), f32_type},
                                                      {symbols_.Register("b"), types_.GetI32()},
                                                      {symbols_.Register("c"), f32_type}});
    auto* one =
        types_.GetStruct(symbols_.Register("One"), {{symbols_.Register("a"), types_.GetBool()}});
    auto* nested = types_.GetStruct(
        symbols_.Register("Nested"),
        {{symbols_.Register("s"), mixed},
         {symbols_.Register("m"), types_.array(types_.GetVec2(types_.GetU32()), 3)}});
    // For a matrix the outer count is the columns and the inner one the rows: mat2x3 gives
    // S2(S3(f32:0.0)).
    const Case cases[] = {
        {types_.GetVec3(f32_type), "S3(f32:0.0)"},
        {types_.GetVec4(types_.GetBool()), "S4(bool:0.0)"},
        {types_.GetMat2x3(f32_type), "S2(S3(f32:0.0))"},
        {types_.GetMat4x4(types_.GetF16()), "S4(S4(f16:0.0))"},
        {types_.array(types_.GetI32(), 5), "S5(i32:0.0)"},
        {types_.array(types_.array(types_.GetAInt(), 2), 3), "S3(S2(abstract-int:0.0))"},
        {two_f32, "S2(f32:0.0)"},
        {mixed, "C(f32:0.0,i32:0.0,f32:0.0)"},
        {one, "S1(bool:0.0)"},
        {nested, "C(C(f32:0.0,i32:0.0,f32:0.0),S3(S2(u32:0.0)))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type->FriendlyName());
        const Value* zero = constants_.Zero(c.type);
        ASSERT_NE(zero, nullptr);
        EXPECT_EQ(Shape(zero), c.shape);
        // The text leaves out the type of a composite or splat, so the type is checked apart from
        // it.
        EXPECT_EQ(zero->Type(), c.type);
        EXPECT_TRUE(zero->AllZero());
        EXPECT_TRUE(zero->AnyZero());
        EXPECT_EQ(constants_.Zero(c.type), zero);
    }
}

// The zero of an array is kept once made: a nest of 60 arrays of 1, asked for again and again as
// the values of a deep type are, is the same splat of splats each time, whichever level is asked
// for first, and so is the answer for an array without a zero.
TEST_F(ConstantManagerTest, ZeroOfArrayNests) {
    // levels[n] is the type with n arrays around f32, and levels[0] is f32 itself.
    std::vector<const core::type::Type*> levels = {types_.GetF32()};
    for (int level = 1; level <= 60; level++) {
        levels.push_back(types_.array(levels.back(), 1));
    }
    // Asking for level 30 before level 60 makes the outer zero build on one that exists already.
    // The walk below goes down 30 elements from the outer value and must arrive at this same
    // pointer.
    const Value* middle = constants_.Zero(levels[30]);
    const Value* outer = constants_.Zero(levels[60]);
    std::string shape = "f32:0.0";
    for (int level = 1; level <= 60; level++) {
        shape = "S1(" + shape + ")";
    }
    EXPECT_EQ(Shape(outer), shape);
    const Value* element = outer;
    for (int level = 60; level > 30; level--) {
        ASSERT_TRUE(element->Is<Splat>());
        EXPECT_EQ(element->Type(), levels[level]);
        element = element->As<Splat>()->el;
    }
    EXPECT_EQ(element, middle);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(constants_.Zero(levels[60]), outer);
        // Building the outermost level by hand from the zero of level 59 must meet the object that
        // Zero made, so both routes share one set of interned values.
        EXPECT_EQ(constants_.Splat(levels[60], constants_.Zero(levels[59]), 1), outer);
    }
    // An atomic has no zero, and that carries out through both arrays. The second call checks that
    // the answer is still null when it is asked for again.
    auto* atomics = types_.array(types_.array(types_.GetAtomic(types_.GetU32()), 2), 3);
    EXPECT_EQ(constants_.Zero(atomics), nullptr);
    EXPECT_EQ(constants_.Zero(atomics), nullptr);

    // A wrapper finds the zeros the inner manager made, and a moved manager keeps them.
    Manager outer_manager = Manager::Wrap(constants_);
    EXPECT_EQ(outer_manager.Zero(levels[60]), outer);
    Manager moved(std::move(constants_));
    EXPECT_EQ(moved.Zero(levels[60]), outer);
}

TEST_F(ConstantManagerTest, TypesWithoutZero) {
    // The u32 member has a zero, but the runtime-sized array has none, and one such member is
    // enough to leave the whole structure without a zero.
    auto* with_runtime =
        types_.GetStruct(symbols_.Register("R"),
                         {{symbols_.Register("n"), types_.GetU32()},
                          {symbols_.Register("data"), types_.GetRuntimeArray(types_.GetU32())}});
    const core::type::Type* cases[] = {
        nullptr,
        types_.GetVoid(),
        types_.GetRuntimeArray(types_.GetF32()),
        with_runtime,
        types_.GetPtr(core::AddressSpace::kFunction, types_.GetF32(), core::Access::kReadWrite),
        types_.Get<core::type::Sampler>(core::type::SamplerKind::kSampler),
        types_.Get<core::type::ExternalTexture>(),
        types_.GetAtomic(types_.GetI32()),
        types_.array(types_.GetAtomic(types_.GetI32()), 4),
    };
    for (const core::type::Type* type : cases) {
        // The list includes a null type, for which Zero must return null, so the trace cannot ask
        // it for a name unconditionally.
        SCOPED_TRACE(type ? type->FriendlyName() : "null");
        EXPECT_EQ(constants_.Zero(type), nullptr);
    }
}

TEST_F(ConstantManagerTest, CloneIntoAnotherManager) {
    auto* vec2 = types_.GetVec2(types_.GetF32());
    auto* composite =
        constants_.Composite(vec2, Values{constants_.Get(f32(1)), constants_.Get(f32(2))});
    auto* splat = constants_.Splat(vec2, constants_.Get(f32(1)), 2);

    Manager destination;
    SymbolTable destination_symbols{GenerationID::New()};
    // Names the source symbols first, then the destination's symbols and types, then the constant
    // manager that receives the clones. It is given addresses, so the destination objects are
    // declared before it and outlive it.
    CloneContext ctx{{{&symbols_}, {&destination_symbols, &destination.types}}, {&destination}};
    auto* cloned = composite->Clone(ctx);
    EXPECT_NE(cloned, composite);
    EXPECT_EQ(cloned->Type(), destination.types.GetVec2(destination.types.GetF32()));
    // Building the same vector directly in the destination must find the clone, which shows that
    // cloning interns its result there. The expected types and scalars come from the destination
    // because pointers from constants_ would not match.
    EXPECT_EQ(cloned, destination.Composite(cloned->Type(), Values{destination.Get(f32(1)),
                                                                   destination.Get(f32(2))}));
    EXPECT_EQ(splat->Clone(ctx), destination.Splat(cloned->Type(), destination.Get(f32(1)), 2));
    EXPECT_EQ(constants_.Get(i32(3))->Clone(ctx), destination.Get(i32(3)));

    // A composite stays a composite even when its cloned elements are one object.
    auto* same = constants_.Get<Composite>(
        vec2, Values{constants_.Get(f32(4)), constants_.Get(f32(4))}, false, false);
    EXPECT_TRUE(same->Clone(ctx)->Is<Composite>());
}

TEST_F(ConstantManagerTest, WrapFindsTheInnerValues) {
    auto* five = constants_.Get(i32(5));
    auto* vec = types_.GetVec3(types_.GetF32());
    Manager outer = Manager::Wrap(constants_);
    EXPECT_EQ(outer.Get(i32(5)), five);
    EXPECT_EQ(outer.types.GetVec3(outer.types.GetF32()), vec);
    auto* six = outer.Get(i32(6));
    EXPECT_NE(six, nullptr);
    EXPECT_EQ(outer.Get(i32(6)), six);
    // The inner manager does not see what the wrapper made.
    EXPECT_NE(constants_.Get(i32(6)), six);
}

TEST_F(ConstantManagerTest, MovingKeepsValuesAlive) {
    auto* seven = constants_.Get(i32(7));
    auto* vec = constants_.Zero(types_.GetVec4(types_.GetF32()));
    Manager moved(std::move(constants_));
    EXPECT_EQ(moved.Get(i32(7)), seven);
    // The type is looked up through moved.types, which now owns it; the old pointer to the vector
    // zero must still be the one found.
    EXPECT_EQ(moved.Zero(moved.types.GetVec4(moved.types.GetF32())), vec);
    // Reads through the pointer taken before the move, so the value must have kept its address as
    // well as its place in the lookup.
    EXPECT_EQ(seven->value.value, 7);

    Manager assigned;
    // The target holds a value of its own before the assignment, so this covers replacing contents
    // and not just filling an empty manager.
    assigned.Get(i32(1));
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Get(i32(7)), seven);
}

}  // namespace
}  // namespace kest::core::constant
