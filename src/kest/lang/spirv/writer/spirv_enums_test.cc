// The writer's SPIR-V numbers checked against the SPIRV-Headers grammar files.

#include "kest/lang/spirv/writer/spirv_enums.h"

#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "kest/lang/spirv/writer/spirv_grammar_autogen.h"

namespace kest::spirv::writer {
namespace {

struct WriterEntry {
    const char* kind;
    const char* name;
    uint32_t value;
};

constexpr WriterEntry kWriterEntries[] = {
#define KEST_SPIRV_OP(name, value) {"Op", "Op" #name, value},
#define KEST_SPIRV_ENUMERANT(kind, name, value) {#kind, #name, value},
#include "kest/lang/spirv/writer/spirv_enums.def"
#undef KEST_SPIRV_OP
#undef KEST_SPIRV_ENUMERANT
};

/// The grammar's number for a name of a kind; some enumerants carry their kind in their name
/// (PackedVectorFormat4x8Bit).
const grammar::Entry* FindInGrammar(std::string_view kind, std::string_view name) {
    const std::string prefixed = std::string(kind) + std::string(name);
    for (const grammar::Entry& entry : grammar::kEntries) {
        if (entry.kind == kind && (entry.name == name || entry.name == prefixed)) {
            return &entry;
        }
    }
    return nullptr;
}

TEST(SpirvEnumsTest, EveryNumberIsTheGrammars) {
    for (const WriterEntry& entry : kWriterEntries) {
        SCOPED_TRACE(std::string(entry.kind) + " " + entry.name);
        const grammar::Entry* found = FindInGrammar(entry.kind, entry.name);
        ASSERT_NE(found, nullptr) << "not in the grammar";
        EXPECT_EQ(found->value, entry.value);
    }
}

TEST(SpirvEnumsTest, ConstantsFollowTheList) {
    // The generated constants and the test's table come from the same lines: a spot check that
    // the names are pasted as intended.
    EXPECT_EQ(OpTypeVoid, 19u);
    EXPECT_EQ(CapabilityShader, 1u);
    EXPECT_EQ(Dim1D, 0u);
    EXPECT_EQ(PackedVectorFormat4x8Bit, 0u);
    EXPECT_EQ(GLSLstd450NClamp, 81u);
    EXPECT_EQ(ImageOperandsSample, 0x40u);
}

}  // namespace
}  // namespace kest::spirv::writer
