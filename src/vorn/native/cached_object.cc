#include "vorn/native/cached_object.h"

namespace vorn::native {

CachedObject::~CachedObject() = default;

}  // namespace vorn::native
