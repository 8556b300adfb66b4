// Overload selection: scoring candidates, binding templates and reporting failed lookups.

#include "kest/lang/core/intrinsic/table.h"

#include <algorithm>
#include <ostream>
#include <utility>

#include "kest/lang/core/intrinsic/any.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/type.h"
#include "kest/lang/core/type/void.h"
#include "kest/utils/diagnostic/diagnostic.h"
#include "kest/utils/diagnostic/source.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/text/string_stream.h"

namespace kest::core::intrinsic {

namespace {

// How far a candidate is from fitting. Penalties only order the candidates of a report: any
// overload with a penalty above 0 is rejected.
constexpr uint64_t kPenaltyPerArgumentCountDifference = 3;
constexpr uint64_t kPenaltyPerSurplusTemplateArgument = 1;
constexpr uint64_t kPenaltyPerMismatchedParameter = 2;
constexpr uint64_t kPenaltyPerFailedConstraint = 1;

// The code of every error that a lookup adds.
constexpr diag::System kSystem = diag::System::Intrinsics;

// The candidates that a selection keeps while it scores: the matches on the way to success, all
// of them for a report.
using MatchList = Vector<Candidate, 4>;
using CandidateList = Vector<Candidate, 8>;

const PatternIndex* TypeCursor(const DialectTable& table, uint8_t offset) {
    return table.type_pattern_stream.data + offset;
}

const PatternIndex* NumberCursor(const DialectTable& table, uint8_t offset) {
    return offset == kNoIndex8 ? nullptr : table.number_pattern_stream.data + offset;
}

// The parameter records of `overload`, or null after reporting a run that leaves the table.
const ParameterRecord* Parameters(const DialectTable& table, const OverloadRecord& overload) {
    if (overload.parameter_count == 0) {
        return nullptr;
    }
    const size_t end = size_t{overload.first_parameter} + overload.parameter_count;
    if (end > table.parameter_records.Length()) {
        (void)table.parameter_records[end - 1];  // Raises the bounds error of the records.
        return nullptr;
    }
    return table.parameter_records.data + overload.first_parameter;
}

// The argument types as the parameters see them: a reference as the type it refers to. Room for
// the sixteen scalars of the largest matrix constructor.
using ArgumentList = Vector<const type::Type*, 16>;

// Whether a score must be the full distance from a match, as a report shows it, or only tell a
// match from a mismatch, which lets it stop at the first problem.
enum class Scoring { kFull, kUntilMismatch };

// Matches every parameter of `overload` against its argument; records the parameter types when
// `parameters` is given. Returns the number of parameters that rejected their argument.
uint64_t MatchParameters(Context& context,
                         const OverloadRecord& overload,
                         const ParameterRecord* records,
                         size_t count,
                         const ArgumentList& args,
                         EvaluationStage stage,
                         TemplateBindings& bindings,
                         Vector<OverloadParameter, 8>* parameters,
                         Scoring scoring) {
    const DialectTable& table = context.table;
    uint64_t mismatches = 0;
    for (size_t i = 0; i < count; i++) {
        const ParameterRecord& record = records[i];
        MatchState state(context.type_manager, context.symbol_table, bindings, table, overload,
                         stage, TypeCursor(table, record.type_stream_offset),
                         NumberCursor(table, record.number_stream_offset));
        const type::Type* arg = args.begin()[i];
        const type::Type* matched = arg ? state.Match(arg) : nullptr;
        if (matched == nullptr) {
            mismatches++;
            if (scoring == Scoring::kUntilMismatch) {
                break;
            }
        } else if (parameters) {
            parameters->Push(OverloadParameter{matched, record.usage});
        }
    }
    return mismatches;
}

// Scores one overload for the call, leaving its bindings, penalty and (for a match) its
// parameters in `candidate`. Scoring until a mismatch gives the same matches, with a penalty
// that is only known to be above 0 for the others.
void Score(Context& context,
           const OverloadRecord& overload,
           const ArgumentList& args,
           EvaluationStage stage,
           const TemplateBindings& given,
           Scoring scoring,
           Candidate& candidate) {
    const DialectTable& table = context.table;
    candidate.record = &overload;
    candidate.bindings = given;
    candidate.parameters.Clear();

    uint64_t penalty = 0;
    const size_t parameter_count = overload.parameter_count;
    const size_t arg_count = args.Length();
    if (parameter_count != arg_count) {
        const size_t difference =
            std::max(parameter_count, arg_count) - std::min(parameter_count, arg_count);
        penalty += kPenaltyPerArgumentCountDifference * difference;
    } else {
        const size_t explicit_count = given.bound_types.Length() + given.bound_numbers.Length();
        const size_t template_count =
            size_t{overload.type_template_count} + overload.number_template_count;
        if (explicit_count > template_count) {
            penalty += kPenaltyPerSurplusTemplateArgument * (explicit_count - template_count);
        }
    }

    if (penalty > 0 && scoring == Scoring::kUntilMismatch) {
        candidate.penalty = penalty;
        return;
    }
    const size_t shared = std::min(parameter_count, arg_count);
    const ParameterRecord* records = Parameters(table, overload);
    if (records == nullptr && parameter_count > 0) {
        candidate.penalty = penalty + kPenaltyPerMismatchedParameter * shared + 1;
        return;
    }
    // Parameters are matched in order, so that a template bound by one constrains the next.
    penalty += kPenaltyPerMismatchedParameter * MatchParameters(context, overload, records, shared,
                                                                args, stage, candidate.bindings,
                                                                nullptr, scoring);

    TemplateBindings& bindings = candidate.bindings;
    if (penalty == 0) {
        for (size_t t = 0; t < overload.type_template_count; t++) {
            const TemplateRecord& record =
                table.type_template_records[size_t{overload.first_type_template} + t];
            if (record.constraint == kNoIndex8) {
                continue;
            }
            if (t >= bindings.bound_types.Length() || bindings.bound_types[t] == nullptr) {
                penalty += kPenaltyPerFailedConstraint;
                continue;
            }
            MatchState state(context.type_manager, context.symbol_table, bindings, table, overload,
                             stage, nullptr, nullptr);
            const type::Type* member = nullptr;
            if (record.constraint < table.type_pattern_table.Length()) {
                member = table.type_pattern_table.data[record.constraint].try_match(
                    state, bindings.bound_types[t]);
            } else {
                (void)table.type_pattern_table[record.constraint];  // Raises the bounds error.
            }
            if (member == nullptr) {
                penalty += kPenaltyPerFailedConstraint;
            } else {
                // The set decides what the template becomes: an abstract argument settles on the
                // set's first fitting member.
                bindings.bound_types[t] = member;
            }
        }
    }
    if (penalty == 0) {
        for (size_t n = 0; n < overload.number_template_count; n++) {
            const TemplateRecord& record =
                table.number_template_records[size_t{overload.first_number_template} + n];
            if (record.constraint == kNoIndex8) {
                continue;
            }
            if (n >= bindings.bound_numbers.Length() || !bindings.bound_numbers[n].IsKnown()) {
                penalty += kPenaltyPerFailedConstraint;
                continue;
            }
            MatchState state(context.type_manager, context.symbol_table, bindings, table, overload,
                             stage, nullptr, nullptr);
            PatternNumber accepted = PatternNumber::Empty();
            if (record.constraint < table.number_pattern_table.Length()) {
                accepted = table.number_pattern_table.data[record.constraint].try_match(
                    state, bindings.bound_numbers[n]);
            } else {
                (void)table.number_pattern_table[record.constraint];  // Raises the bounds error.
            }
            if (!accepted.IsKnown()) {
                penalty += kPenaltyPerFailedConstraint;
            }
        }
    }
    if (penalty == 0) {
        // Once more with the final bindings, so that every parameter type reflects them: a
        // template bound to an abstract integer by one argument and widened to f32 by the next
        // is f32 for both.
        if (MatchParameters(context, overload, records, parameter_count, args, stage, bindings,
                            &candidate.parameters, Scoring::kFull) != 0) {
            candidate.parameters.Clear();
            penalty += kPenaltyPerMismatchedParameter;
        }
    }
    candidate.penalty = penalty;
}

// The records of `range`, or null after reporting a range that leaves the table. `count` is set
// to the number of records available.
const OverloadRecord* Overloads(const DialectTable& table,
                                const OverloadRange& range,
                                size_t& count) {
    count = range.overload_count;
    if (count == 0) {
        return nullptr;
    }
    const size_t end = size_t{range.first_overload} + count;
    if (end > table.overload_records.Length()) {
        (void)table.overload_records[end - 1];  // Raises the bounds error of the records.
        count = 0;
        return nullptr;
    }
    return table.overload_records.data + range.first_overload;
}

void SortByPenalty(CandidateList& candidates) {
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.penalty < b.penalty; });
}

