// ICEWatch: the thread's chain of watches and the errors they record.

#include "kest/utils/ice/ice_watch.h"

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
        if (watch->count_++ == 0) {
            watch->first_ = error.Error();
            watch->first_message_ = error.Message();
            watch->first_location_ = std::string(error.File()) + ":" + std::to_string(error.Line());
        }
    }
}

}  // namespace kest
