// For tests: the uniformity analysis of a WGSL text with each of its graphs, and its diagnostics.

#ifndef SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_FOR_TESTING_H_
#define SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_FOR_TESTING_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/lang/wgsl/extension.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/resolver/dependency_graph.h"
#include "kest/lang/wgsl/resolver/resolver.h"
#include "kest/lang/wgsl/resolver/uniformity_analyzer.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/formatter.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::wgsl::resolver {

/// Which graph the analysis builds.
enum class UniformityGraphForTesting {
    /// The library's: each loop and switch carries only the variables it may change, and the
    /// reports are made from graphs that carry every variable, within their budget.
    kLinear,
    /// Each loop and switch carries every variable in scope: the graph whose verdicts and
    /// diagnostics the linear one must give, byte for byte.
    kCarryEverything,
};

/// What one analysis of a text gave.
struct UniformityRunForTesting {
    /// Whether the text parsed and resolved, the analysis aside. When not, the analysis did not
    /// run, and `diagnostics` are the parser's or the resolver's.
    bool resolved = false;
    /// Whether the analysis found no violation of severity error and no internal error.
    bool valid = false;
    /// Every diagnostic, in order, one to a line: "test.wgsl:<line>:<column> <severity>:
    /// <message>".
    std::string diagnostics;
    /// Every analysed function's tags, a line each in the order of analysis (see
    /// UniformityTagsLine).
    std::string tags;
    /// What the reports cost in the graphs that carry every variable.
    UniformityReportCost report_cost;
};

/// The diagnostics of `list` as UniformityRunForTesting::diagnostics writes them.
inline std::string UniformityDiagnosticsText(const diag::List& list) {
    diag::Formatter::Style style;
    style.print_file = true;
    style.print_severity = true;
    style.print_line = false;
    style.print_newline_at_end = true;
    return diag::Formatter{style}.Format(list);
}

/// Parses and resolves `wgsl` (as the file "test.wgsl") without the analysis, then runs the
/// analysis on it with `options`, whose tags and report cost go to the run. Never used by the
/// library: it answers with the default options.
inline UniformityRunForTesting AnalyzeUniformityWithOptionsForTesting(
    std::string_view wgsl,
    UniformityGraphOptions options) {
    UniformityRunForTesting run;
    auto file = std::make_shared<Source::File>("test.wgsl", wgsl);
    reader::Parser parser(file.get());
    parser.Parse();
    ProgramBuilder& builder = parser.builder();
    builder.AdoptFile(file);
    // A module that leaves the analysis out itself gets none, as with the library.
    bool disabled = false;
    for (const ast::Enable* enable : builder.AST()->enables) {
        for (const ast::Extension* extension : enable->extensions) {
            disabled =
                disabled || extension->name == wgsl::Extension::kBrisalinDisableUniformityAnalysis;
        }
    }
    // The resolver leaves the analysis out of a module that enables this; the directive has no
    // text, so every position stays where the text puts it.
    builder.Enable(wgsl::Extension::kBrisalinDisableUniformityAnalysis);
    Program program = Resolve(builder);
    if (!program.IsValid()) {
        run.diagnostics = UniformityDiagnosticsText(program.Diagnostics());
        return run;
    }
    run.resolved = true;
    if (disabled) {
        run.valid = true;
        return run;
    }
    diag::List diagnostics;
    DependencyGraph dependencies;
    if (!DependencyGraph::Compute(*program.AST(), diagnostics, dependencies)) {
        run.diagnostics = UniformityDiagnosticsText(diagnostics);
        return run;
    }
    options.tags = &run.tags;
    options.report_cost = &run.report_cost;
    run.valid =
        AnalyzeUniformityWith(program.Sem(), diagnostics, dependencies, UniformityRoom{}, options);
    run.diagnostics = UniformityDiagnosticsText(diagnostics);
    return run;
}

/// The analysis of `wgsl` with `graph`. With `name_variables` false, the value nodes of variables
/// that stand for no syntax node name nothing (UniformityGraphOptions::name_variables), as the
/// analysis had it before they named the declaration: a report that names one raises "unhandled
/// source of non-uniformity".
inline UniformityRunForTesting AnalyzeUniformityForTesting(
    std::string_view wgsl,
    UniformityGraphForTesting graph = UniformityGraphForTesting::kLinear,
    bool name_variables = true) {
    UniformityGraphOptions options;
    options.carry_everything = graph == UniformityGraphForTesting::kCarryEverything;
    options.name_variables = name_variables;
    return AnalyzeUniformityWithOptionsForTesting(wgsl, options);
}

}  // namespace kest::wgsl::resolver

#endif  // SRC_KEST_LANG_WGSL_RESOLVER_UNIFORMITY_FOR_TESTING_H_
