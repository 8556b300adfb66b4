// Tests of the instruction kinds the printer switches over.

#include "kest/lang/spirv/writer/printer/instruction_kind.h"

#include <set>
#include <type_traits>

#include "gtest/gtest.h"
#include "kest/lang/core/ir/access.h"
#include "kest/lang/core/ir/binary.h"
#include "kest/lang/core/ir/bitcast.h"
#include "kest/lang/core/ir/break_if.h"
#include "kest/lang/core/ir/construct.h"
#include "kest/lang/core/ir/continue.h"
#include "kest/lang/core/ir/convert.h"
#include "kest/lang/core/ir/core_builtin_call.h"
#include "kest/lang/core/ir/discard.h"
#include "kest/lang/core/ir/exit_if.h"
#include "kest/lang/core/ir/exit_loop.h"
#include "kest/lang/core/ir/exit_switch.h"
#include "kest/lang/core/ir/if.h"
#include "kest/lang/core/ir/let.h"
#include "kest/lang/core/ir/load.h"
#include "kest/lang/core/ir/load_vector_element.h"
#include "kest/lang/core/ir/loop.h"
#include "kest/lang/core/ir/next_iteration.h"
#include "kest/lang/core/ir/return.h"
#include "kest/lang/core/ir/store.h"
#include "kest/lang/core/ir/store_vector_element.h"
#include "kest/lang/core/ir/switch.h"
#include "kest/lang/core/ir/swizzle.h"
#include "kest/lang/core/ir/terminate_invocation.h"
#include "kest/lang/core/ir/unary.h"
#include "kest/lang/core/ir/unreachable.h"
#include "kest/lang/core/ir/user_call.h"
#include "kest/lang/core/ir/var.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/spirv/ir/builtin_call.h"
#include "kest/lang/spirv/ir/literal_operand.h"

namespace kest::spirv::writer {
namespace {

// Checks that the class of an instruction leads to the right kind by both ways of finding it, the
// slot table and the plain function behind it. Each row pairs a class record's offset with the
// kind expected of it, and one loop puts every row through both lookups and the terminator test.
// The loop also gathers the expected kinds, so that the counts after it show whether a kind has no
// row or no slot.
struct Case {
    const char* name;
    // The key both lookups take. No instruction is built: the offset stands in for one.
    int32_t record_offset;
    InstructionKind kind;
    /// Whether the class is a terminator, and the kind that of one.
    bool terminator;
};

// Takes the offset and the terminator flag from the class itself, so a row states by hand only its
// name and kind.
template <typename T>
Case Of(const char* name, InstructionKind kind) {
    // std::is_base_of_v holds for a class and itself, so Terminator's own row would count as a
    // terminator without the test against kOther, while IsTerminator(kOther) is false.
    return Case{name, detail::kRecordOffset<T>, kind,
                std::is_base_of_v<core::ir::Terminator, T> && kind != InstructionKind::kOther};
}

TEST(InstructionKindTest, EachClassHasItsKindAndEveryOtherClassNone) {
    using K = InstructionKind;
    namespace ir = core::ir;
    const Case cases[] = {
        Of<ir::Access>("Access", K::kAccess),
        Of<ir::Binary>("Binary", K::kBinary),
        Of<ir::Bitcast>("Bitcast", K::kBitcast),
        Of<ir::Construct>("Construct", K::kConstruct),
        Of<ir::Convert>("Convert", K::kConvert),
        Of<ir::CoreBuiltinCall>("CoreBuiltinCall", K::kCoreBuiltinCall),
        Of<ir::Discard>("Discard", K::kDiscard),
        Of<ir::If>("If", K::kIf),
        Of<ir::Let>("Let", K::kLet),
        Of<ir::Load>("Load", K::kLoad),
        Of<ir::LoadVectorElement>("LoadVectorElement", K::kLoadVectorElement),
        Of<ir::Loop>("Loop", K::kLoop),
        Of<spirv::ir::BuiltinCall>("spirv BuiltinCall", K::kSpirvBuiltinCall),
        Of<ir::Store>("Store", K::kStore),
        Of<ir::StoreVectorElement>("StoreVectorElement", K::kStoreVectorElement),
        Of<ir::Switch>("Switch", K::kSwitch),
        Of<ir::Swizzle>("Swizzle", K::kSwizzle),
        Of<ir::Unary>("Unary", K::kUnary),
        Of<ir::UserCall>("UserCall", K::kUserCall),
        Of<ir::Var>("Var", K::kVar),
        Of<ir::BreakIf>("BreakIf", K::kBreakIf),
        Of<ir::Continue>("Continue", K::kContinue),
        Of<ir::ExitIf>("ExitIf", K::kExitIf),
        Of<ir::ExitLoop>("ExitLoop", K::kExitLoop),
        Of<ir::ExitSwitch>("ExitSwitch", K::kExitSwitch),
        Of<ir::NextIteration>("NextIteration", K::kNextIteration),
        Of<ir::Return>("Return", K::kReturn),
        Of<ir::TerminateInvocation>("TerminateInvocation", K::kTerminateInvocation),
        Of<ir::Unreachable>("Unreachable", K::kUnreachable),
        // The bases of kinds, and classes that are no instructions.
        Of<ir::Terminator>("Terminator", K::kOther),
        Of<ir::Exit>("Exit", K::kOther),
        Of<ir::ControlInstruction>("ControlInstruction", K::kOther),
        Of<ir::Instruction>("Instruction", K::kOther),
        Of<ir::BuiltinCall>("core BuiltinCall", K::kOther),
        Of<spirv::ir::LiteralOperand>("LiteralOperand", K::kOther),
        Of<core::type::F32>("F32", K::kOther),
        {"no record", detail::kNoRecordOffset, K::kOther, false},
    };
    // A set, so the eight kOther rows count once.
    std::set<K> kinds;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstructionKinds::Get().OfRecord(c.record_offset), c.kind);
        // Asked directly as well, because OfRecord answers from the slot when the offset matches
        // and then never gets here.
        EXPECT_EQ(KindOfRecord(c.record_offset), c.kind);
        // IsTerminator only compares positions in the enum, so a terminator listed before
        // kBreakIf, or another class listed after it, fails here.
        EXPECT_EQ(IsTerminator(c.kind), c.terminator);
        // The expected kind, not the one found: the set measures what the rows cover.
        kinds.insert(c.kind);
    }
    // Every kind is in the cases, and has a slot of its own in the table.
    EXPECT_EQ(kinds.size(), static_cast<size_t>(K::kUnreachable) + 1);
    // kUnreachable is 29, being last in an enum that starts at 0: 30 kinds with kOther, of which
    // 29 have slots. A kind added after it would put both counts out.
    EXPECT_EQ(InstructionKinds::Get().KindsInSlots(), static_cast<size_t>(K::kUnreachable));
}

}  // namespace
}  // namespace kest::spirv::writer
