// Tests of the reader's entry point: valid and invalid programs, notes and several threads.

#include "kest/lang/wgsl/reader/reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/formatter.h"
#include "kest/utils/test/source_tree.h"

namespace kest::wgsl::reader {
namespace {

TEST(ReaderTest, EmptyFileGivesAValidEmptyProgram) {
    Source::File file("empty.wgsl", "");
    Program program = Parse(&file);
    EXPECT_TRUE(program.IsValid());
    EXPECT_EQ(program.Diagnostics().Count(), 0u);
    ASSERT_NE(program.AST(), nullptr);
    EXPECT_TRUE(program.AST()->global_declarations.IsEmpty());
}

TEST(ReaderTest, ComputeShader) {
    Source::File file("shader.wgsl", R"(
enable f16;

struct Particle {
  position : vec4<f32>,
  velocity : vec4<f32>,
}

@group(0) @binding(0) var<storage, read_write> particles : array<Particle>;

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id : vec3<u32>) {
  let index = id.x;
  if (index >= arrayLength(&particles)) {
    return;
  }
  var p = particles[index];
  for (var i = 0; i < 4; i++) {
    p.position += p.velocity * f32(0.5h);
  }
  particles[index] = p;
}
)");
    Program program = Parse(&file);
    EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const ast::Module* module = program.AST();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->enables.Length(), 1u);
    EXPECT_EQ(module->type_decls.Length(), 1u);
    EXPECT_EQ(module->global_variables.Length(), 1u);
    ASSERT_EQ(module->functions.Length(), 1u);
    EXPECT_EQ(module->functions[0]->PipelineStage(), ast::PipelineStage::kCompute);
    EXPECT_EQ(module->global_declarations.Length(), 4u);
    // The program's nodes point into the caller's file.
    EXPECT_EQ(module->functions[0]->source.file, &file);
}

TEST(ReaderTest, SyntaxErrorGivesAnInvalidProgramWithTheParserDiagnostics) {
    Source::File file("bad.wgsl", "fn main() {\n  let x = 1\n}\n");
    Program program = Parse(&file);
    EXPECT_FALSE(program.IsValid());
    ASSERT_EQ(program.Diagnostics().Count(), 1u);
    const diag::Diagnostic& error = *program.Diagnostics().begin();
    EXPECT_EQ(error.severity, diag::Severity::Error);
    EXPECT_EQ(error.system, diag::System::Reader);
    EXPECT_EQ(diag::Formatter().Format(program.Diagnostics()),
              "bad.wgsl:3:1 error: expected ';' for variable declaration\n}\n^\n\n");
}

TEST(ReaderTest, NotesFollowTheirError) {
    Source::File file("hint.wgsl", "fn f() { g(a < b, c > d); }");
    Program program = Parse(&file);
    EXPECT_FALSE(program.IsValid());
    std::vector<diag::Severity> severities;
    for (const diag::Diagnostic& d : program.Diagnostics()) {
        severities.push_back(d.severity);
    }
    EXPECT_EQ(severities,
              (std::vector<diag::Severity>{diag::Severity::Error, diag::Severity::Note}));
    EXPECT_EQ(program.Diagnostics().ErrorCount(), 1u);
}

