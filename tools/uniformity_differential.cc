// The uniformity differential: random programs through the analysis and an oracle, compared
// byte for byte, with every difference shrunk to a small reproducer.
//
//   uniformity_differential --first=1 --count=100000 --profile=both --write=DIR
//       compares the analysis with the graph that carries every variable, in this process
//       (--profile: general, loop-heavy, violation, both for the first two, all for the three);
//       counts the differences, the internal errors, and the programs on which that graph without
//       names for value nodes that stand for no syntax node raises one; writes each differing
//       program and each of those, shrunk, into DIR;
//   uniformity_differential --first=1 --count=100000 --profile=both --outcomes > this.txt
//       prints "<profile> <seed> <hash of the outcome> <valid> <internal errors>" per program, for
//       comparing two builds; --graph=carry-everything or --graph=unnamed prints the oracle's;
//   uniformity_differential --first=1 --count=100000 --against=other.txt
//       --oracle-command='other/uniformity_differential --outcome=-' --write=DIR
//       compares with the lines another build printed, and shrinks each program that differs with
//       the other build's program as the oracle, writing both into DIR;
//   uniformity_differential --outcome=FILE (or - for the standard input) [--graph=...]
//       prints the outcome of one text; with --cost, then what its reports took of their budget
//       of nodes and edges in the graphs that carry every variable;
//   uniformity_differential --census
//       counts the programs that resolve, that the analysis accepts or warns about, and why the
//       others fail before it;
//   uniformity_differential --show=SEED --profile=general
//       prints one generated program;
//   uniformity_differential --shrink=FILE [--oracle-command=CMD]
//       shrinks a text while the analysis and the oracle (CMD's outcome if given) differ.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kest/lang/wgsl/resolver/uniformity_differential_for_testing.h"
#include "kest/lang/wgsl/resolver/uniformity_program_generator_for_testing.h"
#include "kest/lang/wgsl/resolver/uniformity_shrinker_for_testing.h"

