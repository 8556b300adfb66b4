// Failure made from a message or a diagnostic list.

#include "kest/utils/result/result.h"

namespace kest {

Failure::Failure() = default;

Failure::Failure(std::string_view message) {
    reason.AddError(diag::System::Unknown, message);
}

Failure::Failure(diag::List diagnostics) : reason(std::move(diagnostics)) {}

}  // namespace kest