TEST(ReaderTest, SeparateFilesOnSeparateThreads) {
    std::vector<std::thread> threads;
    std::vector<int> valid(8, -1);
    for (size_t i = 0; i < valid.size(); i++) {
        threads.emplace_back([i, &valid] {
            // Every other file has an error.
            const std::string text = "const c" + std::to_string(i) + " = " +
                                     (i % 2 == 0 ? "1;" : ";") + "\nfn f() { return; }";
            Source::File file("thread.wgsl", text);
            Program program = Parse(&file);
            valid[i] = program.IsValid() ? 1 : 0;
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < valid.size(); i++) {
        EXPECT_EQ(valid[i], i % 2 == 0 ? 1 : 0) << i;
    }
}

// The reader lexes a large file a part at a time as parsing reaches it. Whatever falls where the
// parts meet, a declaration reads the same at the end of a large file as on its own.
TEST(ReaderTest, LargeFilesReadAsTheirDeclarationsDoAlone) {
    // Each declaration holds template lists (nested, and closed by ">>" and ">="), a compound
    // token that the parser splits ("a--b"), and statements of several lengths.
    auto declaration = [](int i) {
        const std::string n = std::to_string(i);
        return "alias A" + n + " = array<vec4<f32>, " + std::to_string(i % 7 + 1) + ">;\n" +
               "alias B" + n + " = array<vec2<f32>>;\n" + "fn f" + n +
               "(a : i32, b : i32) -> bool {\n" + "  var v : array<vec2<i32>, 2>;\n" +
               "  var p = &v;\n" + "  let q = (*p)[1];\n" + "  let c = a--b;\n" +
               "  let d = vec2<i32>(a, b)[0] >= b;\n" +
               "  let e = array<vec2<i32>,1>(vec2<i32>(a))[0].x >> 1u;\n" +
               "  for (var k = 0; k < a; k++) { v[k & 1].x += k; }\n" + "  return d && c > e;\n" +
               "}\n";
    };
    std::string text;
    int count = 0;
    while (text.size() < 600 * 1024) {
        text += declaration(count++);
    }
    const size_t lines_before_last =
        static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    // One more declaration with an error, and one statement list far longer than a part.
    std::string body = "fn long() {\n";
    for (int i = 0; i < 20000; i++) {
        body += "  _ = vec3<f32>(1.0) >= vec3<f32>(2.0);\n";
    }
    body += "}\n";
    const std::string bad = "fn bad() {\n  let x = ;\n}\n";

    Source::File large("large.wgsl", text + body + bad);
    Program program = Parse(&large);
    Source::File alone("alone.wgsl", bad);
    Program reference = Parse(&alone);

    ASSERT_EQ(reference.Diagnostics().Count(), 1u);
    ASSERT_EQ(program.Diagnostics().Count(), 1u) << program.Diagnostics().Str();
    const diag::Diagnostic& error = *program.Diagnostics().begin();
    const diag::Diagnostic& expected = *reference.Diagnostics().begin();
    EXPECT_EQ(error.message, expected.message);
    EXPECT_EQ(error.source.range.begin.line,
              expected.source.range.begin.line + lines_before_last + 20002);
    EXPECT_EQ(error.source.range.begin.column, expected.source.range.begin.column);

    // Every declaration arrived, the long body whole; the function with the error is dropped.
    ASSERT_NE(program.AST(), nullptr);
    EXPECT_EQ(program.AST()->functions.Length(), static_cast<size_t>(count) + 1);
    EXPECT_EQ(program.AST()->type_decls.Length(), 2 * static_cast<size_t>(count));
    const ast::Function* long_function = program.AST()->functions[count];
    EXPECT_EQ(long_function->body->statements.Length(), 20000u);
    EXPECT_EQ(long_function->body->source.range.end.line, lines_before_last + 20002);
}

// Declarations of every length from a few tokens to several parts' worth: whether one ends just
// before the window runs low, straddles a refill or outgrows the window, each arrives whole, with
// its statements on the lines they were written on.
TEST(ReaderTest, DeclarationsOfEveryLengthArriveWhole) {
    std::string text;
    std::vector<size_t> statement_counts;
    std::vector<size_t> closing_lines;
    size_t line = 1;
    for (size_t i = 0; text.size() < 900 * 1024; i++) {
        const size_t statements = (i * 389) % 1700;
        text += "fn f" + std::to_string(i) + "(a : i32) {\n";
        line++;
        for (size_t s = 0; s < statements; s++) {
            text +=
                s % 2 == 0 ? "  _ = a + " + std::to_string(s) + ";\n" : "  _ = vec2<i32>(a)[0];\n";
            line++;
        }
        text += "}\n";
        statement_counts.push_back(statements);
        closing_lines.push_back(line);
        line++;
    }

    Source::File file("lengths.wgsl", text);
    Program program = Parse(&file);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    ASSERT_EQ(program.AST()->functions.Length(), statement_counts.size());
    for (size_t i = 0; i < statement_counts.size(); i++) {
        SCOPED_TRACE(i);
        const ast::Function* function = program.AST()->functions[i];
        EXPECT_EQ(function->name->symbol.Name(), "f" + std::to_string(i));
        EXPECT_EQ(function->body->statements.Length(), statement_counts[i]);
        EXPECT_EQ(function->body->source.range.end.line, closing_lines[i]);
        if (!function->body->statements.IsEmpty()) {
            EXPECT_EQ(function->body->statements.Back()->source.range.begin.line,
                      closing_lines[i] - 1);
        }
    }
}

// The shaders that the reader's benchmarks measure are ordinary, valid WGSL: each reads into a
// valid program with at least one entry point.
TEST(ReaderTest, BenchmarkShadersReadWithoutDiagnostics) {
    const char* root = kest::test::SourceTree();
    size_t shaders = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(root) / "bench" / "shaders")) {
        if (entry.path().extension() != ".wgsl") {
            continue;
        }
        SCOPED_TRACE(entry.path().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Source::File file(entry.path().string(), text.str());
        Program program = Parse(&file);
        EXPECT_TRUE(program.IsValid());
        EXPECT_EQ(program.Diagnostics().Count(), 0u) << program.Diagnostics().Str();
        ASSERT_NE(program.AST(), nullptr);
        size_t entry_points = 0;
        for (const ast::Function* function : program.AST()->functions) {
            entry_points += function->IsEntryPoint() ? 1 : 0;
        }
        EXPECT_GT(entry_points, 0u);
        shaders++;
    }
    EXPECT_GE(shaders, 10u);
}

}  // namespace
}  // namespace kest::wgsl::reader
