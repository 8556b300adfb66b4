// Tests of ir::transform::InstructionCensus.

#include "kest/lang/core/ir/transform/instruction_census.h"

#include <vector>

#include "kest/lang/core/ir/transform/transform_test_helper.h"

namespace kest::core::ir::transform {
namespace {

class InstructionCensusTest : public TransformTest {
  protected:
    /// The instructions of class T that `census` visits, in order.
    template <typename T>
    static std::vector<Instruction*> Visited(InstructionCensus& census) {
        std::vector<Instruction*> visited;
        census.ForEach<T>([&](T* inst) { visited.push_back(inst); });
        return visited;
    }

    /// Appends `count` additions of the u32 `x` to itself, and a conversion to f32 after every
    /// fourth, to `block`; returns them in creation order.
    std::vector<Instruction*> Append(Block* block, Value* x, size_t count) {
        std::vector<Instruction*> made;
        b.Append(block, [&] {
            for (size_t i = 0; i < count; i++) {
                made.push_back(b.Add(ty_u32(), x, x));
                if (i % 4 == 3) {
                    made.push_back(b.Convert(ty_f32(), x));
                }
            }
        });
        return made;
    }

    /// The members of `all` of class T.
    template <typename T>
    static std::vector<Instruction*> OfClass(const std::vector<Instruction*>& all) {
        std::vector<Instruction*> of_class;
        for (Instruction* inst : all) {
            if (inst->Is<T>()) {
                of_class.push_back(inst);
            }
        }
        return of_class;
    }
};

// Instructions made after a walk are found by the next use, after those walked before, however
// many record chunks of the arena lie between; destroyed ones are no longer visited.
TEST_F(InstructionCensusTest, FindsWhatIsMadeAfterItsWalkAndSkipsTheDestroyed) {
    Function* f = b.Function("f", ty_void());
    FunctionParam* x = b.FunctionParam("x", ty_u32());
    f->SetParams({x});
    InstructionCensus census(mod);
    EXPECT_TRUE(Visited<Binary>(census).empty());

    std::vector<Instruction*> all = Append(f->Block(), x, 3);
    EXPECT_EQ(Visited<Binary>(census), OfClass<Binary>(all));

    // Enough for several chunks of the arena's records, in a few steps of different sizes.
    for (size_t count : {1u, 300u, 255u, 700u}) {
        std::vector<Instruction*> more = Append(f->Block(), x, count);
        all.insert(all.end(), more.begin(), more.end());
        EXPECT_EQ(Visited<Binary>(census), OfClass<Binary>(all)) << count;
        EXPECT_EQ(Visited<Convert>(census), OfClass<Convert>(all)) << count;
    }

    all[0]->Destroy();
    all.erase(all.begin());
    EXPECT_EQ(Visited<Binary>(census), OfClass<Binary>(all));
    b.Append(f->Block(), [&] { b.Return(f); });
}

// Gathering several classes at once keeps the order in which the instructions were made, and
// leaves out the classes not asked for and the destroyed instructions.
TEST_F(InstructionCensusTest, GathersSeveralClassesInCreationOrder) {
    Function* f = b.Function("f", ty_void());
    FunctionParam* x = b.FunctionParam("x", ty_u32());
    f->SetParams({x});
    InstructionCensus census(mod);
    std::vector<Instruction*> all = Append(f->Block(), x, 40);
    Vector<Instruction*, 64> gathered =
        census.Gather({InstructionCensus::Kind::kConvert, InstructionCensus::Kind::kBinary});
    EXPECT_EQ(std::vector<Instruction*>(gathered.begin(), gathered.end()), all);

    all[3]->Destroy();  // the first conversion
    std::vector<Instruction*> more = Append(f->Block(), x, 8);
    all.erase(all.begin() + 3);
    all.insert(all.end(), more.begin(), more.end());
    gathered = census.Gather({InstructionCensus::Kind::kBinary, InstructionCensus::Kind::kConvert});
    EXPECT_EQ(std::vector<Instruction*>(gathered.begin(), gathered.end()), all);

    gathered = census.Gather({InstructionCensus::Kind::kConvert});
    EXPECT_EQ(std::vector<Instruction*>(gathered.begin(), gathered.end()), OfClass<Convert>(all));
    EXPECT_TRUE(census.Gather({InstructionCensus::Kind::kAccess}).IsEmpty());
    b.Append(f->Block(), [&] { b.Return(f); });
}

}  // namespace
}  // namespace kest::core::ir::transform
