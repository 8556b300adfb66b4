// Diagnostic and the diagnostic List: adding notes, warnings and errors, and the list as text.

#include "kest/utils/diagnostic/diagnostic.h"

#include <utility>

#include "kest/utils/diagnostic/formatter.h"

namespace kest::diag {

// The defaulted members work field by field, so a copied diagnostic shares owned_file with the
// first and `source` may point into that file from both.
Diagnostic::Diagnostic() = default;
Diagnostic::Diagnostic(const Diagnostic&) = default;
Diagnostic::Diagnostic(Diagnostic&&) = default;
Diagnostic::~Diagnostic() = default;
Diagnostic& Diagnostic::operator=(const Diagnostic&) = default;
Diagnostic& Diagnostic::operator=(Diagnostic&&) = default;

List::List() = default;

List::List(const List& other) : entries_(other.entries_), error_count_(other.error_count_) {}

// Moving a size_t leaves its old value behind, so the count is reset by hand; otherwise the
// emptied list would still claim errors. The entries have no inline storage, so their block
// changes hands whole.
List::List(List&& other)
    : entries_(std::move(other.entries_)), error_count_(std::exchange(other.error_count_, 0)) {}

List::~List() = default;

List& List::operator=(const List& other) {
    if (this != &other) {
        entries_ = other.entries_;
        error_count_ = other.error_count_;
    }
    return *this;
}

List& List::operator=(List&& other) {
    if (this != &other) {
        entries_ = std::move(other.entries_);
        error_count_ = std::exchange(other.error_count_, 0);
    }
    return *this;
}

// Every way of adding ends here, which keeps error_count_ equal to the number of entries at Error
// or above. Code that touches entries_ directly would have to keep the count itself.
void List::Add(Diagnostic diagnostic) {
    if (diagnostic.severity >= Severity::Error) {
        ++error_count_;
    }
    entries_.Push(std::move(diagnostic));
}

void List::Add(const List& other) {
    // Appending a list to itself must not walk entries that the appends themselves move.
    if (&other == this) {
        // The copy is a different object, so the nested call takes the loop below and the
        // recursion stops after one level.
        List copy(other);
        Add(copy);
        return;
    }
    for (const Diagnostic& diagnostic : other) {
        Add(diagnostic);
    }
}

void List::AddWithSeverity(Severity severity,
                           System system,
                           std::string_view message,
                           const Source& source) {
    // The text is copied into the diagnostic, so the caller's buffer may go away. The file behind
    // `source` is only pointed to: owned_file stays empty, and something else must keep that file
    // alive.
    Diagnostic diagnostic;
    diagnostic.severity = severity;
    diagnostic.system = system;
    diagnostic.source = source;
    diagnostic.message = message;
    Add(std::move(diagnostic));
}

void List::AddNote(System system, std::string_view message, const Source& source) {
    AddWithSeverity(Severity::Note, system, message, source);
}

void List::AddWarning(System system, std::string_view message, const Source& source) {
    AddWithSeverity(Severity::Warning, system, message, source);
}

void List::AddError(System system, std::string_view message, const Source& source) {
    AddWithSeverity(Severity::Error, system, message, source);
}

void List::AddError(System system, std::string_view message) {
    AddError(system, message, Source{});
}

std::string List::Str() const {
    Formatter::Style style;
    style.print_file = true;
    style.print_severity = true;
    style.print_line = true;
    style.print_newline_at_end = false;
    style.tab_width = 2;
    return Formatter{style}.Format(*this);
}

}  // namespace kest::diag
