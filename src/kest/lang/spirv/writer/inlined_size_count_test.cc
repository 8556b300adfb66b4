// The expressions and statements of each function that the inlining budget counts, as the
// resolver counts them while it records them, against a walk of every syntax-tree node of the
// program: the same count on every shader the project has, and the count of a few small bodies.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/dense_module.h"
#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/project_shaders_for_testing.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/sem/expression.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/statement.h"
#include "kest/utils/containers/hashmap.h"

namespace kest::spirv::writer {
namespace {

/// The nodes of `program` whose semantic node is an expression in a statement of `function`, or
/// a statement of it: the plain count, by a walk of every node.
uint64_t WalkedExpressionsAndStatements(const Program& program, const sem::Function* function) {
    uint64_t count = 0;
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        const CastableBase* entry = program.Sem().Get(node);
        const sem::Statement* statement = nullptr;
        if (auto* expression = As<sem::Expression>(entry)) {
            statement = expression->Stmt();
        } else {
            statement = As<sem::Statement>(entry);
        }
        if (statement != nullptr && statement->Function() == function) {
            count++;
        }
    }
    return count;
}

TEST(InlinedSizeCountTest, TheResolversCountIsTheWalksOnEveryShader) {
    std::vector<test::Shader> shaders = test::ProjectShaders(test::SourceRoot());
    ASSERT_GT(shaders.size(), 100u);
    shaders.push_back({"dense", kest::bench::GenerateDenseModule(4500)});
    size_t functions = 0;
    for (const test::Shader& shader : shaders) {
        // The program as the writers are given it, and as the reader gives it.
        std::unique_ptr<Source::File> file;
        std::optional<Program> substituted = test::PipelineProgram(shader, file);
        test::ParsedProgram parsed = test::Parse(shader.text, shader.where);
        for (const Program* program : {substituted ? &*substituted : nullptr, &parsed.program}) {
            if (program == nullptr || !program->IsValid() || program->AST() == nullptr) {
                continue;
            }
            for (const ast::Function* declaration : program->AST()->functions) {
                const sem::Function* function = program->Sem().Get(declaration);
                ASSERT_NE(function, nullptr) << shader.where;
                EXPECT_EQ(function->ExpressionsAndStatements(),
                          WalkedExpressionsAndStatements(*program, function))
                    << shader.where << ": " << declaration->name->symbol.Name();
                functions++;
            }
        }
    }
    EXPECT_GT(functions, 1000u);
}

struct CountCase {
    const char* body;
    uint32_t count;
};

// Counted by hand: the body's block, each statement, and each expression, a type named in a
// statement among them. The function's own attributes, parameters and return type are not.
TEST(InlinedSizeCountTest, SmallBodies) {
    const CountCase cases[] = {
        {"{}", 1},
        {"{ return; }", 2},
        // The block, `let`, `a + 2`, `a`, `2`.
        {"{ let b = a + 2; }", 5},
        // The block, `var`, `i32` (a type named in the statement), `a`, the assignment, `b`,
        // `1`.
        {"{ var b : i32 = a; b = 1; }", 7},
        // The block, `if`, `a > 0`, `a`, `0`, the inner block, the call statement, the call,
        // `g` (the called function), `a`.
        {"{ if (a > 0) { g(a); } }", 10},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string wgsl =
            "fn g(x : i32) {}\n@compute @workgroup_size(1)\nfn f() {\n"
            "  let a = 3;\n  h(a);\n}\nfn h(a : i32) " +
            std::string(c.body) + "\n";
        test::ParsedProgram parsed = test::Parse(wgsl);
        ASSERT_TRUE(parsed.program.IsValid()) << parsed.program.Diagnostics().Str();
        const sem::Function* h = parsed.program.Sem().Get(parsed.program.AST()->functions[2]);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->ExpressionsAndStatements(), c.count);
    }
}

}  // namespace
}  // namespace kest::spirv::writer
