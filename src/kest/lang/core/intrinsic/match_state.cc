// Template binding, pattern descriptions and the reports of malformed pattern streams.

#include "kest/lang/core/intrinsic/match_state.h"

#include "kest/lang/core/type/type.h"
#include "kest/utils/ice/ice.h"

namespace kest::core::intrinsic {

const type::Type* TemplateBindings::BindType(size_t index, const type::Type* type) {
    while (bound_types.Length() <= index) {
        bound_types.Push(nullptr);
    }
    const type::Type*& bound = bound_types[index];
    if (bound == nullptr || bound == type) {
        bound = type;
        return type;
    }
    // The common type of the two: the old binding when the new type converts to it, else the
    // new type when the old one converts to that.
    if (type::Type::ConversionRank(type, bound) != type::kNoConversion) {
        return bound;
    }
    if (type::Type::ConversionRank(bound, type) != type::kNoConversion) {
        bound = type;
        return type;
    }
    return nullptr;
}

bool TemplateBindings::BindNumber(size_t index, PatternNumber number) {
    while (bound_numbers.Length() <= index) {
        bound_numbers.Push(PatternNumber::Empty());
    }
    PatternNumber& bound = bound_numbers[index];
    if (bound.IsKnown()) {
        return bound.value == number.value;
    }
    bound = PatternNumber::Known(number.value);
    return true;
}

std::string MatchState::DescribeType() {
    const TypePattern* pattern = NextTypePattern();
    return pattern ? pattern->describe(*this) : std::string();
}

std::string MatchState::DescribeNumber() {
    const NumberPattern* pattern = NextNumberPattern();
    return pattern ? pattern->describe(*this) : std::string();
}

std::string MatchState::TypeTemplateName(size_t index) const {
    const size_t record = size_t{overload.first_type_template} + index;
    if (record >= table.type_template_records.Length()) {
        (void)table.type_template_records[record];  // Raises the bounds error of the records.
        return std::string();
    }
    return table.type_template_records[record].name;
}

std::string MatchState::NumberTemplateName(size_t index) const {
    const size_t record = size_t{overload.first_number_template} + index;
    if (record >= table.number_template_records.Length()) {
        (void)table.number_template_records[record];  // Raises the bounds error of the records.
        return std::string();
    }
    return table.number_template_records[record].name;
}

const TypePattern* MatchState::BadTypePattern(size_t index) const {
    (void)table.type_pattern_table[index];  // Raises the bounds error of the pattern table.
    return nullptr;
}

const NumberPattern* MatchState::BadNumberPattern(size_t index) const {
    (void)table.number_pattern_table[index];  // Raises the bounds error of the pattern table.
    return nullptr;
}

const TypePattern* MatchState::BadTypeCursor() const {
    KEST_ICE << "pattern walk reads outside the type pattern stream";
    return nullptr;
}

const NumberPattern* MatchState::BadNumberCursor() const {
    KEST_ICE << "pattern walk reads outside the number pattern stream";
    return nullptr;
}

}  // namespace kest::core::intrinsic
