// Tests of RenameConflicts: modules built with names that would clash in WGSL, and the IR text
// after the pass.

#include "kest/lang/wgsl/writer/ir_to_program/rename_conflicts.h"

#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/ir_test_helper.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/wgsl/ir/builtin_call.h"

namespace kest::wgsl::writer {
namespace {

namespace ir = core::ir;
using core::ir::IRModuleForTesting;

// Runs RenameConflicts over small hand-built modules and compares the whole disassembled module
// with an expected text. Each table entry pairs a builder with that text, and one parameterized
// body validates the module, runs the pass and prints the result. Expected texts are raw strings
// opened by a line break, so one leading newline is dropped; an empty text passes unchanged. A
// suffixed name without a note was changed by the pass, while a trailing note such as "# %x_1:
// 'x'" means the disassembler told equal names apart and the value is still called x.
std::string Text(const char* raw) {
    return raw[0] == '\n' ? std::string(raw + 1) : std::string(raw);
}

struct Case {
    // Becomes the suffix of the generated test's name, so it has to be unique in the table and
    // made of letters, digits and underscores.
    const char* name;
    std::function<void(IRModuleForTesting&)> build;
    // The complete text of the module after the pass, not an excerpt: names that must stay
    // unchanged are checked along with the renamed ones.
    const char* renamed;
};

class RenameConflictsTest : public testing::TestWithParam<Case> {};

TEST_P(RenameConflictsTest, Text) {
    IRModuleForTesting m;
    GetParam().build(m);
    // Checked before the pass runs, so that a mistake in a builder shows up here and is not blamed
    // on the renaming.
    m.ExpectValid();
    ASSERT_EQ(RenameConflicts(m.mod), Success);
    const std::string actual = ir::Disassemble(m.mod);
    EXPECT_EQ(actual, Text(GetParam().renamed));
}

const Case kCases[] = {
    {"EmptyModuleIsLeftAlone", [](IRModuleForTesting&) {}, ""},
    {"ValueHidingALaterBuiltinCall",
     [](IRModuleForTesting& m) {
         ir::Function* f = m.b.Function("f", m.ty_i32());
         ir::FunctionParam* p = m.b.FunctionParam("p", m.ty_i32());
         f->SetParams({p});
         m.b.Append(f->Block(), [&] {
             // The let has the name of the builtin that the next instruction calls. Printed
             // unchanged, the call would read max(max, 1i), with both names meaning the let. The
             // call's own result has no name, so it prints as its number, %4.
             ir::Let* max = m.b.Let("max", p);
             ir::CoreBuiltinCall* call =
                 m.b.Call(m.ty_i32(), core::BuiltinFn::kMax, max, core::i32(1));
             m.b.Return(f, call);
         });
     },
     R"(
%f = func(%p:i32):i32 -> %b1 {
  %b1 = block {
    %max_1:i32 = let %p
    %4:i32 = max %max_1, 1i
    ret %4
  }
}
)"},
    {"ModuleFunctionHidingABuiltin",
     [](IRModuleForTesting& m) {
         // Nothing inside this function clashes; the clash comes from the second function, which
         // calls the builtin min while this declaration is in scope.
         ir::Function* min = m.b.Function("min", m.ty_i32());
         m.b.Append(min->Block(), [&] { m.b.Return(min, core::i32(0)); });
         ir::Function* f = m.b.Function("f", m.ty_i32());
         m.b.Append(f->Block(), [&] {
             // The call refers to the function itself and not to its name, so it follows the
             // renaming and prints as %min_1, while the builtin call below keeps min.
             ir::UserCall* a = m.b.Call(m.ty_i32(), min);
             ir::CoreBuiltinCall* b = m.b.Call(m.ty_i32(), core::BuiltinFn::kMin, a, a);
             m.b.Return(f, b);
         });
     },
     R"(
%min_1 = func():i32 -> %b1 {
  %b1 = block {
    ret 0i
  }
}
%f = func():i32 -> %b2 {
  %b2 = block {
    %3:i32 = call %min_1
    %4:i32 = min %3, %3
    ret %4
  }
}
)"},
    {"WgslDialectCallsCountToo",
     [](IRModuleForTesting& m) {
         ir::Function* f = m.b.Function("f", m.ty_f32());
         ir::FunctionParam* p = m.b.FunctionParam("abs", m.ty_f32());
         f->SetParams({p});
         m.b.Append(f->Block(), [&] {
             // The parameter is both the argument and the value hiding the function. The call
             // belongs to the WGSL dialect, printed as wgsl.abs, so looking at core calls alone
             // would miss this clash.
             m.b.Return(f, m.b.Call<wgsl::ir::BuiltinCall>(m.ty_f32(), wgsl::BuiltinFn::kAbs, p));
         });
     },
     R"(
%f = func(%abs_1:f32):f32 -> %b1 {
  %b1 = block {
    %3:f32 = wgsl.abs %abs_1
    ret %3
  }
}
)"},
    {"TwoRootVariablesOfOneName",
     [](IRModuleForTesting& m) {
         m.b.Append(m.mod.root_block, [&] {
             // The first declaration keeps the name and the second takes the suffix. The differing
             // store types, i32 and u32, show in the expected text which of the two was renamed.
             m.b.Var("x", m.ty_ptr(core::AddressSpace::kPrivate, m.ty_i32()));
             m.b.Var("x", m.ty_ptr(core::AddressSpace::kPrivate, m.ty_u32()));
         });
     },
     R"(
%b1 = block {  # root
  %x:ptr<private, i32, read_write> = var
  %x_1:ptr<private, u32, read_write> = var
}

)"},
    {"ParameterNamedLikeItsStructure",
     [](IRModuleForTesting& m) {
         const core::type::Struct* s = m.mod.Types().GetStruct(
             m.mod.symbol_table.Register("S"), {{m.mod.symbol_table.Register("a"), m.ty_i32()}});
         ir::Function* f = m.b.Function("f", s);
         // The construct in the body names S while this parameter is in scope. The value gives
         // way: it becomes S_1 and the structure keeps its name.
         ir::FunctionParam* p = m.b.FunctionParam("S", s);
         f->SetParams({p});
         m.b.Append(f->Block(), [&] { m.b.Return(f, m.b.Construct(s, core::i32(1))); });
     },
     R"(
S = struct @align(4) {
  a:i32 @offset(0)
}

%f = func(%S_1:S):S -> %b1 {
  %b1 = block {
    %3:S = construct 1i
    ret %3
  }
}
)"},
    {"ValuesNamedLikeTypesAndAddressSpaces",
     [](IRModuleForTesting& m) {
         m.b.Append(m.mod.root_block, [&] {
             m.b.Var("read_write", m.ty_ptr(core::AddressSpace::kPrivate, m.ty_i32()));
             m.b.Var("storage", m.ty_ptr(core::AddressSpace::kPrivate, m.ty_i32()));
             // This variable's type names the address space storage and the access read_write,
             // after two variables called just that, so both of those are renamed.
             ir::Var* buf = m.b.Var("buf", m.ty_ptr(core::AddressSpace::kStorage, m.ty_u32()));
             buf->SetBindingPoint(0, 0);
         });
         ir::Function* f = m.b.Function("f", m.ty_vec(m.ty_f32(), 2));
         // The construct below names vec2 and f32 in its result type, within the scope of two
         // parameters with these names; one later instruction thus forces two renamings.
         ir::FunctionParam* p = m.b.FunctionParam("f32", m.ty_f32());
         ir::FunctionParam* q = m.b.FunctionParam("vec2", m.ty_f32());
         f->SetParams({p, q});
         m.b.Append(f->Block(), [&] {
             ir::Binary* sum = m.b.Add(m.ty_f32(), p, q);
             ir::Construct* v = m.b.Construct(m.ty_vec(m.ty_f32(), 2), sum, core::f32(1.0f));
             m.b.Return(f, v);
         });
     },
     R"(
%b1 = block {  # root
  %read_write_1:ptr<private, i32, read_write> = var
  %storage_1:ptr<private, i32, read_write> = var
  %buf:ptr<storage, u32, read_write> = var @binding_point(0, 0)
}

%f = func(%f32_1:f32, %vec2_1:f32):vec2<f32> -> %b2 {
  %b2 = block {
    %7:f32 = add %f32_1, %vec2_1
    %8:vec2<f32> = construct %7, 1.0f
    ret %8
  }
}
)"},
    {"SiblingBlocksDoNotClash",
     [](IRModuleForTesting& m) {
         ir::Function* f = m.b.Function("f", m.ty_void());
         ir::FunctionParam* c = m.b.FunctionParam("c", m.ty_bool());
         f->SetParams({c});
         m.b.Append(f->Block(), [&] {
             ir::If* if_ = m.b.If(c);
             m.b.Append(if_->True(), [&] {
                 // The two branches are separate scopes, and the third x is declared once both
                 // have closed, so no declaration hides another. The expected text marks x_1 and
                 // x_2 with notes: all three are still named x.
                 m.b.Let("x", core::i32(1));
                 m.b.ExitIf(if_);
             });
             m.b.Append(if_->False(), [&] {
                 m.b.Let("x", core::i32(2));
                 m.b.ExitIf(if_);
             });
             m.b.Let("x", core::i32(3));
             m.b.Return(f);
         });
     },
     R"(
%f = func(%c:bool):void -> %b1 {
  %b1 = block {
    if %c [t: %b2, f: %b3] {  # if_1
      %b2 = block {  # true
        %x:i32 = let 1i
        exit_if  # if_1
      }
      %b3 = block {  # false
        %x_1:i32 = let 2i  # %x_1: 'x'
        exit_if  # if_1
      }
    }
    %x_2:i32 = let 3i  # %x_2: 'x'
    ret
  }
}
)"},
    {"OuterValueUsedUnderAnInnerOne",
     [](IRModuleForTesting& m) {
         ir::Function* f = m.b.Function("f", m.ty_void());
         ir::FunctionParam* c = m.b.FunctionParam("c", m.ty_bool());
         f->SetParams({c});
         m.b.Append(f->Block(), [&] {
             ir::Let* outer = m.b.Let("x", core::i32(1));
             ir::If* if_ = m.b.If(c);
             m.b.Append(if_->True(), [&] {
                 m.b.Let("x", core::i32(2));
                 // This use makes the hiding matter. With both values named x, it would print as x
                 // and read the inner 2 instead of the outer 1, so the inner one becomes x_1.
                 m.b.Let("y", outer);
                 m.b.ExitIf(if_);
             });
             m.b.Return(f);
         });
     },
     R"(
%f = func(%c:bool):void -> %b1 {
  %b1 = block {
    %x:i32 = let 1i
    if %c [t: %b2] {  # if_1
      %b2 = block {  # true
        %x_1:i32 = let 2i
        %y:i32 = let %x
        exit_if  # if_1
      }
    }
    ret
  }
}
)"},
};
INSTANTIATE_TEST_SUITE_P(RenameConflicts,
                         RenameConflictsTest,
                         testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kest::wgsl::writer
