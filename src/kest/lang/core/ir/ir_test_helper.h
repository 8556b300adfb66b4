// IRTestHelper: a module, a builder and the type shortcuts that the IR tests share, with the check
// that every module a test builds is valid IR.

#ifndef SRC_KEST_LANG_CORE_IR_IR_TEST_HELPER_H_
#define SRC_KEST_LANG_CORE_IR_IR_TEST_HELPER_H_

#include <string>

#include "gtest/gtest.h"
#include "kest/lang/core/ir/builder.h"
#include "kest/lang/core/ir/disassembler.h"
#include "kest/lang/core/ir/validator.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/bool.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::core::ir {

/// Renders diagnostics one a line: the severity, the message and, for a located one, the text
/// of the disassembly that its range marks, in brackets. The disassembly note is left out.
inline std::string DescribeDiagnostics(const diag::List& list) {
    std::string out;
    for (const diag::Diagnostic& d : list) {
        if (d.message.rfind("# Disassembly", 0) == 0) {
            continue;
        }
        out += d.severity == diag::Severity::Note ? "note: " : "error: ";
        out += d.message;
        const Source::Range& range = d.source.range;
        if (d.source.file != nullptr && range.begin.line > 0) {
            const auto& lines = d.source.file->content.lines;
            const size_t line = range.begin.line;
            if (line <= lines.size() && range.end.line == range.begin.line) {
                const std::string_view text = lines[line - 1];
                const size_t begin = range.begin.column - 1;
                const size_t end = range.end.column - 1;
                if (begin <= end && end <= text.size()) {
                    out += " [" + std::string(text.substr(begin, end - begin)) + "]";
                }
            }
        }
        out += "\n";
    }
    return out;
}

/// A module and a builder over it, with type shortcuts.
class IRModuleForTesting {
  public:
    /// Fails the test with the validator's messages when the module is not valid.
    void ExpectValid() {
        auto result = Validate(mod);
        if (result != Success) {
            ADD_FAILURE() << DescribeDiagnostics(result.Failure().reason) << "\n"
                          << Disassemble(mod);
        }
    }

    /// The validator's messages (without the disassembly note); empty when the module is valid.
    std::string ValidationErrors() {
        auto result = Validate(mod);
        if (result == Success) {
            return "";
        }
        return DescribeDiagnostics(result.Failure().reason);
    }

    const core::type::Type* ty_void() { return mod.Types().GetVoid(); }
    const core::type::Type* ty_bool() { return mod.Types().GetBool(); }
    const core::type::Type* ty_i32() { return mod.Types().GetI32(); }
    const core::type::Type* ty_u32() { return mod.Types().GetU32(); }
    const core::type::Type* ty_f32() { return mod.Types().GetF32(); }
    const core::type::Type* ty_vec(const core::type::Type* element, uint32_t width) {
        return mod.Types().GetVec(element, width);
    }
    const core::type::Pointer* ty_ptr(core::AddressSpace space, const core::type::Type* store) {
        return mod.Types().GetPtr(space, store, core::Access::kReadWrite);
    }
    const core::type::Pointer* ty_function_ptr(const core::type::Type* store) {
        return ty_ptr(core::AddressSpace::kFunction, store);
    }

    Module mod;
    Builder b{mod};
};

/// The fixture of the IR tests.
class IRTestHelper : public testing::Test, public IRModuleForTesting {};

}  // namespace kest::core::ir

#endif  // SRC_KEST_LANG_CORE_IR_IR_TEST_HELPER_H_
