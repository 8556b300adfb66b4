// The device's error scopes: a stack of filters that each keep the first error they match.

#include "vorn/native/error_scope.h"

#include <utility>

namespace vorn::native {

// Matches each reported error against a mutex-guarded stack of filters, searching from the
// innermost scope outwards and stopping at the first of its type.
void ErrorScopeStack::Push(WGPUErrorFilter filter) {
    std::lock_guard<std::mutex> lock(mutex_);
    scopes_.push_back({static_cast<WGPUErrorType>(filter + 1)});
}

ErrorScope ErrorScopeStack::Pop() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moves the scope out first, because pop_back destroys the slot that holds its message.
    ErrorScope scope = std::move(scopes_.back());
    scopes_.pop_back();
    return scope;
}

bool ErrorScopeStack::Empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return scopes_.empty();
}

bool ErrorScopeStack::HandleError(WGPUErrorType type, const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto scope = scopes_.rbegin(); scope != scopes_.rend(); ++scope) {
        if (scope->matchingType != type) {
            continue;
        }
        if (scope->capturedType == WGPUErrorType_NoError) {
            scope->capturedType = type;
            scope->message = message;
        }
        // A scope that is already full still takes the error, so a second one never reaches an
        // outer scope of that type.
        return true;
    }
    return false;
}

}  // namespace vorn::native
