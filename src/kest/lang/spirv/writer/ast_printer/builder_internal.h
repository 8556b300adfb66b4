// Builder internals: the helpers that several of the builder's files share.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_BUILDER_INTERNAL_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_BUILDER_INTERNAL_H_

#include <string>

#include "kest/utils/symbol/symbol.h"

namespace kest::spirv::writer {

/// The name of a symbol, for messages and debug names.
inline std::string NameOf(Symbol symbol) {
    return symbol.Name();
}

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_BUILDER_INTERNAL_H_
