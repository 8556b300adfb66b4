// Every WGSL text of the project that reads without error prints, reads back and prints again to
// the same text: the tests' string literals, the fuzzing seeds and the benchmarks' shaders.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/dense_module.h"
#include "gtest/gtest.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/test/source_tree.h"

namespace kest::wgsl::writer {
namespace {

namespace fs = std::filesystem;

/// One candidate text and where it was found.
struct Text {
    std::string where;
    std::string wgsl;
};

bool IsIdentifierChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// Decodes the ordinary string literal whose opening quote is at `pos`; `pos` ends after it.
std::string ReadQuoted(std::string_view source, size_t& pos) {
    std::string text;
    for (pos++; pos < source.size() && source[pos] != '"'; pos++) {
        char c = source[pos];
        if (c == '\\' && pos + 1 < source.size()) {
            c = source[++pos];
            switch (c) {
                case 'n':
                    c = '\n';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case '0':
                    c = '\0';
                    break;
                default:  // \\, \", \' and the rest stand for themselves here
                    break;
            }
        }
        text += c;
    }
    pos++;
    return text;
}

/// Reads the raw string literal whose opening quote is at `pos`; `pos` ends after it.
std::string ReadRaw(std::string_view source, size_t& pos) {
    const size_t open = source.find('(', pos);
    if (open == std::string_view::npos) {
        pos = source.size();
        return {};
    }
    const std::string closing = ")" + std::string(source.substr(pos + 1, open - pos - 1)) + "\"";
    const size_t close = source.find(closing, open);
    if (close == std::string_view::npos) {
        pos = source.size();
        return {};
    }
    pos = close + closing.size();
    return std::string(source.substr(open + 1, close - open - 1));
}

/// The string literals of a C++ source, adjacent ones joined as the compiler joins them, each
/// named by the file and the line it starts on.
std::vector<Text> StringLiterals(const std::string& file_name, std::string_view source) {
    std::vector<Text> literals;
    bool joining = false;  // the last token was a string literal
    auto add = [&](size_t start, std::string text) {
        if (joining) {
            literals.back().wgsl += text;
        } else {
            const size_t line =
                1 + static_cast<size_t>(std::count(
                        source.begin(), source.begin() + static_cast<ptrdiff_t>(start), '\n'));
            literals.push_back(Text{file_name + ":" + std::to_string(line), std::move(text)});
        }
        joining = true;
    };
    size_t pos = 0;
    while (pos < source.size()) {
        const char c = source[pos];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            pos++;
        } else if (source.substr(pos, 2) == "//") {
            pos = std::min(source.size(), source.find('\n', pos));
        } else if (source.substr(pos, 2) == "/*") {
            const size_t end = source.find("*/", pos + 2);
            pos = end == std::string_view::npos ? source.size() : end + 2;
        } else if (c == '"') {
            const size_t start = pos;
            add(start, ReadQuoted(source, pos));
        } else if (c == '\'') {
            // A character literal; digit separators never follow a quote-free identifier start.
            for (pos++; pos < source.size() && source[pos] != '\''; pos++) {
                if (source[pos] == '\\') {
                    pos++;
                }
            }
            pos++;
            joining = false;
        } else if (IsIdentifierChar(c)) {
            const size_t start = pos;
            while (pos < source.size() && (IsIdentifierChar(source[pos]) || source[pos] == '\'')) {
                pos++;
            }
            const std::string_view word = source.substr(start, pos - start);
            const bool quote_follows = pos < source.size() && source[pos] == '"';
            if (quote_follows &&
                (word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR")) {
                add(start, ReadRaw(source, pos));
            } else if (quote_follows &&
                       (word == "u8" || word == "u" || word == "U" || word == "L")) {
                add(start, ReadQuoted(source, pos));
            } else {
                joining = false;
            }
        } else {
            pos++;
            joining = false;
        }
    }
    return literals;
}

/// Why `first` failed to print, read back and print again to the same text; empty when it did.
std::string Problem(const Program& first) {
    Result<Output> printed = Generate(first);
    if (!(printed == Success)) {
        return "printing failed:\n" + printed.Failure().reason.Str();
    }
    Source::File second_file("printed.wgsl", printed->wgsl);
    Program second = reader::Parse(&second_file);
    if (!second.IsValid()) {
        return "the printed text does not read:\n" + second.Diagnostics().Str() + "\n" +
               printed->wgsl;
    }
    Result<Output> reprinted = Generate(second);
    if (!(reprinted == Success)) {
        return "printing the read-back text failed:\n" + reprinted.Failure().reason.Str();
    }
    if (reprinted->wgsl != printed->wgsl) {
        return "the texts differ:\n" + printed->wgsl + "\n---\n" + reprinted->wgsl;
    }
    return {};
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

/// The WGSL texts of the project in `folder` below `root`: whole .wgsl files, and the string
/// literals of the C++ sources.
std::vector<Text> ProjectTexts(const fs::path& root, const std::string& folder) {
    std::vector<Text> texts;
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        // Directory order is the file system's; sort so that failures read the same every run.
        std::sort(files.begin(), files.end());
        for (const fs::path& path : files) {
            const std::string name = fs::relative(path, root).string();
            const std::string ext = path.extension().string();
            if (ext == ".wgsl") {
                texts.push_back(Text{name, ReadFile(path)});
            } else if (ext == ".cc" || ext == ".h") {
                for (Text& literal : StringLiterals(name, ReadFile(path))) {
                    // The benchmarks' module generator numbers its functions by replacing "$".
                    if (literal.wgsl.find('$') != std::string::npos) {
                        Text numbered = literal;
                        std::replace(numbered.wgsl.begin(), numbered.wgsl.end(), '$', '0');
                        texts.push_back(std::move(numbered));
                    }
                    texts.push_back(std::move(literal));
                }
            }
        }
    }
    return texts;
}

/// What reading, printing, reading back and printing again gave for one text.
struct RoundTrip {
    /// False for a text that does not read: a fragment, or a text written to fail.
    bool read = false;
    /// Why a text that read failed to print back to itself; empty when it did.
    std::string problem;
};

RoundTrip Check(const std::string& wgsl) {
    Source::File first_file("first.wgsl", wgsl);
    Program first = reader::Parse(&first_file);
    if (!first.IsValid()) {
        return {};
    }
    return {true, Problem(first)};
}

TEST(RoundTripTest, ProjectTextsPrintBackToThemselves) {
    const char* root = kest::test::SourceTree();

    // Each source must contribute, so that a harvest that finds nothing cannot pass.
    for (const char* folder : {"src", "fuzz", "bench"}) {
        size_t read = 0;
        for (const Text& text : ProjectTexts(root, folder)) {
            const RoundTrip outcome = Check(text.wgsl);
            read += outcome.read ? 1 : 0;
            EXPECT_TRUE(outcome.problem.empty()) << text.where << ": " << outcome.problem;
        }
        EXPECT_GT(read, 0u) << "no WGSL text read in " << folder;
    }
}

TEST(RoundTripTest, BenchmarkDenseModulePrintsBackToItself) {
    const RoundTrip outcome = Check(bench::GenerateDenseModule());
    EXPECT_TRUE(outcome.read);
    EXPECT_TRUE(outcome.problem.empty()) << outcome.problem;
}

}  // namespace
}  // namespace kest::wgsl::writer
