// DeclaredChain: the internal compiler errors of a chain declared or run against its declaration.

#include "kest/utils/chain/declared_chain.h"

#include "kest/utils/ice/ice.h"

namespace kest::chain_detail {

void ReportBrokenStep(std::string_view kind, std::string_view step, std::string_view wrong) {
    KEST_ICE << "the " << kind << " " << step << " does not keep " << wrong;
}

void ReportNothingToExtend(std::string_view kind) {
    KEST_ICE << "a " << kind << " stands for others in a chain of no steps";
}

}  // namespace kest::chain_detail
