// ASTPrinter: builds the SPIR-V module of a sanitised program and writes it out as words.

#ifndef SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_AST_PRINTER_H_
#define SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_AST_PRINTER_H_

#include <cstdint>
#include <vector>

#include "kest/lang/spirv/writer/ast_printer/builder.h"

namespace kest::spirv::writer {

/// The syntax-tree road's printer: a builder over a sanitised program and the words it gives.
class ASTPrinter {
  public:
    /// A printer over `program`, which must outlive it. The flags go to the builder.
    ASTPrinter(const Program& program,
               bool zero_initialize_workgroup_memory,
               bool require_subgroup_uniform_control_flow,
               BuilderSteps steps = {});
    ~ASTPrinter();

    /// Builds the module and, when that succeeds, writes its header and instructions. False when
    /// the build failed, the builder's diagnostics then saying what they can, or when an
    /// instruction was too large to encode, with an error that says which.
    bool Generate();

    /// The words written by a successful Generate.
    const std::vector<uint32_t>& Result() const { return result_; }
    std::vector<uint32_t>& Result() { return result_; }

    /// The program's diagnostics with the builder's own.
    const diag::List& Diagnostics() const { return builder_.Diagnostics(); }

  private:
    Builder builder_;
    std::vector<uint32_t> result_;
};

}  // namespace kest::spirv::writer

#endif  // SRC_KEST_LANG_SPIRV_WRITER_AST_PRINTER_AST_PRINTER_H_