std::string ExplicitTypes(const TemplateBindings& bindings) {
    if (bindings.bound_types.IsEmpty() || bindings.bound_types[0] == nullptr) {
        return std::string();
    }
    std::string text = "<";
    for (size_t i = 0; i < bindings.bound_types.Length(); i++) {
        const type::Type* type = bindings.bound_types[i];
        if (type == nullptr) {
            break;
        }
        if (i > 0) {
            text += ", ";
        }
        text += type->FriendlyName();
    }
    return text + ">";
}

// A failed lookup that no candidate list explains (an ambiguous call, an operator without
// overloads, a table fault) still leaves an error, so that the program is never taken as valid.
void AddPlainError(Context& context,
                   std::string_view what,
                   const std::string& call,
                   const Source& source) {
    std::string message(what);
    message += call;
    context.diagnostics.AddError(kSystem, message, source);
}

// The per-argument conversion costs decide between several matches. A candidate that is cheaper
// for some argument and dearer for none becomes the chosen one; one that is cheaper somewhere
// and dearer elsewhere contends with it. Returns the index of the winner within `matches`, or
// -1 when the call is ambiguous.
int64_t Rank(MatchList& matches, VectorRef<const type::Type*> args) {
    Vector<uint32_t, 8> best;
    for (size_t i = 0; i < args.Length(); i++) {
        best.Push(type::kNoConversion);
    }
    int64_t chosen = -1;
    size_t contenders = 0;
    for (size_t k = 0; k < matches.Length(); k++) {
        Candidate& candidate = matches[k];
        bool better = false;
        bool worse = false;
        for (size_t i = 0; i < args.Length(); i++) {
            const uint32_t cost = type::Type::ConversionRank(args[i], candidate.parameters[i].type);
            if (cost < best[i]) {
                best[i] = cost;
                better = true;
            } else if (cost > best[i]) {
                worse = true;
            }
        }
        if (!better) {
            candidate.penalty = 1;
        } else if (worse) {
            contenders++;
        } else {
            if (chosen >= 0) {
                matches[static_cast<size_t>(chosen)].penalty = 1;
            } else {
                contenders++;
            }
            chosen = static_cast<int64_t>(k);
        }
    }
    if (contenders > 1 && chosen >= 0) {
        // A contender counted before the chosen candidate is not looked at again; when the
        // chosen one is in the end the cheapest for every argument, it wins all the same.
        const Candidate& candidate = matches[static_cast<size_t>(chosen)];
        bool cheapest_everywhere = true;
        for (size_t i = 0; i < args.Length(); i++) {
            if (type::Type::ConversionRank(args[i], candidate.parameters[i].type) != best[i]) {
                cheapest_everywhere = false;
                break;
            }
        }
        if (cheapest_everywhere) {
            contenders = 1;
        }
    }
    return contenders > 1 ? -1 : chosen;
}

