// CompiledShader: the result of one Direct3D shader compile, and its form in the blob cache.

#include "vorn/native/d3d/compiled_shader_d3d.h"

#include <utility>

#include "vorn/native/cache_key.h"
#include "vorn/native/stream/blob_source.h"
#include "vorn/native/stream/byte_vector_sink.h"

namespace vorn::native::d3d {

Blob ToBlob(const CompiledShader& shader) {
    stream::ByteVectorSink sink;
    stream::StreamIn(&sink, shader.shaderBlob, shader.hlslSource, shader.usesVertexIndex,
                     shader.usesInstanceIndex);
    return CreateBlob(std::vector<uint8_t>(std::move(sink)));
}

ResultOrError<CompiledShader> FromBlob(Blob blob) {
    stream::BlobSource source(std::move(blob));
    CompiledShader shader;
    VORN_TRY(stream::StreamOut(&source, &shader.shaderBlob, &shader.hlslSource,
                               &shader.usesVertexIndex, &shader.usesInstanceIndex));
    return shader;
}

}  // namespace vorn::native::d3d
