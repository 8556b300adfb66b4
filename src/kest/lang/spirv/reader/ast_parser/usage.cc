// Usage: recording, merging, checking and printing handle uses.

#include "kest/lang/spirv/reader/ast_parser/usage.h"

namespace kest::spirv::reader::ast_parser {

// The Add methods only ever set flags, so the order in which uses are recorded does not matter.
// Each also sets the more general flags its use implies, which `IsValid` relies on.
void Usage::AddSampler() {
    is_sampler_ = true;
}
void Usage::AddComparisonSampler() {
    AddSampler();
    is_comparison_sampler_ = true;
}
void Usage::AddTexture() {
    is_texture_ = true;
}
void Usage::AddSampledTexture() {
    AddTexture();
    is_sampled_ = true;
}
// Sets three flags through the chain: texture, sampled and multisampled.
void Usage::AddMultisampledTexture() {
    AddSampledTexture();
    is_multisampled_ = true;
}
void Usage::AddDepthTexture() {
    AddSampledTexture();
    is_depth_ = true;
}
// Leaves the sampled flag alone, because sampled and storage uses exclude each other.
void Usage::AddStorageReadTexture() {
    AddTexture();
    is_storage_read_ = true;
}
void Usage::AddStorageWriteTexture() {
    AddTexture();
    is_storage_write_ = true;
}

// Merging is a plain OR, so repeating it changes nothing. Two valid usages can merge into an
// invalid one, such as a sampled texture with a storage write, so validity has to be checked after
// the merge.
void Usage::Add(const Usage& other) {
    is_sampler_ |= other.is_sampler_;
    is_comparison_sampler_ |= other.is_comparison_sampler_;
    is_texture_ |= other.is_texture_;
    is_sampled_ |= other.is_sampled_;
    is_multisampled_ |= other.is_multisampled_;
    is_depth_ |= other.is_depth_;
    is_storage_read_ |= other.is_storage_read_;
    is_storage_write_ |= other.is_storage_write_;
}

bool Usage::IsValid() const {
    if (is_comparison_sampler_ && !is_sampler_) {
        return false;
    }
    if ((is_sampled_ || is_multisampled_ || is_depth_ || IsStorageTexture()) && !is_texture_) {
        return false;
    }
    if (is_texture_ && is_multisampled_ && !is_sampled_) {
        return false;
    }
    if (is_texture_ && is_depth_ && !is_sampled_) {
        return false;
    }
    // The checks above hold for whatever the Add methods build. This one and the next catch real
    // conflicts between recorded uses.
    if (is_sampled_ && IsStorageTexture()) {
        return false;
    }
    if (is_sampler_ && IsStorageTexture()) {
        return false;
    }
    return true;
}

// An empty usage, or a texture with no further detail, is valid but not complete. A sampler flag
// is enough by itself.
bool Usage::IsComplete() const {
    if (!IsValid()) {
        return false;
    }
    return is_sampler_ || (is_texture_ && (is_sampled_ || IsStorageTexture()));
}

bool Usage::operator==(const Usage& other) const {
    return is_sampler_ == other.is_sampler_ &&
           is_comparison_sampler_ == other.is_comparison_sampler_ &&
           is_texture_ == other.is_texture_ && is_sampled_ == other.is_sampled_ &&
           is_multisampled_ == other.is_multisampled_ && is_depth_ == other.is_depth_ &&
           is_storage_read_ == other.is_storage_read_ &&
           is_storage_write_ == other.is_storage_write_;
}

// A comparison sampler prints as "Usage(Sampler( comparison ))" and an empty usage as "Usage()".
// Texture details appear only when the texture flag is set.
std::string Usage::ToString() const {
    std::string out = "Usage(";
    if (is_sampler_) {
        out += "Sampler(";
        if (is_comparison_sampler_) {
            out += " comparison";
        }
        out += " )";
    }
    if (is_texture_) {
        out += "Texture(";
        if (is_sampled_) {
            out += " is_sampled";
        }
        if (is_multisampled_) {
            out += " ms";
        }
        if (is_depth_) {
            out += " depth";
        }
        if (is_storage_read_) {
            out += " read";
        }
        if (is_storage_write_) {
            out += " write";
        }
        out += " )";
    }
    return out + ")";
}

StringStream& operator<<(StringStream& out, const Usage& usage) {
    return out << usage.ToString();
}

}  // namespace kest::spirv::reader::ast_parser
