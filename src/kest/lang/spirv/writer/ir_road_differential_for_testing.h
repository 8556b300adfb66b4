// For tests: a WGSL text through the resolver and, when it accepts it, through the IR road of the
// SPIR-V writer and the validator, with the refusals that the IR road makes by design.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_IR_ROAD_DIFFERENTIAL_FOR_TESTING_H_
#define SRC_KEST_LANG_SPIRV_WRITER_IR_ROAD_DIFFERENTIAL_FOR_TESTING_H_

#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "kest/lang/spirv/writer/option_sets_for_testing.h"
#include "kest/lang/spirv/writer/options.h"
#include "kest/lang/spirv/writer/project_shaders_for_testing.h"
#include "kest/lang/spirv/writer/spirv_test_helper.h"
#include "kest/lang/spirv/writer/writer.h"
#include "kest/lang/wgsl/ast/transform/data_map.h"
#include "kest/lang/wgsl/ast/transform/substitute_override.h"
#include "kest/lang/wgsl/program/program.h"
#include "kest/lang/wgsl/reader/reader.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice_capture_for_testing.h"

namespace kest::spirv::writer::test {

/// A module that the resolver accepts and that the IR road refuses on purpose: a text of the
/// refusal's message, and why the road has no words for such a module.
struct IrRoadRefusal {
    const char* message;
    const char* reason;
    /// Whether the road raises an internal compiler error on the way to the refusal.
    bool raised = false;
};

/// Every refusal of the IR road by design. Any other refusal of a module that the resolver
/// accepts, any internal compiler error and any module that the validator rejects is a fault.
inline constexpr IrRoadRefusal kIrRoadRefusals[] = {
    // Overrides are substituted by their pipeline values before a module is written (the texts
    // are written with their overrides at their defaults); one without a default has no value
    // until a pipeline gives it one.
    {"Initializer not provided for override, and override not overridden.",
     "an override without a default has no value before a pipeline gives it one"},
    // Pixel-local storage has no SPIR-V storage class that the writer targets, on either road.
    {"SPIR-V backend does not support extension 'brisalin_experimental_pixel_local'",
     "pixel-local storage has no form in the SPIR-V that the writer targets"},
    {"unimplemented variable address space pixel_local",
     "pixel-local storage has no form in the SPIR-V that the writer targets", /* raised */ true},
    // Clamping the fragment depth takes the push constants, which a shader of the experimental
    // push-constant extension may use itself; the IR road raises an internal error for it.
    {"cannot clamp frag_depth with pre-existing push constants",
     "frag-depth clamping takes the push constants, which the shader uses itself",
     /* raised */ true},
    // The budgets of what a module unfolds into (its inlined calls, its entry points' inputs and
    // outputs, its zeroed workgroup memory, its zero values and copies of constants) refuse a
    // module that would be too large to hand to a driver, with the same text on both roads.
    {" more than ", "a module past one of the budgets of what it unfolds into"},
};

/// The refusal by design that `reason` names; null when it names none.
inline const IrRoadRefusal* FindIrRoadRefusal(std::string_view reason) {
    for (const IrRoadRefusal& refusal : kIrRoadRefusals) {
        if (reason.find(refusal.message) != std::string_view::npos) {
            return &refusal;
        }
    }
    return nullptr;
}

enum class IrRoadVerdict {
    /// The resolver refuses the text: nothing for the IR road to write.
    kNotAccepted,
    /// Written on the IR road, and the validator takes the words.
    kWritten,
    /// Refused on purpose (kIrRoadRefusals).
    kRefusedByDesign,
    /// A fault: another refusal, an internal compiler error, or words the validator rejects.
    kFault,
};

struct IrRoadOutcome {
    IrRoadVerdict verdict = IrRoadVerdict::kNotAccepted;
    /// For a fault, what went wrong; for a refusal by design, its message.
    std::string message;
    /// For a refusal by design, the entry of kIrRoadRefusals.
    const IrRoadRefusal* refusal = nullptr;
};

/// `message` with its digits dropped: faults that differ only in ids, lines and counts compare
/// equal.
inline std::string WithoutDigits(std::string_view message) {
    std::string out;
    for (char c : message) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            out += c;
        }
    }
    return out;
}

