// Printer's destructor and StringPrinter, which collects formatted text into a string.

#include "kest/utils/diagnostic/printer.h"

namespace kest::diag {

Printer::~Printer() = default;

StringPrinter::StringPrinter() = default;

StringPrinter::~StringPrinter() = default;

std::string StringPrinter::Str() const {
    return text_;
}

void StringPrinter::Write(std::string_view text, const Style&) {
    text_ += text;
}

}  // namespace kest::diag
