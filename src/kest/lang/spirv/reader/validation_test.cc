// Tests of the reader's validation of the words: modules whose ids SPIRV-Tools would be slow to
// name for its messages are decided as SPIRV-Tools decides them, with the index of the module's
// own instruction in each message, and ordinary modules keep SPIRV-Tools' own messages.

#include <cstdint>
#include <string>
#include <vector>

#include "bench/equal_types_module.h"
#include "gtest/gtest.h"
#include "kest/lang/spirv/reader/deep_types_for_testing.h"
#include "kest/lang/spirv/reader/reader.h"
#include "kest/lang/spirv/reader/reader_test_helper.h"
#include "kest/lang/wgsl/program/program.h"
#include "spirv-tools/libspirv.hpp"

namespace kest::spirv::reader {
namespace {

using kest::bench::EqualTypes;
using kest::bench::EqualTypesModule;

/// The 1-based index of the first instruction of an opcode.
size_t IndexOf(const std::vector<uint32_t>& words, uint32_t opcode) {
    size_t index = 1;
    for (size_t at = 5; at < words.size(); at += words[at] >> 16, ++index) {
        if ((words[at] & 0xFFFF) == opcode) {
            return index;
        }
    }
    return 0;
}

size_t InstructionCount(const std::vector<uint32_t>& words) {
    size_t count = 0;
    for (size_t at = 5; at < words.size(); at += words[at] >> 16) {
        ++count;
    }
    return count;
}

/// The module of NamesPastTheBoundAssembly with its bound set as it says.
std::vector<uint32_t> NamesPastTheBound(const std::vector<uint32_t>& ids, uint32_t equal_names) {
    std::vector<uint32_t> words;
    EXPECT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
                    .Assemble(test::NamesPastTheBoundAssembly(ids, equal_names), &words,
                              SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS));
    if (!words.empty()) {
        words[3] = test::kFirstEquallyNamedId + equal_names;
    }
    return words;
}

/// The reader's error text for the load at the end of EqualTypesModule(…, invalid), ids by
/// number.
std::string LoadError(const std::vector<uint32_t>& words, size_t count) {
    const std::string variable = std::to_string(8 + count + 1);
    const std::string loaded = std::to_string(8 + count + 2);
    return "line:" + std::to_string(IndexOf(words, 61)) +
           ": OpLoad Result Type <id> '4[%4]' does not match Pointer <id> '" + variable + "[%" +
           variable + "]'s type.\n  %" + loaded + " = OpLoad %4 %" + variable + "\n";
}

// Equal types with an extension the validator warns of make SPIRV-Tools name every id of the
// module, for the warning and for an error, even with friendly names off: 4,096 took 3.4 s to
// read and 6.6 s to refuse, 65,536 had no verdict in 300 s. Equal debug names are numbered one by
// one too, also those of ids no instruction defines (8,192 took 13 s). And 42,043 debug names of
// ids past the bound took 3 to 5 s in the validator's tables. Each is decided in time that grows
// with its words.
TEST(SpirvReaderValidationTest, ModulesSlowToNameAreDecided) {
    struct Case {
        std::string name;
        std::vector<uint32_t> words;
        /// The error's text; empty when the module reads.
        std::string error;
    };
    std::vector<Case> cases;
    for (const size_t count : {size_t{4096}, size_t{65536}}) {
        const std::string arrays = std::to_string(count) + " arrays, unknown extension";
        cases.push_back({arrays, EqualTypesModule(EqualTypes::kArrays, count, false, true), ""});
        std::vector<uint32_t> invalid = EqualTypesModule(EqualTypes::kArrays, count, true, true);
        const std::string error = LoadError(invalid, count);
        cases.push_back({arrays + ", invalid", std::move(invalid), error});
    }
    const std::vector<uint32_t> colliding = test::CollidingIds(42043);
    cases.push_back({"names past the bound", NamesPastTheBound(colliding, 0),
                     "id 42043 is not less than the module's id bound 5"});
    cases.push_back({"names past the bound after 4,096 equal names",
                     NamesPastTheBound(colliding, 4096),
                     "id 42043 is not less than the module's id bound 4101"});
    // Equal debug names of ids no instruction defines, and an instruction out of its place.
    std::vector<uint32_t> undefined = NamesPastTheBound({}, 8192);
    undefined.insert(undefined.end(), {2 << 16 | 17, 1});  // OpCapability Shader
    cases.push_back({"8,192 equal names of undefined ids", undefined,
                     "line:" + std::to_string(InstructionCount(undefined)) +
                         ": Capability cannot appear in a function declaration\n"
                         "  OpCapability Shader\n"});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_FALSE(test.words.empty());
        const Program program = Read(test.words);
        if (test.error.empty()) {
            EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        } else {
            EXPECT_FALSE(program.IsValid());
            EXPECT_EQ(program.Diagnostics().Str(), "error: " + test.error);
        }
    }
}

// Modules SPIRV-Tools names cheaply keep its own messages, with ids named after their types; so
// do modules with a few ids past the bound, which the validator refuses quickly.
TEST(SpirvReaderValidationTest, OrdinaryModulesKeepSpirvToolsMessages) {
    struct Case {
        std::string name;
        std::vector<uint32_t> words;
        /// A name SPIRV-Tools gives an id in its messages, or empty.
        std::string friendly_name;
    };
    std::vector<Case> cases = {
        {"arrays", EqualTypesModule(EqualTypes::kArrays, 64, true), "%uint"},
        {"arrays, unknown extension", EqualTypesModule(EqualTypes::kArrays, 64, true, true),
         "%uint"},
        {"pointers", EqualTypesModule(EqualTypes::kPointers, 64, true), "%uint"},
        {"names past the bound", NamesPastTheBound(test::CollidingIds(100), 0), ""},
    };
    // A result past the bound that no type names.
    std::vector<uint32_t> low_bound = EqualTypesModule(EqualTypes::kPointers, 8, false);
    low_bound[3] = 17;
    cases.push_back({"a result past the bound", low_bound, ""});
    // A debug name whose index the validator gives, after equal names it numbers.
    std::vector<uint32_t> misplaced = NamesPastTheBound({}, 64);
    misplaced.insert(misplaced.end(), {2 << 16 | 17, 1});  // OpCapability Shader
    cases.push_back({"64 equal names, then a misplaced instruction", misplaced, ""});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string expected = test::ValidatorErrors(test.words);
        if (!test.friendly_name.empty()) {
            EXPECT_NE(expected.find(test.friendly_name), std::string::npos) << expected;
        }
        const Program program = Read(test.words);
        EXPECT_FALSE(program.IsValid());
        EXPECT_EQ(program.Diagnostics().Str(), "error: " + expected);
    }
}

}  // namespace
}  // namespace kest::spirv::reader
