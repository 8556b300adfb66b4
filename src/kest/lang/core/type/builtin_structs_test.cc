// Tests of the builtin result structures: shapes, layouts, interning and concrete forms.

#include "kest/lang/core/type/builtin_structs.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/type/abstract_float.h"
#include "kest/lang/core/type/abstract_int.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
#include "kest/utils/symbol/symbol_table.h"

namespace kest::core::type {
namespace {

// Checks the builtin result structures in two ways: as text that shows names, member types and
// layout, and by pointer where interning matters. Every test starts with its own symbol table and
// type manager, so a structure registered in one test cannot be found by name in another. The
// later tests cover the links from abstract results to concrete ones and the internal errors
// raised for unsupported arguments.
class BuiltinStructsTest : public testing::Test {
  protected:
    // "name { member: type @ offset size, ... } size align"
    std::string Describe(const Struct* s) {
        // A null result is turned into text, so a failed creation appears as a mismatch and is not
        // dereferenced.
        if (s == nullptr) {
            return "null";
        }
        std::string text = s->FriendlyName() + " {";
        for (auto* m : s->Members()) {
            text += " " + m->Name().Name() + ": " + m->Type()->FriendlyName() + " @" +
                    std::to_string(m->Offset()) + " " + std::to_string(m->Size()) + ",";
        }
        return text + " } " + std::to_string(s->Size()) + " " + std::to_string(s->Align());
    }

