// Sampler: equality, the names "sampler" and "sampler_comparison", and its clone.

#include "kest/lang/core/type/sampler.h"

#include "kest/lang/core/type/manager.h"
#include "kest/utils/math/hash.h"

namespace kest::core::type {

// Represents the two sampler types by storing the kind directly as the class bits. Kind() casts it
// back, and the hash, equality, name and clone depend on nothing else.
Sampler::Sampler(SamplerKind kind)
    : Base(Hash(ClassInfo::Of<Sampler>().full_hashcode, kind),
           Flags{},
           static_cast<uint32_t>(kind)) {}

Sampler::~Sampler() = default;

bool Sampler::Equals(const UniqueNode& other) const {
    auto* sampler = other.As<Sampler>();
    return sampler && sampler->Kind() == Kind();
}

std::string Sampler::FriendlyName() const {
    // Whatever is not kSampler gets the comparison name, so a further kind would need its own case
    // here.
    return Kind() == SamplerKind::kSampler ? "sampler" : "sampler_comparison";
}

const Sampler* Sampler::Clone(CloneContext& ctx) const {
    return ctx.dst.types->Get<Sampler>(Kind());
}

}  // namespace kest::core::type