// The text of a template's constraint; constraints read no sub-patterns.
template <typename PATTERN>
std::string DescribeConstraint(const Slice<const PATTERN>& patterns,
                               PatternIndex index,
                               MatchState& state) {
    if (index < patterns.Length()) {
        return patterns.data[index].describe(state);
    }
    (void)patterns[index];  // Raises the bounds error of the pattern table.
    return std::string();
}

}  // namespace

const char* CtorConvKindName(uint8_t kind) {
    static constexpr const char* kNames[] = {
        "i32",    "u32",    "f32",    "f16",        "bool",   "vec2",   "vec3",
        "vec4",   "mat2x2", "mat2x3", "mat2x4",     "mat3x2", "mat3x3", "mat3x4",
        "mat4x2", "mat4x3", "mat4x4", "packedVec3", "<none>",
    };
    return kind < std::size(kNames) ? kNames[kind] : "<unknown>";
}

Result<Overload> SelectOverload(Context& context,
                                const OverloadRange& range,
                                std::string_view name,
                                VectorRef<const type::Type*> args,
                                EvaluationStage earliest_stage,
                                TemplateBindings bindings,
                                const NoMatchReporter& on_no_match) {
    const DialectTable& table = context.table;
    size_t count = 0;
    const OverloadRecord* overloads = Overloads(table, range, count);

    // One pass over the range keeps only the matches, so that a successful lookup needs no room
    // for the candidates that did not fit, and gives up on each candidate at its first problem.
    ArgumentList unwrapped;
    for (const type::Type* arg : args) {
        unwrapped.Push(arg ? arg->UnwrapRef() : nullptr);
    }
    MatchList matches;
    Candidate scratch;
    for (size_t k = 0; k < count; k++) {
        Score(context, overloads[k], unwrapped, earliest_stage, bindings, Scoring::kUntilMismatch,
              scratch);
        if (scratch.penalty == 0) {
            matches.Push(std::move(scratch));
        }
    }

    if (matches.IsEmpty()) {
        // The report shows every candidate; scoring is deterministic, so they are scored again.
        CandidateList candidates;
        candidates.Reserve(count);
        for (size_t k = 0; k < count; k++) {
            candidates.Push(Candidate{});
            Score(context, overloads[k], unwrapped, earliest_stage, bindings, Scoring::kFull,
                  candidates[k]);
        }
        SortByPenalty(candidates);
        on_no_match(candidates);
        return Failure();
    }

    size_t winner = 0;
    if (matches.Length() > 1) {
        const int64_t ranked = Rank(matches, args);
        if (ranked < 0) {
            StringStream message;
            message << "ambiguous overload while attempting to match " << name
                    << ExplicitTypes(bindings) << "(";
            for (size_t i = 0; i < args.Length(); i++) {
                message << (i > 0 ? ", " : "") << (args[i] ? args[i]->FriendlyName() : "<null>");
            }
            message << "):\n";
            for (const Candidate& candidate : matches) {
                if (candidate.penalty == 0) {
                    message << "  ";
                    DescribeOverload(message, context, *candidate.record, name);
                    message << "\n";
                }
            }
            KEST_ICE << message.str();
            return Failure();
        }
        winner = static_cast<size_t>(ranked);
    }
    Candidate& chosen = matches[winner];
    const OverloadRecord& record = *chosen.record;

    Overload overload;
    overload.record = &record;
    if (record.return_type_offset == kNoIndex8) {
        overload.return_type = context.type_manager.GetVoid();
    } else {
        Any any;
        MatchState state(context.type_manager, context.symbol_table, chosen.bindings, table, record,
                         earliest_stage, TypeCursor(table, record.return_type_offset),
                         NumberCursor(table, record.return_number_offset));
        overload.return_type = state.Match(&any);
        if (overload.return_type == nullptr) {
            KEST_ICE << "MatchState.Match() returned null";
            return Failure();
        }
    }
    if (record.evaluator_slot != kNoIndex8) {
        if (record.evaluator_slot < table.constant_evaluators.Length()) {
            overload.evaluator = table.constant_evaluators.data[record.evaluator_slot];
        } else {
            (void)table.constant_evaluators[record.evaluator_slot];  // Raises the bounds error.
        }
    }
    overload.parameters = std::move(chosen.parameters);
    return overload;
}

