// DeclaredChain: the internal compiler error of a step that broke an analysis it declares.

#include "kest/utils/chain/declared_chain.h"

#include "kest/utils/ice/ice.h"

namespace kest::chain_detail {

void ReportBrokenStep(std::string_view kind, std::string_view step, std::string_view wrong) {
    KEST_ICE << "the " << kind << " " << step << " does not keep " << wrong;
}

}  // namespace kest::chain_detail
