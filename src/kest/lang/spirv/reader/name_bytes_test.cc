// Tests of the names the reader takes from a module's debug names: cut short and still unique,
// entry-point names kept whole, and the budget of the bytes the names take at their uses.

#include "kest/lang/spirv/reader/name_bytes.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/ast_parser/namer.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/program.h"

namespace kest::spirv::reader {
namespace {

using ast_parser::kMaxDebugNameLength;

/// The words of `assembly`, which must assemble.
std::vector<uint32_t> WordsOf(const std::string& assembly) {
    std::vector<uint32_t> words = test::Assemble(assembly);
    EXPECT_FALSE(words.empty());
    return words;
}

/// The bytes the names of the program read from `words` take, which must read.
uint64_t NameBytesOf(const std::vector<uint32_t>& words) {
    const Program program = Read(words);
    EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    return NameBytes(program, UINT64_MAX / 2);
}

// A debug name longer than the reader takes is cut to its first bytes, wherever it is written.
TEST(SpirvReaderNameBytesTest, LongDebugNamesAreCut) {
    const std::string name(200000, 'n');
    const std::vector<uint32_t> words = WordsOf(test::LongNameAssembly(name, 3));
    EXPECT_TRUE(test::IsValid(words));
    const std::string wgsl = test::ToWgsl(Read(words));
    const std::string cut(kMaxDebugNameLength, 'n');
    EXPECT_NE(wgsl.find("var<private> " + cut + " : f32;"), std::string::npos) << wgsl.size();
    EXPECT_NE(wgsl.find("  " + cut + " = 1.0f;"), std::string::npos);
    EXPECT_EQ(wgsl.find(cut + "n"), std::string::npos);
}

/// A compute module whose Private float variables have the debug names `names`, each stored once.
std::string NamedVariables(const std::vector<std::string>& names) {
    std::string text = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
)";
    for (size_t i = 0; i < names.size(); i++) {
        text += "OpName %v" + std::to_string(i) + " \"" + names[i] + "\"\n";
    }
    text += R"(%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%float_1 = OpConstant %float 1
%ptr = OpTypePointer Private %float
)";
    for (size_t i = 0; i < names.size(); i++) {
        text += "%v" + std::to_string(i) + " = OpVariable %ptr Private\n";
    }
    text += "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n";
    for (size_t i = 0; i < names.size(); i++) {
        text += "OpStore %v" + std::to_string(i) + " %float_1\n";
    }
    return text + "OpReturn\nOpFunctionEnd\n";
}

// Names cut to the same first bytes stay apart, from one another, from a name that is those
// bytes already, from one that is a form the namer would derive from them, and from the names
// the reader derives from them for the values of the function.
TEST(SpirvReaderNameBytesTest, CutNamesStayUnique) {
    const std::string prefix(kMaxDebugNameLength, 'p');
    const std::vector<std::string> names = {
        prefix + "a",  prefix + "b",  prefix, prefix.substr(0, kMaxDebugNameLength - 2) + "_1",
        prefix + "_1", "x_" + prefix,
    };
    const std::vector<uint32_t> words = WordsOf(NamedVariables(names));
    EXPECT_TRUE(test::IsValid(words));
    const Program program = Read(words);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    std::set<std::string> declared;
    for (const ast::Variable* global : program.AST()->global_variables) {
        const std::string name = global->name->symbol.Name();
        EXPECT_LE(name.size(), kMaxDebugNameLength + 3) << name.substr(0, 8);
        EXPECT_TRUE(declared.insert(name).second) << name.substr(kMaxDebugNameLength - 4);
    }
    EXPECT_EQ(declared.size(), names.size());
    EXPECT_EQ(declared.count(prefix), 1u);
    EXPECT_EQ(declared.count(prefix + "_1"), 1u);
    EXPECT_EQ(declared.count(prefix + "_2"), 1u);
}

// Members of one structure whose names are cut to the same bytes stay apart too.
TEST(SpirvReaderNameBytesTest, CutMemberNamesStayUnique) {
    const std::string prefix(kMaxDebugNameLength, 'm');
    const std::string wgsl = test::ReadAsm(R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpMemberName %S 0 ")" + prefix + R"(a"
OpMemberName %S 1 ")" + prefix + R"(b"
OpMemberName %S 2 ")" + prefix + R"("
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%S = OpTypeStruct %float %float %float
%ptr = OpTypePointer Private %S
%var = OpVariable %ptr Private
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)");
    EXPECT_NE(wgsl.find("  " + prefix + " : f32,\n  " + prefix + "_1 : f32,\n  " + prefix +
                        "_2 : f32,\n"),
              std::string::npos)
        << wgsl.substr(0, 200);
}