std::string DescribeCall(std::string_view name,
                         VectorRef<const type::Type*> args,
                         const type::Type* template_type) {
    StringStream out;
    out << name;
    if (template_type) {
        out << "<" << template_type->FriendlyName() << ">";
    }
    out << "(";
    for (size_t i = 0; i < args.Length(); i++) {
        if (i > 0) {
            out << ", ";
        }
        out << (args[i] ? args[i]->UnwrapRef()->FriendlyName() : "<null>");
    }
    out << ")";
    return out.str();
}

void DescribeOverload(StringStream& out,
                      Context& context,
                      const OverloadRecord& overload,
                      std::string_view name) {
    const DialectTable& table = context.table;
    // Nothing is bound, so template patterns print their names: the overload's generic form.
    TemplateBindings bindings;
    auto state = [&](const PatternIndex* type_cursor, const PatternIndex* number_cursor) {
        return MatchState(context.type_manager, context.symbol_table, bindings, table, overload,
                          EvaluationStage::kConstant, type_cursor, number_cursor);
    };

    out << name;
    const bool is_conversion = (overload.flags & kConversionOverload) != 0;
    const bool is_constructor = (overload.flags & kConstructorOverload) != 0;
    if (overload.type_template_count != 0 &&
        (is_conversion || (overload.parameter_count == 0 && is_constructor))) {
        out << "<" << state(nullptr, nullptr).TypeTemplateName(0) << ">";
    }
    out << "(";
    const ParameterRecord* records = Parameters(table, overload);
    for (size_t i = 0; records && i < overload.parameter_count; i++) {
        const ParameterRecord& parameter = records[i];
        if (i > 0) {
            out << ", ";
        }
        if (parameter.usage != ParameterUsage::kNone) {
            out << ToString(parameter.usage) << ": ";
        }
        out << state(TypeCursor(table, parameter.type_stream_offset),
                     NumberCursor(table, parameter.number_stream_offset))
                   .DescribeType();
    }
    out << ")";
    if (overload.return_type_offset != kNoIndex8) {
        out << " -> "
            << state(TypeCursor(table, overload.return_type_offset),
                     NumberCursor(table, overload.return_number_offset))
                   .DescribeType();
    }

    bool first = true;
    auto where = [&](const TemplateRecord& record, const std::string& constraint) {
        out << (first ? "  where: " : ", ") << record.name << " is " << constraint;
        first = false;
    };
    for (size_t t = 0; t < overload.type_template_count; t++) {
        const TemplateRecord& record =
            table.type_template_records[size_t{overload.first_type_template} + t];
        if (record.constraint != kNoIndex8) {
            MatchState s = state(nullptr, nullptr);
            where(record, DescribeConstraint(table.type_pattern_table, record.constraint, s));
        }
    }
    for (size_t n = 0; n < overload.number_template_count; n++) {
        const TemplateRecord& record =
            table.number_template_records[size_t{overload.first_number_template} + n];
        if (record.constraint != kNoIndex8) {
            MatchState s = state(nullptr, nullptr);
            where(record, DescribeConstraint(table.number_pattern_table, record.constraint, s));
        }
    }
}

