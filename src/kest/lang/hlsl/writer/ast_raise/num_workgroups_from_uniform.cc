// NumWorkgroupsFromUniform: the num_workgroups input read from a uniform buffer.

#include "kest/lang/hlsl/writer/ast_raise/num_workgroups_from_uniform.h"

namespace kest::hlsl::writer {

NumWorkgroupsFromUniform::NumWorkgroupsFromUniform() = default;
NumWorkgroupsFromUniform::~NumWorkgroupsFromUniform() = default;

ast::transform::Transform::ApplyResult NumWorkgroupsFromUniform::Apply(
    const Program&,
    const ast::transform::DataMap&,
    ast::transform::DataMap&) const {
    return std::nullopt;
}

}  // namespace kest::hlsl::writer
namespace kest::hlsl::writer {
NumWorkgroupsFromUniform::Config::Config(std::optional<BindingPoint> bp) : binding_point(bp) {}
NumWorkgroupsFromUniform::Config::Config(const Config&) = default;
NumWorkgroupsFromUniform::Config::~Config() = default;
}  // namespace kest::hlsl::writer
