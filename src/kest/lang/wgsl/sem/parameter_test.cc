// Tests of sem::Parameter: the binding point and location, which only some parameters keep.

#include "kest/lang/wgsl/sem/parameter.h"

#include <cstdint>
#include <optional>

#include "gtest/gtest.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/wgsl/program/program_builder.h"

namespace kest::sem {
namespace {

TEST(SemParameterTest, KeepsWhatItWasGivenOfBindingPointAndLocation) {
    struct Case {
        const char* name;
        std::optional<BindingPoint> binding_point;
        std::optional<uint32_t> location;
    };
    const Case cases[] = {
        {"neither", std::nullopt, std::nullopt},
        {"a binding point", BindingPoint{3, 7}, std::nullopt},
        {"a location", std::nullopt, 0u},
        {"both", BindingPoint{0, 0}, 0xffffffffu},
    };
    ProgramBuilder b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* parameter = b.create<Parameter>(
            nullptr, 5u, b.Types().GetF32(), core::AddressSpace::kUndefined,
            core::Access::kUndefined, core::ParameterUsage::kValue, c.binding_point, c.location);
        EXPECT_EQ(parameter->BindingPoint(), c.binding_point);
        EXPECT_EQ(parameter->Location(), c.location);
        EXPECT_EQ(parameter->Index(), 5u);
        EXPECT_EQ(parameter->Usage(), core::ParameterUsage::kValue);
        EXPECT_EQ(parameter->Type(), b.Types().GetF32());
    }
}

}  // namespace
}  // namespace kest::sem