    SymbolTable symbols_{GenerationID::New()};
    Manager types_;
};

TEST_F(BuiltinStructsTest, ShapesAndLayouts) {
    auto* f32 = types_.GetF32();
    auto* f16 = types_.GetF16();
    EXPECT_EQ(Describe(CreateModfResult(types_, symbols_, f32)),
              "__modf_result_f32 { fract: f32 @0 4, whole: f32 @4 4, } 8 4");
    // A vec3 of f32 fills 12 bytes but aligns to 16, so whole moves from 12 to 16. It ends at 28,
    // which rounds up to a size of 32.
    EXPECT_EQ(Describe(CreateModfResult(types_, symbols_, types_.GetVec3(f32))),
              "__modf_result_vec3_f32 { fract: vec3<f32> @0 12, whole: vec3<f32> @16 12, } 32 16");
    // The f16 ends at byte 2 and the i32 needs a multiple of 4, so two bytes of padding lie
    // between them.
    EXPECT_EQ(Describe(CreateFrexpResult(types_, symbols_, f16)),
              "__frexp_result_f16 { fract: f16 @0 2, exp: i32 @4 4, } 8 4");
    // Here fract ends at byte 6, and the 16-byte alignment of the vec3 of i32 sets both the offset
    // 16 and the total of 32.
    EXPECT_EQ(Describe(CreateFrexpResult(types_, symbols_, types_.GetVec3(f16))),
              "__frexp_result_vec3_f16 { fract: vec3<f16> @0 6, exp: vec3<i32> @16 12, } 32 16");
    // A vec2 of i32 aligns to 8, so exp moves from 4 to 8 and the structure ends at 16 without
    // padding at its tail.
    EXPECT_EQ(Describe(CreateFrexpResult(types_, symbols_, types_.GetVec2(f16))),
              "__frexp_result_vec2_f16 { fract: vec2<f16> @0 4, exp: vec2<i32> @8 8, } 16 8");
    // The bool counts as four bytes in the layout, which brings the total to 8.
    EXPECT_EQ(Describe(CreateAtomicCompareExchangeResult(types_, symbols_, types_.GetU32())),
              "__atomic_compare_exchange_result_u32 { old_value: u32 @0 4, exchanged: bool @4 4, } "
              "8 4");
    EXPECT_EQ(Describe(CreateAtomicCompareExchangeResult(types_, symbols_, types_.GetI32())),
              "__atomic_compare_exchange_result_i32 { old_value: i32 @0 4, exchanged: bool @4 4, } "
              "8 4");
    // Abstract types have size 0, so both members sit at offset 0 and the structure is empty, with
    // alignment 1.
    EXPECT_EQ(Describe(CreateModfResult(types_, symbols_, types_.GetAFloat())),
              "__modf_result_abstract { fract: abstract-float @0 0, whole: abstract-float @0 0, } "
              "0 1");
    EXPECT_EQ(Describe(CreateFrexpResult(types_, symbols_, types_.GetVec4(types_.GetAFloat()))),
              "__frexp_result_vec4_abstract { fract: vec4<abstract-float> @0 0, "
              "exp: vec4<abstract-int> @0 0, } 0 1");
}

TEST_F(BuiltinStructsTest, Interned) {
    auto* first = CreateModfResult(types_, symbols_, types_.GetF32());
    // The second call registers the same name again and so finds the first structure; the f16
    // result has a name of its own.
    EXPECT_EQ(CreateModfResult(types_, symbols_, types_.GetF32()), first);
    EXPECT_NE(CreateModfResult(types_, symbols_, types_.GetF16()), first);
}

TEST_F(BuiltinStructsTest, AnExistingStructureOfTheNameIsReturnedUnchanged) {
    // The single i32 member differs from the usual fract and whole pair, so a rebuilt or altered
    // structure would show in the member count.
    auto* existing = types_.GetStruct(symbols_.Register("__modf_result_f32"),
                                      {{symbols_.Register("x"), types_.GetI32()}});
    EXPECT_EQ(CreateModfResult(types_, symbols_, types_.GetF32()), existing);
    EXPECT_EQ(existing->Members().Length(), 1u);
}

TEST_F(BuiltinStructsTest, AbstractResultsConvertToTheirConcreteForms) {
    auto* abstract = CreateModfResult(types_, symbols_, types_.GetVec4(types_.GetAFloat()));
    ASSERT_NE(abstract, nullptr);
    EXPECT_EQ(abstract->FriendlyName(), "__modf_result_vec4_abstract");
    // The length is asserted before indexing, so a missing concrete list stops the test here.
    ASSERT_EQ(abstract->ConcreteTypes().Length(), 2u);
    auto* as_f32 = abstract->ConcreteTypes()[0];
    auto* as_f16 = abstract->ConcreteTypes()[1];
    EXPECT_EQ(as_f32->FriendlyName(), "__modf_result_vec4_f32");
    EXPECT_EQ(as_f16->FriendlyName(), "__modf_result_vec4_f16");
    // The form reached through the abstract result must be the very object that a direct request
    // returns.
    EXPECT_EQ(as_f32, CreateModfResult(types_, symbols_, types_.GetVec4(types_.GetF32())));
    // The rank is the position in the concrete list plus one, so f32 is preferred to f16. The
    // reverse direction has no conversion.
    EXPECT_EQ(Type::ConversionRank(abstract, as_f32), 1u);
    EXPECT_EQ(Type::ConversionRank(abstract, as_f16), 2u);
    EXPECT_EQ(Type::ConversionRank(as_f32, abstract), kNoConversion);
    EXPECT_TRUE(abstract->HoldsAbstract());

    auto* frexp = CreateFrexpResult(types_, symbols_, types_.GetAFloat());
    ASSERT_EQ(frexp->ConcreteTypes().Length(), 2u);
    EXPECT_EQ(frexp->ConcreteTypes()[0]->FriendlyName(), "__frexp_result_f32");
    EXPECT_EQ(frexp->ConcreteTypes()[1]->FriendlyName(), "__frexp_result_f16");
    // Even the f16 form keeps a 32-bit exponent.
    EXPECT_EQ(frexp->ConcreteTypes()[1]->Members()[1]->Type(), types_.GetI32());
}

TEST_F(BuiltinStructsTest, UnsupportedArgumentsAreInternalErrors) {
    // The capture is set up ahead of the failing calls so that their reports are collected in it.
    ICECaptureForTesting ice;
    EXPECT_EQ(CreateModfResult(types_, symbols_, types_.GetI32()), nullptr);
    // The width 3 is valid, so this call fails at the element test, while the scalar i32 above
    // fails at the end of the function; the message is the same.
    EXPECT_EQ(CreateModfResult(types_, symbols_, types_.GetVec3(types_.GetI32())), nullptr);
    EXPECT_EQ(CreateModfResult(types_, symbols_, nullptr), nullptr);
    EXPECT_EQ(CreateFrexpResult(types_, symbols_, types_.GetBool()), nullptr);
    EXPECT_EQ(CreateAtomicCompareExchangeResult(types_, symbols_, types_.GetF32()), nullptr);
    EXPECT_EQ(CreateAtomicCompareExchangeResult(types_, symbols_, types_.GetBool()), nullptr);
    EXPECT_EQ(CreateAtomicCompareExchangeResult(types_, symbols_, nullptr), nullptr);
    // One message is expected for each call, in call order: three for modf, one for frexp and
    // three for the atomic exchange.
    EXPECT_EQ(ice.Messages(), (std::vector<std::string>{
                                  "KEST_UNREACHABLE unhandled modf type",
                                  "KEST_UNREACHABLE unhandled modf type",
                                  "KEST_UNREACHABLE unhandled modf type",
                                  "KEST_UNREACHABLE unhandled frexp type",
                                  "KEST_UNREACHABLE unhandled atomic_compare_exchange type",
                                  "KEST_UNREACHABLE unhandled atomic_compare_exchange type",
                                  "KEST_UNREACHABLE unhandled atomic_compare_exchange type",
                              }));
    for (auto& report : ice.Reports()) {
        EXPECT_EQ(report.file, "src/kest/lang/core/type/builtin_structs.cc");
    }
}

}  // namespace
}  // namespace kest::core::type
