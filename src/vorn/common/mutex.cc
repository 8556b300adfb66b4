// Mutex's constructor and destructor.

#include "vorn/common/mutex.h"

namespace vorn {

Mutex::Mutex() : RefCounted(0) {}

Mutex::~Mutex() = default;

}  // namespace vorn