namespace {

// Writes a count of candidates: "2 candidate functions:", "1 candidate operator:".
void WriteCandidates(StringStream& out,
                     Context& context,
                     std::string_view name,
                     std::string_view noun,
                     VectorRef<Candidate> candidates) {
    out << std::endl
        << candidates.Length() << " candidate " << noun << (candidates.Length() > 1 ? "s:" : ":")
        << std::endl;
    for (const Candidate& candidate : candidates) {
        out << "  ";
        DescribeOverload(out, context, *candidate.record, name);
        out << std::endl;
    }
}

// The reporter of builtin functions ("function") and operators ("operator").
struct CallReporter {
    void operator()(VectorRef<Candidate> candidates) const {
        StringStream out;
        out << heading << DescribeCall(name, args) << std::endl;
        if (!candidates.IsEmpty()) {
            WriteCandidates(out, context, name, noun, candidates);
        }
        context.diagnostics.AddError(kSystem, out.str(), source);
    }

    Context& context;
    std::string_view heading;
    std::string_view noun;
    std::string_view name;
    VectorRef<const type::Type*> args;
    const Source& source;
};

// The reporter of constructors and conversions, which lists the two kinds apart.
struct CtorConvReporter {
    void operator()(VectorRef<Candidate> candidates) const {
        StringStream out;
        out << "no matching constructor for " << DescribeCall(name, args, template_type)
            << std::endl;
        CandidateList constructors;
        CandidateList conversions;
        for (const Candidate& candidate : candidates) {
            if (candidate.record->flags & kConstructorOverload) {
                constructors.Push(candidate);
            } else {
                conversions.Push(candidate);
            }
        }
        if (!constructors.IsEmpty()) {
            WriteCandidates(out, context, name, "constructor", constructors);
        }
        if (!conversions.IsEmpty()) {
            WriteCandidates(out, context, name, "conversion", conversions);
        }
        context.diagnostics.AddError(kSystem, out.str(), source);
    }

