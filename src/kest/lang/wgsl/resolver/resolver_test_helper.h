// Helpers of the resolver tests: WGSL text in, a resolved program and its diagnostics out.
#ifndef SRC_KEST_LANG_WGSL_RESOLVER_RESOLVER_TEST_HELPER_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_RESOLVER_TEST_HELPER_H_

#include <charconv>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "gtest/gtest.h"
#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/type.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/struct.h"
#include "kest/lang/wgsl/ast/variable.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/global_variable.h"
#include "kest/lang/wgsl/sem/struct.h"
#include "kest/lang/wgsl/sem/variable.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::wgsl::resolver {

/// `text` parsed and resolved; the program keeps the file its nodes point into.
inline Program ResolveWgsl(std::string_view text) {
    auto file = std::make_shared<Source::File>("test.wgsl", text);
    reader::Parser parser(file.get());
    parser.Parse();
    parser.builder().AdoptFile(file);
    return Resolve(parser.builder());
}

/// The name of a severity as the diagnostics below write it.
inline const char* SeverityName(diag::Severity severity) {
    switch (severity) {
        case diag::Severity::Note:
            return "note";
        case diag::Severity::Warning:
            return "warning";
        case diag::Severity::Error:
            return "error";
        case diag::Severity::InternalCompilerError:
            return "internal compiler error";
        case diag::Severity::Fatal:
            return "fatal";
    }
    return "<unknown>";
}

/// Each diagnostic of `program` as "<line>:<column> <severity>: <message>", one to a line.
inline std::string DiagnosticsOf(const Program& program) {
    std::string out;
    for (const diag::Diagnostic& d : program.Diagnostics()) {
        if (!out.empty()) {
            out += "\n";
        }
        out += std::to_string(d.source.range.begin.line) + ":" +
               std::to_string(d.source.range.begin.column) + " " + SeverityName(d.severity) + ": " +
               d.message;
    }
    return out;
}

/// The first syntax node of class T whose name is `name`, in creation order; null when none.
template <typename T>
const T* FindNamed(const Program& program, std::string_view name) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* named = node->As<T>()) {
            if (named->name->symbol.NameView() == name) {
                return named;
            }
        }
    }
    return nullptr;
}

/// The semantic variable of the first variable or parameter named `name`; null when none.
inline const sem::Variable* FindVariable(const Program& program, std::string_view name) {
    return program.Sem().Get<sem::Variable>(FindNamed<ast::Variable>(program, name));
}

/// The semantic module-scope variable named `name`; null when none.
inline const sem::GlobalVariable* FindGlobal(const Program& program, std::string_view name) {
    return As<sem::GlobalVariable>(FindVariable(program, name));
}

/// The semantic function named `name`; null when none.
inline const sem::Function* FindFunction(const Program& program, std::string_view name) {
    return program.Sem().Get<sem::Function>(FindNamed<ast::Function>(program, name));
}

/// The structure type declared as `name`; null when none.
inline const sem::Struct* FindStruct(const Program& program, std::string_view name) {
    return program.Sem().Get<sem::Struct>(FindNamed<ast::Struct>(program, name));
}

/// A constant as text: a scalar as its number (or true/false), a composite as its elements in
/// parentheses; "none" for null.
inline std::string ConstantText(const core::constant::Value* value) {
    if (value == nullptr) {
        return "none";
    }
    if (value->NumElements() > 0 && value->Index(0) != nullptr) {
        std::string out = "(";
        for (uint64_t i = 0; i < value->NumElements(); i++) {
            out += (i > 0 ? ", " : "") + ConstantText(value->Index(i));
        }
        return out + ")";
    }
    const std::string type = value->Type()->FriendlyName();
    if (type == "bool") {
        return value->ValueAs<bool>() ? "true" : "false";
    }
    if (type == "i32" || type == "u32" || type == "abstract-int") {
        return std::to_string(value->ValueAs<int64_t>());
    }
    // The shortest text that reads back as the value.
    char text[32];
    auto end = std::to_chars(text, text + sizeof(text), value->ValueAs<double>()).ptr;
    return std::string(text, end);
}

/// A variable x declared in `wgsl`, with what it must resolve to: its type (a reference shown
/// as its store type), its initializer's stage and the initializer's folded value.
struct ValueCase {
    const char* wgsl;
    const char* type;
    core::EvaluationStage stage;
    const char* value;
};

inline std::ostream& operator<<(std::ostream& out, const ValueCase& c) {
    return out << c.wgsl;
}

/// Resolves each ValueCase and checks x; instantiated by the test file of each area.
class ResolverValueTest : public testing::TestWithParam<ValueCase> {};

/// A program and the diagnostics it must give, each as DiagnosticsOf writes them.
struct ErrorCase {
    const char* wgsl;
    const char* diagnostics;
};

inline std::ostream& operator<<(std::ostream& out, const ErrorCase& c) {
    return out << c.wgsl;
}

/// Resolves each ErrorCase and compares its diagnostics; the program must be invalid and raise
/// no internal compiler error. Instantiated by the test file of each area.
class ResolverErrorTest : public testing::TestWithParam<ErrorCase> {};

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_RESOLVER_TEST_HELPER_H_