// An entry point is named as the module names it, however long: the pipeline asks for it by that
// name. The function behind it is named after it, and so is its debug name, which it ignores.
TEST(SpirvReaderNameBytesTest, EntryPointNamesAreKeptWhole) {
    const std::string name(3 * kMaxDebugNameLength, 'e');
    const std::string wgsl = test::ReadAsm(R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main ")" + name + R"("
OpExecutionMode %main LocalSize 1 1 1
OpName %main ")" + std::string(2 * kMaxDebugNameLength, 'd') +
                                           R"("
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)");
    EXPECT_NE(wgsl.find("fn " + name + "_1() {"), std::string::npos) << wgsl.substr(0, 100);
    EXPECT_NE(wgsl.find("@compute @workgroup_size(1i, 1i, 1i)\nfn " + name + "() {\n  " + name +
                        "_1();\n}"),
              std::string::npos);
    EXPECT_EQ(wgsl.find("ddd"), std::string::npos);
}

// Members that share one debug name are numbered in their order, and a member named as such a
// number keeps it.
TEST(SpirvReaderNameBytesTest, EqualMemberNamesAreNumbered) {
    const std::string wgsl = test::ReadAsm(test::EqualMemberNamesAssembly(1000));
    std::string members = "  x : f32,\n";
    for (int i = 1; i < 1000; i++) {
        members += "  x_" + std::to_string(i) + " : f32,\n";
    }
    EXPECT_NE(wgsl.find("struct S {\n" + members + "}"), std::string::npos) << wgsl.substr(0, 200);
}

struct BudgetCase {
    const char* name;
    /// The words of OpSourceExtension that make the module larger.
    int padding;
};

class SpirvReaderNameBytesBudgetTest : public testing::TestWithParam<BudgetCase> {};

// Each store of a variable writes its name: the most stores whose names fit the budget are read,
// and one more is refused. In a small module the budget is its floor, in a large one 64 bytes per
// word.
TEST_P(SpirvReaderNameBytesBudgetTest, EachUseCountsTheNamesBytes) {
    const BudgetCase& test = GetParam();
    const std::string name(kMaxDebugNameLength, 'n');
    // The module without a store, and what each store adds: its three words and the name.
    const std::vector<uint32_t> none = WordsOf(test::LongNameAssembly(name, 0, test.padding));
    const uint64_t base = NameBytesOf(none);
    const std::vector<uint32_t> one = WordsOf(test::LongNameAssembly(name, 1, test.padding));
    ASSERT_EQ(NameBytesOf(one), base + kMaxDebugNameLength);
    ASSERT_EQ(one.size(), none.size() + 3);
    // The most stores within max(floor, 64 per word).
    uint64_t within = (kMaxNameBytes - base) / kMaxDebugNameLength;
    if (kNameBytesPerWord * (none.size() + 3 * within) > kMaxNameBytes) {
        within = (kNameBytesPerWord * none.size() - base) /
                 (kMaxDebugNameLength - 3 * kNameBytesPerWord);
    }
    for (const uint64_t stores : {within, within + 1}) {
        SCOPED_TRACE(stores);
        const std::vector<uint32_t> words =
            WordsOf(test::LongNameAssembly(name, static_cast<int>(stores), test.padding));
        const uint64_t limit = std::max(kMaxNameBytes, kNameBytesPerWord * words.size());
        const uint64_t bytes = base + stores * kMaxDebugNameLength;
        EXPECT_EQ(bytes <= limit, stores == within);
        const Program program = Read(words);
        if (stores == within) {
            ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
            EXPECT_EQ(NameBytes(program, UINT64_MAX / 2), bytes);
        } else {
            EXPECT_EQ(program.Diagnostics().Str(),
                      "error: " + test::NamesSpellTooManyText(words.size()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modules,
                         SpirvReaderNameBytesBudgetTest,
                         testing::Values(BudgetCase{"AtTheFloor", 0},
                                         BudgetCase{"InALargeModule", 65535}),
                         [](const testing::TestParamInfo<BudgetCase>& info) {
                             return std::string(info.param.name);
                         });

// The issue's module: an OpName of 200 KB, stored 10,000 times, 320 KB of SPIR-V that the writers
// made gigabytes of. Its names, cut, would still take 10 MB.
TEST(SpirvReaderNameBytesTest, ALongNameStoredOftenIsRefused) {
    const std::vector<uint32_t> words =
        WordsOf(test::LongNameAssembly(std::string(200000, 'n'), 10000));
    EXPECT_EQ(test::ToWgsl(Read(words)), "error: " + test::NamesSpellTooManyText(words.size()));
}

TEST(SpirvReaderNameBytesTest, TheReadersText) {
    EXPECT_EQ(test::NamesSpellTooManyText(100),
              "names spell out more than 1048576 bytes at their uses, counted over the whole "
              "module, whose budget is 64 per SPIR-V word and never below 1048576");
}

}  // namespace
}  // namespace kest::spirv::reader