    Context& context;
    std::string_view name;
    VectorRef<const type::Type*> args;
    const type::Type* template_type;
    const Source& source;
};

// Selects from `range`, and explains a failure that no candidate list covers.
Result<Overload> Select(Context& context,
                        const OverloadRange& range,
                        std::string_view name,
                        VectorRef<const type::Type*> args,
                        EvaluationStage earliest_stage,
                        TemplateBindings bindings,
                        const NoMatchReporter& on_no_match,
                        const type::Type* template_type,
                        const Source& source) {
    const size_t errors_before = context.diagnostics.ErrorCount();
    auto result = SelectOverload(context, range, name, args, earliest_stage, std::move(bindings),
                                 on_no_match);
    if (result != Success && context.diagnostics.ErrorCount() == errors_before) {
        AddPlainError(context, "no overload could be selected for ",
                      DescribeCall(name, args, template_type), source);
    }
    return result;
}

constexpr std::string_view kNoMatchingCall = "no matching call to ";
constexpr std::string_view kNoMatchingOverload = "no matching overload for ";

}  // namespace

Result<Overload> LookupFn(Context& context,
                          std::string_view name,
                          size_t fn,
                          VectorRef<const type::Type*> args,
                          EvaluationStage earliest_stage,
                          const Source& source) {
    const auto& ranges = context.table.builtin_ranges;
    if (fn >= ranges.Length()) {
        (void)ranges[fn];  // Raises the bounds error of the ranges.
        AddPlainError(context, "no overload could be selected for ", DescribeCall(name, args),
                      source);
        return Failure();
    }
    CallReporter reporter{context, kNoMatchingCall, "function", name, args, source};
    return Select(context, ranges.data[fn], name, args, earliest_stage, TemplateBindings{},
                  reporter, nullptr, source);
}

Result<Overload> LookupUnary(Context& context,
                             core::UnaryOp op,
                             const type::Type* arg,
                             EvaluationStage earliest_stage,
                             const Source& source) {
    const DialectTable& table = context.table;
    const OverloadRange* range = nullptr;
    std::string_view name;
    switch (op) {
        case core::UnaryOp::kNot:
            range = table.op_not;
            name = "operator ! ";
            break;
        case core::UnaryOp::kComplement:
            range = table.op_complement;
            name = "operator ~ ";
            break;
        case core::UnaryOp::kNegation:
            range = table.op_negation;
            name = "operator - ";
            break;
        default:
            break;
    }
    Vector<const type::Type*, 1> args;
    args.Push(arg);
    if (range == nullptr) {
        KEST_UNREACHABLE << "invalid unary op: " << ToString(op);
        std::string call = "operator ";
        call += ToString(op);
        call += " ";
        AddPlainError(context, "no overload could be selected for ", DescribeCall(call, args),
                      source);
        return Failure();
    }
    CallReporter reporter{context, kNoMatchingOverload, "operator", name, args, source};
    return Select(context, *range, name, args, earliest_stage, TemplateBindings{}, reporter,
                  nullptr, source);
}

