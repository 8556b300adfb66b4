// The constant, generated format of a dialect's overload table and its pattern records.

#ifndef SRC_KEST_LANG_CORE_INTRINSIC_TABLE_DATA_H_
#define SRC_KEST_LANG_CORE_INTRINSIC_TABLE_DATA_H_

// The constant format of a dialect's overload table. A table is flat arrays of small records that
// refer to one another by 8- and 16-bit indices; each parameter and return type is a short
// sequence of pattern indices in one of two byte streams. The tables are generated, read-only and
// shared by every compilation in the process.

#include <cstdint>
#include <string>

#include "kest/lang/core/constant/eval.h"
#include "kest/lang/core/parameter_usage.h"
#include "kest/utils/containers/slice.h"

namespace kest::core::type {
class Type;
}  // namespace kest::core::type

namespace kest::core::intrinsic {

class MatchState;

/// An index into a table's `type_pattern_table` or `number_pattern_table`.
using PatternIndex = uint8_t;

/// An 8-bit index or offset that refers to nothing.
inline constexpr uint8_t kNoIndex8 = 0xff;
/// A 16-bit index that refers to nothing.
inline constexpr uint16_t kNoIndex16 = 0xffff;

/// A number handed to and returned by number patterns: a vector width, a matrix dimension, or the
/// value of a core enumeration (texel format, access, address space).
struct PatternNumber {
    enum State : uint32_t {
        /// No number; also the answer of a pattern that rejects.
        kEmpty = 0,
        /// `value` holds a number.
        kKnown = 1,
        /// Any number: asks a pattern for the number it describes.
        kWildcard = 2,
    };

    static constexpr PatternNumber Empty() { return {0, kEmpty}; }
    static constexpr PatternNumber Known(uint32_t value) { return {value, kKnown}; }
    static constexpr PatternNumber Wildcard() { return {0, kWildcard}; }

    bool IsKnown() const { return state == kKnown; }

    uint32_t value = 0;
    State state = kEmpty;
};

/// One element of a signature that is a type. `try_match` returns the type it accepts the given
/// type as, or null; given `Any`, it builds the type it describes from the bound templates.
/// `describe` returns its text for candidate lists. Both read sub-patterns through the state.
struct TypePattern {
    const type::Type* (*try_match)(MatchState& state, const type::Type* type);
    std::string (*describe)(MatchState& state);
};

/// One element of a signature that is a number; as TypePattern. A rejection is the empty number;
/// a wildcard asks for the number the pattern stands for.
struct NumberPattern {
    PatternNumber (*try_match)(MatchState& state, PatternNumber number);
    std::string (*describe)(MatchState& state);
};

/// A type or number template of an overload.
struct TemplateRecord {
    /// The template's name as candidate lists print it ("T", "N").
    const char* name;
    /// The pattern that a bound value must satisfy, or kNoIndex8.
    PatternIndex constraint;
};

/// One parameter of an overload.
struct ParameterRecord {
    /// The parameter's name in messages; kNone for an unnamed parameter.
    ParameterUsage usage;
    /// Where the parameter's type starts in `type_pattern_stream`.
    uint8_t type_stream_offset;
    /// Where its first number sub-pattern is in `number_pattern_stream`, or kNoIndex8.
    uint8_t number_stream_offset;
};

/// The bits of OverloadRecord::flags. Exactly one of the first four is set.
enum OverloadFlagBit : uint64_t {
    kFunctionOverload = 0x1,
    kOperatorOverload = 0x2,
    kConstructorOverload = 0x4,
    kConversionOverload = 0x8,
    kInVertexStage = 0x10,
    kInFragmentStage = 0x20,
    kInComputeStage = 0x40,
    /// A call whose result is discarded is an error.
    kResultMustBeUsed = 0x80,
    /// Using the builtin draws a deprecation warning.
    kDeprecatedOverload = 0x100,
};

/// One overload. Its templates and parameters are runs of consecutive records.
struct OverloadRecord {
    uint64_t flags;
    uint8_t parameter_count;
    uint8_t type_template_count;
    uint8_t number_template_count;
    /// kNoIndex8 when there are none.
    uint8_t first_type_template;
    uint8_t first_number_template;
    /// kNoIndex16 when the overload takes no parameters.
    uint16_t first_parameter;
    /// kNoIndex8 when the overload returns nothing.
    uint8_t return_type_offset;
    uint8_t return_number_offset;
    /// The constant-evaluation function, or kNoIndex8.
    uint8_t evaluator_slot;
};

/// The overloads of one builtin function, operator or constructor kind.
struct OverloadRange {
    uint8_t overload_count;
    /// kNoIndex16 in a range without overloads.
    uint16_t first_overload;
};

/// The overload table of one dialect.
struct DialectTable {
    Slice<const TemplateRecord> type_template_records;
    Slice<const TemplateRecord> number_template_records;
    Slice<const PatternIndex> type_pattern_stream;
    Slice<const PatternIndex> number_pattern_stream;
    Slice<const TypePattern> type_pattern_table;
    Slice<const NumberPattern> number_pattern_table;
    Slice<const ParameterRecord> parameter_records;
    Slice<const OverloadRecord> overload_records;
    Slice<const constant::Eval::Function> constant_evaluators;
    /// Indexed by CtorConvKind.
    Slice<const OverloadRange> conversion_ranges;
    /// Indexed by the dialect's builtin-function enumeration.
    Slice<const OverloadRange> builtin_ranges;
    const OverloadRange* op_add;
    const OverloadRange* op_subtract;
    const OverloadRange* op_multiply;
    const OverloadRange* op_divide;
    const OverloadRange* op_modulo;
    const OverloadRange* op_xor;
    const OverloadRange* op_and;
    const OverloadRange* op_or;
    const OverloadRange* op_logical_and;
    const OverloadRange* op_logical_or;
    const OverloadRange* op_equal;
    const OverloadRange* op_not_equal;
    const OverloadRange* op_less_than;
    const OverloadRange* op_greater_than;
    const OverloadRange* op_less_than_equal;
    const OverloadRange* op_greater_than_equal;
    const OverloadRange* op_shift_left;
    const OverloadRange* op_shift_right;
    const OverloadRange* op_not;
    const OverloadRange* op_complement;
    const OverloadRange* op_negation;
};

}  // namespace kest::core::intrinsic

#endif  // SRC_KEST_LANG_CORE_INTRINSIC_TABLE_DATA_H_
