#include "kest/utils/diagnostic/printer.h"

namespace kest::diag {

Printer::~Printer() = default;

StringPrinter::StringPrinter() = default;

StringPrinter::~StringPrinter() = default;

std::string StringPrinter::Str() const {
    return stream_.str();
}

void StringPrinter::Write(std::string_view text, const Style&) {
    stream_ << text;
}

}  // namespace kest::diag
