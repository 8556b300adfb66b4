// Diagnostic, one compiler message with severity, system and source, and List, those of a compile.

#ifndef SRC_KEST_UTILS_DIAGNOSTIC_DIAGNOSTIC_H_
#define SRC_KEST_UTILS_DIAGNOSTIC_DIAGNOSTIC_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "kest/utils/containers/vector.h"
#include "kest/utils/diagnostic/source.h"

namespace kest::diag {

/// How serious a diagnostic is. Error and everything above it makes a program invalid.
enum class Severity : uint32_t {
    Note = 0,
    Warning = 1,
    Error = 2,
    InternalCompilerError = 3,
    Fatal = 4,
};

/// The part of the compiler that raised a diagnostic. Kept with the diagnostic for those who
/// read lists; the formatter does not print it.
enum class System : uint32_t {
    Constant = 3,
    Inspector = 4,
    Intrinsics = 5,
    IR = 6,
    Program = 7,
    Reader = 9,
    Resolver = 10,
    Transform = 14,
    Writer = 17,
    Unknown = 18,
};

/// One message of the compiler about the shader it compiles.
struct Diagnostic {
    Diagnostic();
    Diagnostic(const Diagnostic&);
    Diagnostic(Diagnostic&&);
    ~Diagnostic();
    Diagnostic& operator=(const Diagnostic&);
    Diagnostic& operator=(Diagnostic&&);

    Severity severity = Severity::Error;
    Source source;
    std::string message;
    System system = System::Unknown;
    /// Keeps alive a file that was made for this diagnostic alone, so that `source` can point into
    /// it for as long as any copy of the diagnostic exists. Empty for the compiler's own
    /// diagnostics, whose files are kept alive by the program.
    std::shared_ptr<Source::File> owned_file;
};

/// The diagnostics of one compilation, in the order they were raised.
class List {
  public:
    List();
    List(const List& other);
    List(List&& other);
    ~List();

    List& operator=(const List& other);
    List& operator=(List&& other);

    /// Appends a copy of `diagnostic`.
    void Add(Diagnostic diagnostic);

    /// Appends a copy of every diagnostic of `other`, in order.
    void Add(const List& other);

    void AddNote(System system, std::string_view message, const Source& source);
    void AddWarning(System system, std::string_view message, const Source& source);
    void AddError(System system, std::string_view message, const Source& source);
    /// An error without a source.
    void AddError(System system, std::string_view message);

    /// True when any diagnostic is an error or worse.
    bool ContainsErrors() const { return error_count_ > 0; }

    /// The number of diagnostics of severity error or above.
    size_t ErrorCount() const { return error_count_; }

    /// The number of diagnostics.
    size_t Count() const { return entries_.Length(); }

    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    /// The whole list as text, each diagnostic with its file, position, severity and the source
    /// lines it covers. Empty for an empty list.
    std::string Str() const;

  private:
    void AddWithSeverity(Severity severity,
                         System system,
                         std::string_view message,
                         const Source& source);

    Vector<Diagnostic, 0> entries_;
    size_t error_count_ = 0;
};

}  // namespace kest::diag

#endif  // SRC_KEST_UTILS_DIAGNOSTIC_DIAGNOSTIC_H_