/// The option sets the programs are written with, in turn: the defaults, then every flag that
/// takes a step out of the writer's chain or changes what a step does.
struct IrRoadOptionSet {
    const char* name;
    void (*configure)(Options&);
};
inline constexpr IrRoadOptionSet kIrRoadOptionSets[] = {
    {"defaults", &KeepTheDefaults},
    {"no robustness, no workgroup zeroing, no point size", &DropRobustnessAndWorkgroupInit},
    {"narrower robustness, the zeroing extension, subgroup-uniform control flow",
     &NarrowRobustnessAndUseTheZeroInitExtension},
    {"clamped fragment depth, matrices by pointer",
     [](Options& options) {
         options.clamp_frag_depth = true;
         options.pass_matrix_by_pointer = true;
     }},
};

/// `wgsl` through the resolver, with its overrides at their defaults, and when it is accepted
/// through the IR road of the SPIR-V writer with its external textures bound and the options of
/// `set`, then through the validator. Internal compiler errors are caught and count as faults,
/// wherever they are raised once the resolver accepted the text.
inline IrRoadOutcome WriteOnTheIrRoad(std::string_view wgsl,
                                      const IrRoadOptionSet& set = kIrRoadOptionSets[0]) {
    ICECaptureForTesting ice;
    IrRoadOutcome outcome;
    auto file = std::make_unique<Source::File>("test.wgsl", wgsl);
    Program parsed = wgsl::reader::Parse(file.get());
    if (!parsed.IsValid() || parsed.AST() == nullptr) {
        // The resolver's own internal errors are the resolver tests' to find.
        ice.Reset();
        return outcome;
    }
    auto fault = [&](std::string message) {
        outcome.verdict = IrRoadVerdict::kFault;
        outcome.message = std::move(message);
        for (const std::string& raised : ice.Messages()) {
            outcome.message += "\ninternal compiler error: " + raised;
        }
        ice.Reset();
        return outcome;
    };
    auto refused = [&](const std::string& reason) {
        if (const IrRoadRefusal* refusal = FindIrRoadRefusal(reason)) {
            if (ice.Reports().empty() || refusal->raised) {
                outcome.verdict = IrRoadVerdict::kRefusedByDesign;
                outcome.message = refusal->message;
                outcome.refusal = refusal;
                ice.Reset();
                return true;
            }
        }
        return false;
    };
    ast::transform::DataMap inputs;
    inputs.Add<ast::transform::SubstituteOverride::Config>();
    ast::transform::Transform::Output substituted =
        ast::transform::SubstituteOverride().Run(parsed, inputs);
    if (!substituted.program.IsValid()) {
        const std::string reason = substituted.program.Diagnostics().Str();
        if (refused(reason)) {
            return outcome;
        }
        return fault("substituting the overrides failed: " + reason);
    }
    const Program& program = substituted.program;
    Options options;
    set.configure(options);
    options.use_kest_ir = true;
    BindResources(program, options);
    Result<Output> written = Generate(program, options);
    if (written != Success) {
        const std::string reason = written.Failure().reason.Str();
        if (refused(reason)) {
            return outcome;
        }
        return fault("refused: " + reason);
    }
    if (std::string messages = Validate(written->spirv); !messages.empty()) {
        return fault("invalid SPIR-V: " + messages);
    }
    if (!ice.Reports().empty()) {
        return fault("written, after internal compiler errors");
    }
    outcome.verdict = IrRoadVerdict::kWritten;
    return outcome;
}

/// What a fault is told apart by: its first line, without digits.
inline std::string FaultSignature(const IrRoadOutcome& outcome) {
    if (outcome.verdict != IrRoadVerdict::kFault) {
        return {};
    }
    return WithoutDigits(outcome.message.substr(0, outcome.message.find('\n')));
}

}  // namespace kest::spirv::writer::test

#endif  // SRC_KEST_LANG_SPIRV_WRITER_IR_ROAD_DIFFERENTIAL_FOR_TESTING_H_
