// ICEWatch: the thread's chain of watches and the errors they record.

#include "kest/utils/ice/ice_watch.h"

#include <new>
#include <stdexcept>
#include <string>

#include "kest/utils/ice/ice.h"

namespace kest {
namespace {

// The innermost watch alive on this thread; each watch links to the one it was made inside.
thread_local ICEWatch* innermost = nullptr;

}  // namespace

ICEWatch::ICEWatch() : outer_(innermost) {
    innermost = this;
}

ICEWatch::~ICEWatch() {
    innermost = outer_;
}

void ICEWatch::Record(const InternalCompilerError& error) {
    for (ICEWatch* watch = innermost; watch != nullptr; watch = watch->outer_) {
        if (watch->count_++ != 0) {
            continue;
        }
        // Called from the error's destructor, which must not throw: without the memory for the
        // texts the error still counts, with texts left empty.
        try {
            watch->first_ = error.Error();
            watch->first_message_ = error.Message();
            watch->first_location_ = std::string(error.File()) + ":" + std::to_string(error.Line());
        } catch (const std::bad_alloc&) {
            watch->ForgetTexts();
        } catch (const std::length_error&) {
            watch->ForgetTexts();
        }
    }
}

void ICEWatch::ForgetTexts() {
    // Clearing frees nothing and allocates nothing.
    first_.clear();
    first_message_.clear();
    first_location_.clear();
}

}  // namespace kest
