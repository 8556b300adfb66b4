// Sampler: the sampler and sampler_comparison types.

#ifndef SRC_KEST_LANG_CORE_TYPE_SAMPLER_H_
#define SRC_KEST_LANG_CORE_TYPE_SAMPLER_H_

#include <string>

#include "kest/lang/core/sampler_kind.h"
#include "kest/lang/core/type/type.h"

namespace kest::core::type {

/// `sampler` or `sampler_comparison`.
class Sampler final : public Castable<Sampler, Type> {
  public:
    KEST_CLASS_RECORD(kest::core::type::Sampler);
    using SkipsDestructor = Sampler;

    explicit Sampler(SamplerKind kind);
    ~Sampler() override;

    bool Equals(const UniqueNode& other) const override;
    std::string FriendlyName() const override;
    const Sampler* Clone(CloneContext& ctx) const override;

    // The kind is the class's bits.
    SamplerKind Kind() const { return static_cast<SamplerKind>(ClassBits()); }
    bool IsComparison() const { return Kind() == SamplerKind::kComparisonSampler; }
};

}  // namespace kest::core::type

#endif  // SRC_KEST_LANG_CORE_TYPE_SAMPLER_H_
