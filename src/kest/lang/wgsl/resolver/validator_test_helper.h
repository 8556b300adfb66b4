// For the validator's tests: WGSL text read and resolved, and its diagnostics against a table.
#ifndef SRC_KEST_LANG_WGSL_RESOLVER_VALIDATOR_TEST_HELPER_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_VALIDATOR_TEST_HELPER_H_

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <cctype>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/resolver/resolver_test_helper.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::wgsl::resolver {

/// One diagnostic a program must produce. `at` is a piece of the program's text: the diagnostic
/// must begin where that piece first occurs, or where its Nth occurrence does when it ends in
/// "#N". An empty `at` stands for a diagnostic without a source.
struct Expected {
    diag::Severity severity;
    std::string at;
    std::string message;
};

inline Expected Error(std::string at, std::string message) {
    return Expected{diag::Severity::Error, std::move(at), std::move(message)};
}
inline Expected Warning(std::string at, std::string message) {
    return Expected{diag::Severity::Warning, std::move(at), std::move(message)};
}
inline Expected Note(std::string at, std::string message) {
    return Expected{diag::Severity::Note, std::move(at), std::move(message)};
}

/// A rule broken: the program, every diagnostic it must produce in order, and the nearest
/// program that keeps the rule, which must resolve without any diagnostic.
struct InvalidCase {
    std::string name;
    std::string invalid;
    std::vector<Expected> diagnostics;
    std::string valid;
};

inline std::ostream& operator<<(std::ostream& out, const InvalidCase& c) {
    return out << c.name;
}

/// A gtest name made of the case's name.
struct CaseName {
    std::string operator()(const testing::TestParamInfo<InvalidCase>& info) const {
        std::string name;
        for (char c : info.param.name) {
            name += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
        }
        return name;
    }
};

/// WGSL text read into a resolved program, with the file it points into.
class Resolved {
  public:
    explicit Resolved(std::string_view text) : text_(text), program_(ResolveWgsl(text)) {}

    const Program& program() const { return program_; }
    std::string_view text() const { return text_; }

    /// Every diagnostic as "line:column severity: message", in order.
    std::vector<std::string> Diagnostics() const {
        std::vector<std::string> lines;
        for (const diag::Diagnostic& diagnostic : program_.Diagnostics()) {
            lines.push_back(
                Format(diagnostic.severity, diagnostic.source.range.begin, diagnostic.message));
        }
        return lines;
    }

    /// `expected` in the form of Diagnostics(), positions found in the text.
    std::vector<std::string> Expect(const std::vector<Expected>& expected) const {
        std::vector<std::string> lines;
        for (const Expected& e : expected) {
            lines.push_back(Format(e.severity, Find(e.at), e.message));
        }
        return lines;
    }

  private:
    static std::string Format(diag::Severity severity,
                              Source::Location at,
                              const std::string& message) {
        const char* name = "fatal";
        switch (severity) {
            case diag::Severity::Note:
                name = "note";
                break;
            case diag::Severity::Warning:
                name = "warning";
                break;
            case diag::Severity::Error:
                name = "error";
                break;
            case diag::Severity::InternalCompilerError:
                name = "internal compiler error";
                break;
            case diag::Severity::Fatal:
                break;
        }
        return std::to_string(at.line) + ":" + std::to_string(at.column) + " " + name + ": " +
               message;
    }

    Source::Location Find(std::string_view at) const {
        if (at.empty()) {
            return {};
        }
        size_t occurrence = 1;
        if (const size_t hash = at.rfind('#');
            hash != std::string_view::npos && hash + 1 < at.size() &&
            std::isdigit(static_cast<unsigned char>(at[hash + 1])) != 0) {
            occurrence = std::stoul(std::string(at.substr(hash + 1)));
            at = at.substr(0, hash);
        }
        const std::string_view text = this->text();
        size_t offset = std::string_view::npos;
        for (size_t from = 0; occurrence > 0; occurrence--) {
            offset = text.find(at, from);
            if (offset == std::string_view::npos) {
                ADD_FAILURE() << "'" << at << "' does not occur often enough in the program";
                return {};
            }
            from = offset + 1;
        }
        Source::Location location{1, 1};
        for (size_t i = 0; i < offset; i++) {
            if (text[i] == '\n') {
                location.line++;
                location.column = 1;
            } else {
                location.column++;
            }
        }
        return location;
    }

    std::string text_;
    Program program_;
};

/// Checks one case: the invalid program produces exactly its diagnostics and is invalid; the
/// valid one resolves without a diagnostic. Neither raises an internal compiler error.
inline void CheckCase(const InvalidCase& c) {
    ICECaptureForTesting ice;
    {
        SCOPED_TRACE("invalid program");
        Resolved resolved(c.invalid);
        EXPECT_FALSE(resolved.program().IsValid());
        EXPECT_EQ(resolved.Diagnostics(), resolved.Expect(c.diagnostics)) << c.invalid;
    }
    {
        SCOPED_TRACE("valid program");
        Resolved resolved(c.valid);
        EXPECT_TRUE(resolved.program().IsValid()) << c.valid;
        EXPECT_EQ(resolved.Diagnostics(), std::vector<std::string>{}) << c.valid;
    }
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{});
}

/// Checks that `text` resolves without any diagnostic and without an internal compiler error.
inline void CheckValid(std::string_view text) {
    ICECaptureForTesting ice;
    Resolved resolved(text);
    EXPECT_TRUE(resolved.program().IsValid()) << text;
    EXPECT_EQ(resolved.Diagnostics(), std::vector<std::string>{}) << text;
    EXPECT_EQ(ice.Messages(), std::vector<std::string>{});
}

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_VALIDATOR_TEST_HELPER_H_
