// TemplateBindings and MatchState, the cursor through which patterns read one signature.

#ifndef SRC_KEST_LANG_CORE_INTRINSIC_MATCH_STATE_H_
#define SRC_KEST_LANG_CORE_INTRINSIC_MATCH_STATE_H_

#include <cstddef>
#include <string>

#include "kest/lang/core/evaluation_stage.h"
#include "kest/lang/core/intrinsic/table_data.h"
#include "kest/utils/containers/vector.h"

namespace kest {
class SymbolTable;
}  // namespace kest

namespace kest::core::type {
class Manager;
}  // namespace kest::core::type

namespace kest::core::intrinsic {

/// The template arguments of one overload attempt: type template i is `bound_types[i]` (null
/// while unbound), number template i is `bound_numbers[i]` (empty while unbound).
struct TemplateBindings {
    /// Binds type template `index` to `type`; a template bound already becomes the type that
    /// both its old binding and `type` convert to. Returns the binding, or null (leaving the
    /// binding as it was) when the two have no common type.
    const type::Type* BindType(size_t index, const type::Type* type);

    /// Binds number template `index` to the value of `number`. A template bound already accepts
    /// only the same value.
    bool BindNumber(size_t index, PatternNumber number);

    Vector<const type::Type*, 4> bound_types;
    // Room for every number template an overload can have (the matrix product has three), so
    // that binding them never needs the heap.
    Vector<PatternNumber, 3> bound_numbers;
};

/// The cursor through which patterns read one signature of one overload. Every reading operation
/// takes the next pattern index from its stream and hands over to that pattern.
class MatchState {
  public:
    MatchState(type::Manager& type_manager,
               SymbolTable& symbol_table,
               TemplateBindings& bindings,
               const DialectTable& table,
               const OverloadRecord& overload,
               EvaluationStage earliest_stage,
               const PatternIndex* type_cursor,
               const PatternIndex* number_cursor)
        : type_manager(type_manager),
          symbol_table(symbol_table),
          bindings(bindings),
          table(table),
          overload(overload),
          earliest_stage(earliest_stage),
          type_cursor(type_cursor),
          number_cursor(number_cursor) {}

    /// The type that the next type pattern accepts `type` as, or null.
    const type::Type* Match(const type::Type* type) {
        const TypePattern* pattern = NextTypePattern();
        return pattern ? pattern->try_match(*this, type) : nullptr;
    }

    /// The number that the next number pattern accepts `number` as, or the empty number.
    PatternNumber MatchNumber(PatternNumber number) {
        const NumberPattern* pattern = NextNumberPattern();
        return pattern ? pattern->try_match(*this, number) : PatternNumber::Empty();
    }

    /// The text of the next type pattern.
    std::string DescribeType();

    /// The text of the next number pattern.
    std::string DescribeNumber();

    /// The name of the overload's type template `index`.
    std::string TypeTemplateName(size_t index) const;

    /// The name of the overload's number template `index`.
    std::string NumberTemplateName(size_t index) const;

    /// True when abstract numeric types may stay abstract: at the constant stage or earlier.
    bool AllowsAbstract() const { return earliest_stage <= EvaluationStage::kConstant; }

    type::Manager& type_manager;
    SymbolTable& symbol_table;
    TemplateBindings& bindings;
    const DialectTable& table;
    const OverloadRecord& overload;
    const EvaluationStage earliest_stage;
    /// The next unread byte of `type_pattern_stream`; null when the walk reads no types.
    const PatternIndex* type_cursor;
    /// The next unread byte of `number_pattern_stream`; null when the walk reads no numbers.
    const PatternIndex* number_cursor;

  private:
    const TypePattern* NextTypePattern() {
        const auto& stream = table.type_pattern_stream;
        if (type_cursor >= stream.begin() && type_cursor < stream.end()) [[likely]] {
            const PatternIndex index = *type_cursor++;
            if (index < table.type_pattern_table.Length()) [[likely]] {
                return &table.type_pattern_table.data[index];
            }
            return BadTypePattern(index);
        }
        return BadTypeCursor();
    }

    const NumberPattern* NextNumberPattern() {
        const auto& stream = table.number_pattern_stream;
        if (number_cursor >= stream.begin() && number_cursor < stream.end()) [[likely]] {
            const PatternIndex index = *number_cursor++;
            if (index < table.number_pattern_table.Length()) [[likely]] {
                return &table.number_pattern_table.data[index];
            }
            return BadNumberPattern(index);
        }
        return BadNumberCursor();
    }

    // The reports of an inconsistent table. Each raises an internal compiler error and answers
    // null, so that the walk ends as a rejection instead of reading past the table.
    const TypePattern* BadTypePattern(size_t index) const;
    const NumberPattern* BadNumberPattern(size_t index) const;
    const TypePattern* BadTypeCursor() const;
    const NumberPattern* BadNumberCursor() const;
};

}  // namespace kest::core::intrinsic

#endif  // SRC_KEST_LANG_CORE_INTRINSIC_MATCH_STATE_H_
