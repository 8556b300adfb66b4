// Every WGSL text of the project that reads without error prints, reads back and prints again to
// the same text: the tests' string literals, the fuzzing seeds and the benchmarks' shaders.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/dense_module.h"
#include "gtest/gtest.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/type.h"
#include "kest/lang/wgsl/ast/builtin_attribute.h"
#include "kest/lang/wgsl/ast/expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/ast/parameter.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/lower/lower.h"
#include "kest/lang/wgsl/reader/program_to_ir/program_to_ir.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/lang/wgsl/sem/builtin_enum_expression.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/writer/writer.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"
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

/// The entry points of `program`, one line each: stage, name, workgroup size, and for the
/// parameters and the return value their types, locations and builtins.
std::vector<std::string> EntryPoints(const Program& program) {
    std::vector<std::string> entry_points;
    for (const ast::Function* func : program.AST()->functions) {
        if (!func->IsEntryPoint()) {
            continue;
        }
        const sem::Function* sem = program.Sem().Get(func);
        std::string line = std::to_string(static_cast<int>(func->PipelineStage())) + " " +
                           std::string(func->name->symbol.NameView());
        for (const auto& size : sem->WorkgroupSize()) {
            line += " " + (size ? std::to_string(*size) : std::string("-"));
        }
        auto builtin_of = [&](const auto& attributes) {
            std::string text;
            for (const ast::Attribute* attr : attributes) {
                if (auto* builtin = attr->template As<ast::BuiltinAttribute>()) {
                    if (auto* value =
                            program.Sem().Get<sem::BuiltinEnumExpression<core::BuiltinValue>>(
                                builtin->builtin)) {
                        text += " @builtin(" + std::string(core::ToString(value->Value())) + ")";
                    }
                }
            }
            return text;
        };
        for (size_t i = 0; i < sem->Parameters().Length(); ++i) {
            const sem::Parameter* param = sem->Parameters()[i];
            line += " (" + param->Type()->FriendlyName();
            if (param->Location()) {
                line += " @location(" + std::to_string(*param->Location()) + ")";
            }
            line += builtin_of(func->params[i]->attributes) + ")";
        }
        line += " -> " + sem->ReturnType()->FriendlyName();
        if (sem->ReturnLocation()) {
            line += " @location(" + std::to_string(*sem->ReturnLocation()) + ")";
        }
        line += builtin_of(func->return_type_attributes);
        entry_points.push_back(line);
    }
    return entry_points;
}

/// What lowering a text to IR and raising it back gave.
struct IRRoundTrip {
    bool read = false;
    /// The text enables a layout rule that leaves no trace in IR, so its raised text cannot
    /// resolve.
    bool relaxed_layout = false;
    /// The raised text holds a bare block statement, which the IR does not keep: the next round
    /// flattens it, so only the first round is compared.
    bool has_block = false;
    /// Why the program could not be lowered (an override without a default value, for one);
    /// empty when it was.
    std::string not_lowered;
    /// Overrides were given their default values before lowering.
    bool substituted = false;
    /// Why the round trip failed; empty when it held.
    std::string problem;
};

/// Whether a line of `wgsl` opens a block statement of its own.
bool HasBareBlock(const std::string& wgsl) {
    std::istringstream lines(wgsl);
    for (std::string line; std::getline(lines, line);) {
        const size_t brace = line.find_first_not_of(' ');
        if (brace != std::string::npos && line.substr(brace) == "{") {
            return true;
        }
    }
    return false;
}

/// The WGSL text raised from the IR of `program`, or why there is none.
std::string RaiseThroughIR(const Program& program, std::string& problem) {
    auto ir = reader::ProgramToIR(program);
    if (ir != Success) {
        problem = "lowering failed:\n" + ir.Failure().reason.Str();
        return {};
    }
    if (auto valid = core::ir::Validate(*ir); valid != Success) {
        problem = "the IR is not valid:\n" + valid.Failure().reason.Str();
        return {};
    }
    auto text = GenerateFromIR(*ir);
    if (text != Success) {
        problem = "raising failed:\n" + text.Failure().reason.Str();
        return {};
    }
    return text->wgsl;
}

