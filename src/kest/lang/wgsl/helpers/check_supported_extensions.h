// CheckSupportedExtensions: whether a writer supports every extension a module enables.

#ifndef SRC_KEST_LANG_WGSL_HELPERS_CHECK_SUPPORTED_EXTENSIONS_H_
#define SRC_KEST_LANG_WGSL_HELPERS_CHECK_SUPPORTED_EXTENSIONS_H_

#include <string_view>

#include "kest/lang/wgsl/extension.h"
#include "kest/utils/containers/vector.h"

namespace kest::ast {
class Module;
}  // namespace kest::ast
namespace kest::diag {
class List;
}  // namespace kest::diag

namespace kest::wgsl {

/// True when every extension that `module` enables is in `supported`. Otherwise appends one error
/// to `diagnostics`, at the first unsupported extension, naming `writer_name` and that extension,
/// and returns false.
bool CheckSupportedExtensions(std::string_view writer_name,
                              const ast::Module& module,
                              diag::List& diagnostics,
                              VectorRef<wgsl::Extension> supported);

}  // namespace kest::wgsl

#endif  // SRC_KEST_LANG_WGSL_HELPERS_CHECK_SUPPORTED_EXTENSIONS_H_