namespace {

using kest::wgsl::resolver::AnalysisDiffersFromOracle;
using kest::wgsl::resolver::AnalyzeWithErrorsForTesting;
using kest::wgsl::resolver::Fnv1a64ForTesting;
using kest::wgsl::resolver::GenerateUniformityProgram;
using kest::wgsl::resolver::ProfileName;
using kest::wgsl::resolver::ShrinkWgsl;
using kest::wgsl::resolver::ShrunkDifference;
using kest::wgsl::resolver::UniformityAnalysisForTesting;
using kest::wgsl::resolver::UniformityGraphForTesting;
using kest::wgsl::resolver::UniformityOutcomeText;
using kest::wgsl::resolver::UniformityProgramProfile;
using kest::wgsl::resolver::UnnamedOracleFails;

struct Options {
    uint64_t first = 1;
    uint64_t count = 1000;
    std::vector<UniformityProgramProfile> profiles = {UniformityProgramProfile::kGeneral,
                                                      UniformityProgramProfile::kLoopHeavy};
    bool outcomes = false;
    bool census = false;
    bool cost = false;
    UniformityGraphForTesting graph = UniformityGraphForTesting::kLinear;
    bool name_variables = true;
    std::string against;
    std::string oracle_command;
    std::string write;
    std::string outcome;
    std::string shrink;
    bool show = false;
    uint64_t show_seed = 0;
};

std::string Hex(uint64_t value) {
    char buffer[17];
    std::snprintf(buffer, sizeof(buffer), "%016llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::string ReadAll(std::istream& in) {
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// What `command` prints when given `text` on its standard input.
std::string RunOracle(const std::string& command, std::string_view text) {
    char path[] = "/tmp/uniformity_differential_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) {
        return "<cannot write a temporary file>";
    }
    const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
    std::string output;
    if (written == static_cast<ssize_t>(text.size())) {
        if (FILE* pipe = popen((command + " < " + path).c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
                output.append(buffer, n);
            }
            pclose(pipe);
        }
    }
    unlink(path);
    return output;
}

bool Parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; i++) {
        const std::string_view argument = argv[i];
        auto value = [&](std::string_view name, std::string& into) {
            if (!argument.starts_with(name) || argument.size() <= name.size() ||
                argument[name.size()] != '=') {
                return false;
            }
            into = std::string(argument.substr(name.size() + 1));
            return true;
        };
        std::string text;
        if (value("--first", text)) {
            options.first = std::strtoull(text.c_str(), nullptr, 10);
        } else if (value("--count", text)) {
            options.count = std::strtoull(text.c_str(), nullptr, 10);
        } else if (value("--profile", text)) {
            if (text == "general") {
                options.profiles = {UniformityProgramProfile::kGeneral};
            } else if (text == "loop-heavy") {
                options.profiles = {UniformityProgramProfile::kLoopHeavy};
            } else if (text == "violation") {
                options.profiles = {UniformityProgramProfile::kViolation};
            } else if (text == "all") {
                options.profiles = {UniformityProgramProfile::kGeneral,
                                    UniformityProgramProfile::kLoopHeavy,
                                    UniformityProgramProfile::kViolation};
            } else if (text != "both") {
                std::cerr << "unknown profile '" << text << "'\n";
                return false;
            }
        } else if (value("--graph", text)) {
            if (text == "carry-everything" || text == "unnamed") {
                options.graph = UniformityGraphForTesting::kCarryEverything;
                options.name_variables = text != "unnamed";
            } else if (text != "linear") {
                std::cerr << "unknown graph '" << text << "'\n";
                return false;
            }
        } else if (value("--show", text)) {
            options.show = true;
            options.show_seed = std::strtoull(text.c_str(), nullptr, 10);
        } else if (argument == "--outcomes") {
            options.outcomes = true;
        } else if (argument == "--cost") {
            options.cost = true;
        } else if (argument == "--census") {
            options.census = true;
        } else if (!value("--against", options.against) &&
                   !value("--oracle-command", options.oracle_command) &&
                   !value("--write", options.write) && !value("--outcome", options.outcome) &&
                   !value("--shrink", options.shrink)) {
            std::cerr << "unknown argument '" << argument << "'\n";
            return false;
        }
    }
    return true;
}

/// The analysis of `text` with the graph that the options name.
UniformityAnalysisForTesting Analyze(const Options& options, std::string_view text) {
    return AnalyzeWithErrorsForTesting(text, options.graph, options.name_variables);
}

std::string Outcome(const Options& options, std::string_view text) {
    return UniformityOutcomeText(Analyze(options, text));
}

/// The oracle's outcome of `text` and ours differ: the other build's, when a command is given.
bool Differs(const Options& options, std::string_view text) {
    if (options.oracle_command.empty()) {
        return AnalysisDiffersFromOracle(text);
    }
    return Outcome(options, text) != RunOracle(options.oracle_command, text);
}

