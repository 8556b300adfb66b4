// TruncateInterstageVariables: the smaller output structure and its filling function.

#include "kest/lang/hlsl/writer/ast_raise/truncate_interstage_variables.h"

namespace kest::hlsl::writer {

TruncateInterstageVariables::TruncateInterstageVariables() = default;
TruncateInterstageVariables::~TruncateInterstageVariables() = default;

ast::transform::Transform::ApplyResult TruncateInterstageVariables::Apply(
    const Program&,
    const ast::transform::DataMap&,
    ast::transform::DataMap&) const {
    return std::nullopt;
}

}  // namespace kest::hlsl::writer
namespace kest::hlsl::writer {
TruncateInterstageVariables::Config::Config() = default;
TruncateInterstageVariables::Config::Config(const Config&) = default;
TruncateInterstageVariables::Config& TruncateInterstageVariables::Config::operator=(const Config&) =
    default;
TruncateInterstageVariables::Config::~Config() = default;
}  // namespace kest::hlsl::writer
