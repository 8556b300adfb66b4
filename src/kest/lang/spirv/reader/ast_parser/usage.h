// Usage: how a sampler or image memory object is used, which decides its WGSL handle type.

#ifndef SRC_KEST_LANG_SPIRV_READER_AST_PARSER_USAGE_H_
#define SRC_KEST_LANG_SPIRV_READER_AST_PARSER_USAGE_H_

#include <string>

#include "kest/utils/text/string_stream.h"

namespace kest::spirv::reader::ast_parser {

class Usage {
  public:
    bool IsSampler() const { return is_sampler_; }
    bool IsComparisonSampler() const { return is_comparison_sampler_; }
    bool IsTexture() const { return is_texture_; }
    bool IsSampledTexture() const { return is_sampled_; }
    bool IsMultisampledTexture() const { return is_multisampled_; }
    bool IsDepthTexture() const { return is_depth_; }
    bool IsStorageReadTexture() const { return is_storage_read_; }
    bool IsStorageWriteTexture() const { return is_storage_write_; }
    bool IsStorageTexture() const { return is_storage_read_ || is_storage_write_; }

    void AddSampler();
    void AddComparisonSampler();
    void AddTexture();
    void AddSampledTexture();
    void AddMultisampledTexture();
    void AddDepthTexture();
    void AddStorageReadTexture();
    void AddStorageWriteTexture();
    /// Sets every flag that `other` has.
    void Add(const Usage& other);

    /// False for combinations no handle type has.
    bool IsValid() const;
    /// Valid, and enough is known to pick a type.
    bool IsComplete() const;

    bool operator==(const Usage& other) const;

    std::string ToString() const;

  private:
    bool is_sampler_ = false;
    bool is_comparison_sampler_ = false;
    bool is_texture_ = false;
    bool is_sampled_ = false;
    bool is_multisampled_ = false;
    bool is_depth_ = false;
    bool is_storage_read_ = false;
    bool is_storage_write_ = false;
};

StringStream& operator<<(StringStream& out, const Usage& usage);

}  // namespace kest::spirv::reader::ast_parser

#endif  // SRC_KEST_LANG_SPIRV_READER_AST_PARSER_USAGE_H_