void WriteFile(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

/// Runs `visit` on every program that the options name, profile by profile.
template <typename Visit>
void ForEachProgram(const Options& options, Visit&& visit) {
    for (UniformityProgramProfile profile : options.profiles) {
        for (uint64_t seed = options.first; seed < options.first + options.count; seed++) {
            visit(profile, seed);
        }
    }
}

int Compare(const Options& options) {
    // "<profile> <seed>" to the oracle's hash.
    std::map<std::string, std::string> expected;
    std::ifstream against(options.against);
    for (std::string line; std::getline(against, line);) {
        std::istringstream fields(line);
        std::string profile, seed, hash;
        fields >> profile >> seed >> hash;
        expected[profile + " " + seed] = hash;
    }
    const auto start = std::chrono::steady_clock::now();
    size_t programs = 0, testing = 0, differences = 0, missing = 0;
    std::map<std::string, size_t> internal_errors;
    ForEachProgram(options, [&](UniformityProgramProfile profile, uint64_t seed) {
        const std::string text = GenerateUniformityProgram(seed, profile);
        const UniformityAnalysisForTesting analysis = Analyze(options, text);
        programs++;
        testing += analysis.run.resolved ? 1 : 0;
        if (analysis.internal_errors) {
            internal_errors[std::string(ProfileName(profile))]++;
        }
        const std::string key = std::string(ProfileName(profile)) + " " + std::to_string(seed);
        auto found = expected.find(key);
        if (found == expected.end()) {
            missing++;
            return;
        }
        if (found->second == Hex(Fnv1a64ForTesting(UniformityOutcomeText(analysis)))) {
            return;
        }
        differences++;
        std::cout << "difference: " << key << "\n";
        if (!options.write.empty()) {
            const std::string base = options.write + "/" + std::string(ProfileName(profile)) + "_" +
                                     std::to_string(seed);
            WriteFile(base + ".wgsl", text);
            if (!options.oracle_command.empty()) {
                const std::string shrunk =
                    ShrinkWgsl(text, [&](std::string_view t) { return Differs(options, t); }).text;
                WriteFile(base + "_min.wgsl", shrunk);
                WriteFile(base + "_min.ours", Outcome(options, shrunk));
                WriteFile(base + "_min.oracle", RunOracle(options.oracle_command, shrunk));
            }
        }
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "programs " << programs << ", resolving up to the analysis " << testing
              << ", differences " << differences << ", without an oracle line " << missing
              << ", seconds " << seconds << "\n";
    for (const auto& [profile, count] : internal_errors) {
        std::cout << "programs with internal errors, " << profile << ": " << count << "\n";
    }
    return differences == 0 && missing == 0 ? 0 : 1;
}

/// What the generated programs are: how many resolve up to the analysis, how many the analysis
/// rejects or warns about, and why the others fail before it.
int Census(const Options& options) {
    size_t programs = 0, resolved = 0, valid = 0, warned = 0, internal_errors = 0;
    std::map<std::string, size_t> first_errors;
    ForEachProgram(options, [&](UniformityProgramProfile profile, uint64_t seed) {
        const UniformityAnalysisForTesting analysis =
            Analyze(options, GenerateUniformityProgram(seed, profile));
        const std::string& diagnostics = analysis.run.diagnostics;
        programs++;
        valid += analysis.run.valid ? 1 : 0;
        warned += diagnostics.find(" warning: ") != std::string::npos ? 1 : 0;
        internal_errors += analysis.internal_errors ? 1 : 0;
        if (analysis.run.resolved) {
            resolved++;
            return;
        }
        const size_t error = diagnostics.find(" error: ");
        const size_t message = error == std::string::npos ? 0 : error + 8;
        first_errors[diagnostics.substr(message, diagnostics.find('\n', message) - message)]++;
    });
    std::cout << "programs " << programs << ", resolving up to the analysis " << resolved
              << ", valid " << valid << ", with a warning " << warned << ", with internal errors "
              << internal_errors << "\n";
    for (const auto& [message, count] : first_errors) {
        std::cout << count << " fail before the analysis: " << message << "\n";
    }
    return 0;
}

int Differential(const Options& options) {
    const auto start = std::chrono::steady_clock::now();
    size_t programs = 0, resolved = 0, differences = 0, tag_differences = 0, internal_errors = 0;
    // What the reports took of their budget: the most, as a share, and how many passed it.
    double most_of_budget = 0;
    uint64_t most_seed = 0;
    size_t past_budget = 0;
    std::map<std::string, size_t> unnamed_failures;
    ForEachProgram(options, [&](UniformityProgramProfile profile, uint64_t seed) {
        const std::string text = GenerateUniformityProgram(seed, profile);
        const std::string profile_name(ProfileName(profile));
        const UniformityAnalysisForTesting ours =
            AnalyzeWithErrorsForTesting(text, UniformityGraphForTesting::kLinear);
        const UniformityAnalysisForTesting oracle =
            AnalyzeWithErrorsForTesting(text, UniformityGraphForTesting::kCarryEverything);
        programs++;
        resolved += ours.run.resolved ? 1 : 0;
        internal_errors += ours.internal_errors > 0 || oracle.internal_errors > 0 ? 1 : 0;
        const std::string base = options.write + "/" + profile_name + "_" + std::to_string(seed);
        const auto& cost = ours.run.report_cost;
        past_budget += cost.fell_back ? 1 : 0;
        if (cost.budget > 0 && static_cast<double>(cost.spent) / cost.budget > most_of_budget) {
            most_of_budget = static_cast<double>(cost.spent) / cost.budget;
            most_seed = seed;
        }
        const bool tags_differ = ours.run.tags != oracle.run.tags;
        tag_differences += tags_differ ? 1 : 0;
        if (UniformityOutcomeText(ours) != UniformityOutcomeText(oracle) || tags_differ) {
            differences++;
            std::cout << "difference: " << profile_name << " " << seed << std::endl;
            if (!options.write.empty()) {
                WriteFile(base + ".wgsl", text);
                WriteFile(base + "_min.txt", ShrunkDifference(text));
            }
        }
        if (UnnamedOracleFails(text)) {
            unnamed_failures[profile_name]++;
            if (!options.write.empty()) {
                WriteFile(base + "_unnamed_min.wgsl", ShrinkWgsl(text, UnnamedOracleFails).text);
            }
        }
    });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "programs " << programs << ", resolving up to the analysis " << resolved
              << ", differences " << differences << " (in tags " << tag_differences
              << "), with internal errors " << internal_errors << ", seconds " << seconds << "\n"
              << "reports past their budget " << past_budget << ", the most of it taken "
              << most_of_budget * 100 << " % (seed " << most_seed << ")\n";
    for (const auto& [profile, count] : unnamed_failures) {
        std::cout << "unnamed oracle's internal errors, " << profile << ": " << count << "\n";
    }
    return differences == 0 && internal_errors == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        return 2;
    }
    if (!options.write.empty()) {
        std::filesystem::create_directories(options.write);
    }
    if (options.show) {
        std::cout << GenerateUniformityProgram(options.show_seed, options.profiles.front());
        return 0;
    }
    if (!options.outcome.empty()) {
        std::string text;
        if (options.outcome == "-") {
            text = ReadAll(std::cin);
        } else {
            std::ifstream in(options.outcome, std::ios::binary);
            text = ReadAll(in);
        }
        const UniformityAnalysisForTesting analysis = Analyze(options, text);
        std::cout << UniformityOutcomeText(analysis);
        if (options.cost) {
            const auto& cost = analysis.run.report_cost;
            std::cout << "report cost: " << cost.spent << " of " << cost.budget
                      << " nodes, edges and carried variables"
                      << (cost.fell_back ? ", past the budget" : "") << "\n";
        }
        return 0;
    }
    if (!options.shrink.empty()) {
        std::ifstream in(options.shrink, std::ios::binary);
        const std::string text = ReadAll(in);
        if (!Differs(options, text)) {
            std::cerr << "the outcomes do not differ\n";
            return 1;
        }
        if (options.oracle_command.empty()) {
            std::cout << ShrunkDifference(text);
            return 0;
        }
        const std::string shrunk =
            ShrinkWgsl(text, [&](std::string_view t) { return Differs(options, t); }).text;
        std::cout << shrunk << "--- ours\n"
                  << Outcome(options, shrunk) << "--- oracle\n"
                  << RunOracle(options.oracle_command, shrunk);
        return 0;
    }
    if (options.outcomes) {
        ForEachProgram(options, [&](UniformityProgramProfile profile, uint64_t seed) {
            const UniformityAnalysisForTesting analysis =
                Analyze(options, GenerateUniformityProgram(seed, profile));
            std::cout << ProfileName(profile) << " " << seed << " "
                      << Hex(Fnv1a64ForTesting(UniformityOutcomeText(analysis))) << " "
                      << analysis.run.valid << " " << analysis.internal_errors << "\n";
        });
        return 0;
    }
    if (options.census) {
        return Census(options);
    }
    if (!options.against.empty()) {
        return Compare(options);
    }
    return Differential(options);
}
