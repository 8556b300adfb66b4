// The part of an object that the device's content caches find by content.

#include "vorn/native/cached_object.h"

namespace vorn::native {

CachedObject::~CachedObject() = default;

}  // namespace vorn::native
