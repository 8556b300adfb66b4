// For tests of the graph and the analysis: diagnostics as text, positions of words, small stacks.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_ANALYSIS_TEST_HELPER_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_ANALYSIS_TEST_HELPER_H_

#include <cctype>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/memory/sanitizers.h"
#include "kest/utils/test/small_stack.h"

namespace kest::wgsl::resolver {

#if KEST_ADDRESS_SANITIZER || KEST_THREAD_SANITIZER
// The sanitizers make every frame several times larger.
inline constexpr size_t kSmallStackSize = size_t{4} << 20;
#else
inline constexpr size_t kSmallStackSize = size_t{1} << 20;
#endif

/// Runs `body` on a new thread with a stack of kSmallStackSize bytes and waits for it.
inline void RunOnSmallStack(const std::function<void()>& body) {
    ::kest::test::RunOnSmallStack(body, kSmallStackSize);
}

/// The largest depth, from 1 up, that `accepts`; the inputs it is asked about are accepted up to
/// some depth and refused beyond it, and it is found by bisection.
inline size_t DeepestAccepted(const std::function<bool(size_t)>& accepts) {
    size_t accepted = 0;
    size_t refused = 1;
    while (accepts(refused)) {
        accepted = refused;
        refused *= 2;
    }
    while (refused - accepted > 1) {
        const size_t middle = accepted + (refused - accepted) / 2;
        (accepts(middle) ? accepted : refused) = middle;
    }
    return accepted;
}

/// An input made at a given depth, for tables of deep inputs.
struct DeepCase {
    const char* name;
    std::function<std::string(size_t)> make;
};

inline void PrintTo(const DeepCase& c, std::ostream* os) {
    *os << c.name;
}

/// `text` written `count` times.
inline std::string Repeat(std::string_view text, size_t count) {
    std::string out;
    out.reserve(text.size() * count);
    for (size_t i = 0; i < count; i++) {
        out += text;
    }
    return out;
}

/// "<line>:<column>" of the start of `source`.
inline std::string Position(const Source& source) {
    return std::to_string(source.range.begin.line) + ":" +
           std::to_string(source.range.begin.column);
}

/// Each diagnostic as "<severity> <line>:<column> <message>"; every one must come from the
/// resolver's system.
inline std::vector<std::string> DiagnosticLines(const diag::List& list) {
    std::vector<std::string> out;
    for (const diag::Diagnostic& d : list) {
        const char* severity = d.severity == diag::Severity::Note      ? "note"
                               : d.severity == diag::Severity::Warning ? "warning"
                               : d.severity == diag::Severity::Error   ? "error"
                                                                       : "ice";
        EXPECT_EQ(d.system, diag::System::Resolver) << d.message;
        out.push_back(std::string(severity) + " " + Position(d.source) + " " + d.message);
    }
    return out;
}

/// The position of the `occurrence`-th (from 0) appearance of `word` in `text`, where it is not
/// part of a longer name.
inline Source::Location FindWord(std::string_view text, std::string_view word, size_t occurrence) {
    auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    size_t at = 0;
    for (size_t found = 0;; at += word.size()) {
        at = text.find(word, at);
        if (at == std::string_view::npos) {
            ADD_FAILURE() << "no occurrence " << occurrence << " of '" << word << "'";
            return {};
        }
        const bool starts = at == 0 || !is_word(text[at - 1]);
        const bool ends = at + word.size() == text.size() || !is_word(text[at + word.size()]);
        if (starts && ends && found++ == occurrence) {
            break;
        }
    }
    Source::Location location{1, 1};
    for (size_t i = 0; i < at; i++) {
        if (text[i] == '\n') {
            location.line++;
            location.column = 1;
        } else {
            location.column++;
        }
    }
    return location;
}

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_ANALYSIS_TEST_HELPER_H_
