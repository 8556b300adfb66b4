// sem::Module's constructor and destructor.

#include "kest/lang/wgsl/sem/module.h"

#include <utility>

namespace kest::sem {

Module::Module(VectorRef<const ast::Node*> dependency_ordered_declarations,
               sem::Extensions&& extensions)
    : dependency_ordered_declarations_(dependency_ordered_declarations),
      extensions_(std::move(extensions)) {
    // Leave the argument plainly empty, whatever a move leaves.
    extensions = sem::Extensions{};
}

}  // namespace kest::sem