/// Gives the overrides of `program`, read from `wgsl`, their default values, as lowering takes
/// none; false, with the reason in `outcome`, when they have none.
bool SubstituteOverrides(const std::string& wgsl, Program& program, IRRoundTrip& outcome) {
    if (program.AST()->global_variables.IsEmpty() || wgsl.find("override") == std::string::npos) {
        return true;
    }
    ast::transform::DataMap inputs;
    inputs.Add<ast::transform::SubstituteOverride::Config>(
        ast::transform::SubstituteOverride::Config{});
    ast::transform::Transform::Output substituted =
        ast::transform::SubstituteOverride().Run(program, inputs);
    if (!substituted.program.IsValid()) {
        outcome.not_lowered = substituted.program.Diagnostics().begin()->message;
        return false;
    }
    program = std::move(substituted.program);
    outcome.substituted = true;
    return true;
}

IRRoundTrip CheckThroughIRWithoutICEs(const std::string& wgsl) {
    IRRoundTrip outcome;
    Source::File file("first.wgsl", wgsl);
    Program first = reader::Parse(&file);
    if (!first.IsValid()) {
        return outcome;
    }
    outcome.read = true;
    if (wgsl.find("brisalin_internal_relaxed_uniform_layout") != std::string::npos) {
        outcome.relaxed_layout = true;
        return outcome;
    }
    if (!SubstituteOverrides(wgsl, first, outcome)) {
        return outcome;
    }
    auto ir = reader::ProgramToIR(first);
    if (ir != Success) {
        const std::string message = ir.Failure().reason.begin()->message;
        if (message.rfind("found an `Override` variable", 0) == 0) {
            outcome.not_lowered = message;
        } else {
            outcome.problem = "lowering failed:\n" + ir.Failure().reason.Str();
        }
        return outcome;
    }
    std::string problem;
    const std::string raised = RaiseThroughIR(first, problem);
    if (!problem.empty()) {
        outcome.problem = problem;
        return outcome;
    }
    Source::File raised_file("raised.wgsl", raised);
    Program second = reader::Parse(&raised_file);
    if (!second.IsValid()) {
        outcome.problem =
            "the raised text does not resolve:\n" + second.Diagnostics().Str() + "\n" + raised;
        return outcome;
    }
    if (EntryPoints(first) != EntryPoints(second)) {
        outcome.problem = "the entry points differ:\n" + raised;
        return outcome;
    }
    const std::string again = RaiseThroughIR(second, problem);
    outcome.has_block = HasBareBlock(raised);
    if (!problem.empty()) {
        outcome.problem = "second round: " + problem;
    } else if (again != raised && !outcome.has_block) {
        outcome.problem = "the second round differs:\n" + raised + "\n---\n" + again;
    }
    return outcome;
}

IRRoundTrip CheckThroughIR(const std::string& wgsl) {
    // An internal compiler error anywhere on the road is a defect.
    ICECaptureForTesting ices;
    IRRoundTrip outcome = CheckThroughIRWithoutICEs(wgsl);
    if (!ices.Messages().empty() && outcome.problem.empty()) {
        outcome.problem = "internal compiler error: " + ices.Messages()[0];
    }
    return outcome;
}

