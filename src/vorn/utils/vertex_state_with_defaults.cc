// The defaults of the vertex state record.
#include "vorn/utils/vertex_state_with_defaults.h"

namespace vorn::utils {

VertexStateWithDefaults::VertexStateWithDefaults() {
    SetVertexLayoutDefaults(vertexBuffers, vertexAttributes);
}

}  // namespace vorn::utils
