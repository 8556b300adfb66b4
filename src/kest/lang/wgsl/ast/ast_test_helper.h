// For syntax-tree tests: a builder fixture that captures internal errors, and small helpers.

#ifndef SRC_KEST_LANG_WGSL_AST_AST_TEST_HELPER_H_
#define SRC_KEST_LANG_WGSL_AST_AST_TEST_HELPER_H_

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/builder.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::ast {

/// A builder, and a capture of every internal compiler error raised meanwhile on this thread.
class AstTest : public testing::Test {
  protected:
    /// An identifier expression of `name` at `source`.
    const IdentifierExpression* Name(std::string_view name, const Source& source = {}) {
        return b.Expr(b.Ident(source, name));
    }
    const IdentifierExpression* Name(Builder& builder, std::string_view name) {
        return builder.Expr(builder.Ident(Source{}, name));
    }

    /// The type named `name` ("f32", "i32", ...).
    Type Named(std::string_view name) { return b.ty(b.Symbols().Register(name)); }

    /// The name of an identifier expression's identifier.
    static std::string NameOf(const Expression* expr) {
        auto* ident = kest::As<IdentifierExpression>(expr);
        return ident != nullptr ? ident->identifier.GetSymbol().Name() : "<not a name>";
    }

    std::vector<std::string> Errors() const { return ice.Messages(); }

    ICECaptureForTesting ice;
    Builder b;
};

/// The test name of a parameterised case: the case's `name`, with '_' for each character a test
/// name cannot hold.
struct CaseName {
    template <typename CASE>
    std::string operator()(const testing::TestParamInfo<CASE>& info) const {
        std::string name;
        for (const char* c = info.param.name; *c != 0; c++) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    }
};

/// The elements of a kest::Vector, for the container matchers.
template <typename VECTOR>
std::vector<typename VECTOR::value_type> Elements(const VECTOR& vector) {
    return std::vector<typename VECTOR::value_type>(vector.begin(), vector.end());
}

/// A source range on line `line` from column `begin` to `end` of `file`.
inline Source At(size_t line, size_t begin, size_t end, const Source::File* file = nullptr) {
    Source source;
    source.range.begin = {line, begin};
    source.range.end = {line, end};
    source.file = file;
    return source;
}

}  // namespace kest::ast

#endif  // SRC_KEST_LANG_WGSL_AST_AST_TEST_HELPER_H_
