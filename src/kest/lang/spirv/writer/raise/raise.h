// raise::Raise: the chain of IR passes that brings a core IR module into the shape the SPIR-V
// printer writes one instruction at a time.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_RAISE_RAISE_H_
#define SRC_KEST_LANG_SPIRV_WRITER_RAISE_RAISE_H_

#include "kest/lang/spirv/writer/options.h"
#include "kest/lang/spirv/writer/raise/chain_analyses.h"
#include "kest/utils/result/result.h"

namespace kest::core::ir {
class Module;
}  // namespace kest::core::ir

namespace kest::spirv::writer::raise {

/// Runs the raise passes over `mod` in place, in their fixed order, switched and configured by
/// `options`. Returns the failure of the first pass that fails, unchanged; the passes after it do
/// not run and the module is left as that pass left it. With `check`, each pass is followed by a
/// check of the analyses it declares it keeps (see ChainAnalyses); one that no longer holds is an
/// internal error naming the pass.
Result<SuccessType> Raise(core::ir::Module& mod,
                          const Options& options,
                          AnalysisCheck check = AnalysisCheck::kInDebugBuilds);

}  // namespace kest::spirv::writer::raise

#endif  // SRC_KEST_LANG_SPIRV_WRITER_RAISE_RAISE_H_