Result<Overload> LookupBinary(Context& context,
                              core::BinaryOp op,
                              const type::Type* lhs,
                              const type::Type* rhs,
                              EvaluationStage earliest_stage,
                              const Source& source,
                              bool is_compound) {
    struct Entry {
        const OverloadRange* DialectTable::*range;
        std::string_view name;
        std::string_view compound_name;
    };
    // Indexed by BinaryOp. Operators without a compound assignment keep their plain name.
    static constexpr Entry kEntries[] = {
        {&DialectTable::op_and, "operator & ", "operator &= "},
        {&DialectTable::op_or, "operator | ", "operator |= "},
        {&DialectTable::op_xor, "operator ^ ", "operator ^= "},
        {&DialectTable::op_logical_and, "operator && ", "operator && "},
        {&DialectTable::op_logical_or, "operator || ", "operator || "},
        {&DialectTable::op_equal, "operator == ", "operator == "},
        {&DialectTable::op_not_equal, "operator != ", "operator != "},
        {&DialectTable::op_less_than, "operator < ", "operator < "},
        {&DialectTable::op_greater_than, "operator > ", "operator > "},
        {&DialectTable::op_less_than_equal, "operator <= ", "operator <= "},
        {&DialectTable::op_greater_than_equal, "operator >= ", "operator >= "},
        {&DialectTable::op_shift_left, "operator << ", "operator <<= "},
        {&DialectTable::op_shift_right, "operator >> ", "operator >>= "},
        {&DialectTable::op_add, "operator + ", "operator += "},
        {&DialectTable::op_subtract, "operator - ", "operator -= "},
        {&DialectTable::op_multiply, "operator * ", "operator *= "},
        {&DialectTable::op_divide, "operator / ", "operator /= "},
        {&DialectTable::op_modulo, "operator % ", "operator %= "},
    };
    Vector<const type::Type*, 2> args;
    args.Push(lhs);
    args.Push(rhs);
    const size_t index = static_cast<size_t>(op);
    const OverloadRange* range =
        index < std::size(kEntries) ? context.table.*kEntries[index].range : nullptr;
    if (range == nullptr) {
        KEST_UNREACHABLE << "invalid binary op: " << static_cast<int64_t>(op);
        AddPlainError(context, "no overload could be selected for ",
                      DescribeCall("operator ", args), source);
        return Failure();
    }
    const std::string_view name =
        is_compound ? kEntries[index].compound_name : kEntries[index].name;
    CallReporter reporter{context, kNoMatchingOverload, "operator", name, args, source};
    return Select(context, *range, name, args, earliest_stage, TemplateBindings{}, reporter,
                  nullptr, source);
}

Result<Overload> LookupCtorConv(Context& context,
                                std::string_view name,
                                size_t kind,
                                const type::Type* template_type,
                                VectorRef<const type::Type*> args,
                                EvaluationStage earliest_stage,
                                const Source& source) {
    const auto& ranges = context.table.conversion_ranges;
    if (kind >= ranges.Length()) {
        (void)ranges[kind];  // Raises the bounds error of the ranges.
        AddPlainError(context, "no overload could be selected for ",
                      DescribeCall(name, args, template_type), source);
        return Failure();
    }
    TemplateBindings bindings;
    if (template_type) {
        bindings.BindType(0, template_type);
    }
    CtorConvReporter reporter{context, name, args, template_type, source};
    return Select(context, ranges.data[kind], name, args, earliest_stage, std::move(bindings),
                  reporter, template_type, source);
}

}  // namespace kest::core::intrinsic
