// EnumConverter: SPIR-V enumerants to the compiler's enumerations, failing on what has none.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_ENUM_CONVERTER_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_ENUM_CONVERTER_H_

#include <cstdint>

#include "kest/lang/core/address_space.h"
#include "kest/lang/core/builtin_value.h"
#include "kest/lang/core/texel_format.h"
#include "kest/lang/core/texture_dimension.h"
#include "kest/lang/spirv/reader/ast_parser/fail_stream.h"
#include "kest/lang/wgsl/ast/pipeline_stage.h"

namespace kest::spirv::reader::ast_parser {

// Looks up raw SPIR-V numbers in fixed tables that share one failure path: a number without a
// counterpart goes through Fail(), and the caller still receives a value, so success is read from
// the flag.
class EnumConverter {
  public:
    explicit EnumConverter(const FailStream& fail_stream) : fail_stream_(fail_stream) {}

    ast::PipelineStage ToPipelineStage(uint32_t model);
    core::AddressSpace ToAddressSpace(uint32_t storage_class);
    core::BuiltinValue ToBuiltin(uint32_t builtin);
    core::type::TextureDimension ToDim(uint32_t dim, bool arrayed);
    core::TexelFormat ToTexelFormat(uint32_t format);

  private:
    FailStream& Fail() { return fail_stream_.Fail(); }
    // A copy of the caller's stream that holds the same two pointers, so the flag and the text
    // must outlive the converter.
    FailStream fail_stream_;
};

}  // namespace kest::spirv::reader::ast_parser

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_ENUM_CONVERTER_H_