TEST(RoundTripTest, ProjectTextsComeBackThroughIR) {
    const char* root = kest::test::SourceTree();

    size_t read = 0;
    size_t not_lowered = 0;
    size_t relaxed_layout = 0;
    size_t substituted = 0;
    size_t with_blocks = 0;
    size_t failed = 0;
    for (const char* folder : {"src", "samples", "fuzz", "bench"}) {
        for (const Text& text : ProjectTexts(root, folder)) {
            const IRRoundTrip outcome = CheckThroughIR(text.wgsl);
            read += outcome.read ? 1 : 0;
            not_lowered += outcome.not_lowered.empty() ? 0 : 1;
            relaxed_layout += outcome.relaxed_layout ? 1 : 0;
            substituted += outcome.substituted ? 1 : 0;
            with_blocks += outcome.has_block ? 1 : 0;
            failed += outcome.problem.empty() ? 0 : 1;
            EXPECT_TRUE(outcome.problem.empty()) << text.where << ": " << outcome.problem;
        }
    }
    EXPECT_GT(read, 0u);
    std::cout << "through IR: " << read << " texts read, " << not_lowered
              << " not lowered (overrides without value), " << substituted
              << " lowered after substituting overrides, " << relaxed_layout
              << " with a relaxed uniform layout, " << with_blocks
              << " compared on the first round only (bare blocks), " << failed << " failed\n";
}

TEST(RoundTripTest, BenchmarkDenseModuleComesBackThroughIR) {
    const IRRoundTrip outcome = CheckThroughIR(bench::GenerateDenseModule());
    EXPECT_TRUE(outcome.read);
    EXPECT_TRUE(outcome.not_lowered.empty()) << outcome.not_lowered;
    EXPECT_TRUE(outcome.problem.empty()) << outcome.problem;
}

/// The disassembly of the core IR of `program`, or the failure, on one road of the reader.
std::string CoreIR(Result<core::ir::Module> ir) {
    if (ir != Success) {
        return "failure:\n" + ir.Failure().reason.Str();
    }
    return core::ir::Disassemble(ir.Get());
}

/// Both roads of the reader to core IR for `wgsl`: ProgramToIR then Lower, and the one walk of
/// ProgramToCoreIR. Empty strings for a text that does not read or cannot be lowered.
struct CoreRoads {
    std::string two_steps;
    std::string one_walk;
};

CoreRoads LowerBothWays(const std::string& wgsl) {
    Source::File file("first.wgsl", wgsl);
    Program program = reader::Parse(&file);
    IRRoundTrip outcome;
    if (!program.IsValid() || !SubstituteOverrides(wgsl, program, outcome)) {
        return {};
    }
    CoreRoads roads;
    auto ir = reader::ProgramToIR(program);
    if (ir == Success) {
        if (auto lowered = reader::Lower(ir.Get()); lowered != Success) {
            ir = Failure{lowered.Failure().reason};
        }
    }
    roads.two_steps = CoreIR(std::move(ir));
    roads.one_walk = CoreIR(reader::ProgramToCoreIR(program));
    return roads;
}

TEST(RoundTripTest, ProjectTextsLowerAlikeInOneWalk) {
    const char* root = kest::test::SourceTree();

    size_t lowered = 0;
    size_t expanded = 0;  // texts where Lower expands a call after the walk
    std::vector<std::string> texts;
    for (const char* folder : {"src", "samples", "fuzz", "bench"}) {
        for (Text& text : ProjectTexts(root, folder)) {
            texts.push_back(std::move(text.wgsl));
        }
    }
    texts.push_back(bench::GenerateDenseModule());
    for (const std::string& wgsl : texts) {
        const CoreRoads roads = LowerBothWays(wgsl);
        if (roads.two_steps.empty() || roads.two_steps.rfind("failure:", 0) == 0) {
            EXPECT_EQ(roads.one_walk, roads.two_steps) << wgsl;
            continue;
        }
        lowered++;
        expanded += wgsl.find("workgroupUniformLoad") != std::string::npos ? 1 : 0;
        EXPECT_EQ(roads.one_walk, roads.two_steps) << wgsl;
    }
    EXPECT_GT(lowered, 100u);
    EXPECT_GT(expanded, 0u);
    std::cout << "one walk: " << lowered << " texts lowered alike, " << expanded
              << " of them with calls that Lower expands\n";
}

}  // namespace
}  // namespace kest::wgsl::writer
