// TransformTest: the fixture of the IR transform tests: a module built with the builder, its text
// before and after a transform, and the check that the output is valid IR.

#ifndef SRC_KEST_LANG_CORE_IR_TRANSFORM_TRANSFORM_TEST_HELPER_H_
#define SRC_KEST_LANG_CORE_IR_TRANSFORM_TRANSFORM_TEST_HELPER_H_

#include <string>

#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/ir_test_helper.h"

namespace kest::core::ir::transform {

/// The text of a raw string without its first line feed.
inline std::string Text(const char* raw) {
    return raw[0] == '\n' ? std::string(raw + 1) : std::string(raw);
}

/// A module for one case, with the text of its disassembly.
class TransformTest : public IRTestHelper {
  protected:
    /// The module's text, after checking that it is valid IR.
    std::string Str() {
        ExpectValid();
        return Disassemble(mod);
    }
};

}  // namespace kest::core::ir::transform

#endif  // SRC_KEST_LANG_CORE_IR_TRANSFORM_TRANSFORM_TEST_HELPER_H_
