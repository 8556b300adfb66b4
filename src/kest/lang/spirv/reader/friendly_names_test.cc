// Tests of FriendlyNames: its names against the ones spirv-dis prints for the same words, and the
// cost it finds for shapes whose naming grows faster than the module.

#include "kest/lang/spirv/reader/friendly_names.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/equal_types_module.h"
#include "gtest/gtest.h"

namespace kest::spirv::reader {
namespace {

using kest::bench::EqualTypes;
using kest::bench::EqualTypesModule;

std::vector<uint32_t> ReadWords(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

// The words of one instruction.
template <typename... Operands>
std::vector<uint32_t> Instruction(uint32_t opcode, Operands... operands) {
    return {static_cast<uint32_t>(sizeof...(operands) + 1) << 16 | opcode,
            static_cast<uint32_t>(operands)...};
}

// A literal string's words.
std::vector<uint32_t> String(const std::string& text) {
    std::vector<uint32_t> words(text.size() / 4 + 1, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        words[i / 4] |= static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << (8 * (i % 4));
    }
    return words;
}

// OpName %target "text".
std::vector<uint32_t> Name(uint32_t target, const std::string& text) {
    std::vector<uint32_t> string = String(text);
    std::vector<uint32_t> words = {static_cast<uint32_t>(string.size() + 2) << 16 | 5, target};
    words.insert(words.end(), string.begin(), string.end());
    return words;
}

// A module of the instructions, with a header whose bound is `bound`.
std::vector<uint32_t> Module(uint32_t bound, const std::vector<std::vector<uint32_t>>& body) {
    std::vector<uint32_t> words = {0x07230203, 0x00010300, 0, bound, 0};
    for (const std::vector<uint32_t>& instruction : body) {
        words.insert(words.end(), instruction.begin(), instruction.end());
    }
    return words;
}

class SpirvDis : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::system("command -v spirv-dis >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "spirv-dis is not installed";
        }
        path_ = ::testing::TempDir() + "kest_friendly_names_" + std::to_string(::getpid()) + ".spv";
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // spirv-dis's name for each result id: its line with raw ids beside the same line with names.
    std::map<uint32_t, std::string> NamesOfResults(const std::vector<uint32_t>& words) {
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(words.data()),
                   static_cast<std::streamsize>(words.size() * 4));
        std::istringstream raw(Run("spirv-dis --no-color --raw-id '" + path_ + "'"));
        std::istringstream named(Run("spirv-dis --no-color '" + path_ + "'"));
        std::map<uint32_t, std::string> names;
        std::string raw_line;
        std::string named_line;
        while (std::getline(raw, raw_line) && std::getline(named, named_line)) {
            const std::string id = ResultOf(raw_line);
            if (!id.empty()) {
                names[static_cast<uint32_t>(std::stoul(id))] = ResultOf(named_line);
            }
        }
        return names;
    }

  private:
    static std::string Run(const std::string& command) {
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot run " << command;
            return output;
        }
        char buffer[4096];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            output.append(buffer, read);
        }
        EXPECT_EQ(pclose(pipe), 0) << command;
        return output;
    }
    // The name in "   %name = Op…", or empty.
    static std::string ResultOf(const std::string& line) {
        const size_t percent = line.find_first_not_of(' ');
        const size_t equals = line.find(" = ");
        if (percent == std::string::npos || line[percent] != '%' || equals == std::string::npos) {
            return "";
        }
        return line.substr(percent + 1, equals - percent - 1);
    }

    std::string path_;
};

void ExpectSameNames(const std::map<uint32_t, std::string>& expected, const FriendlyNames& names) {
    EXPECT_FALSE(expected.empty());
    for (const auto& [id, name] : expected) {
        const std::string* found = names.NameOf(id);
        ASSERT_NE(found, nullptr) << "id " << id;
        EXPECT_EQ(*found, name) << "id " << id;
    }
}

// Every name SPIRV-Tools makes: debug names with characters it replaces and names that collide
// (also with numbered names already taken), built-ins, each kind of type and of float literal.
TEST_F(SpirvDis, NamesAreSpirvToolsNames) {
    enum : uint32_t {
        kFloat = 1,
        kHalf,
        kDouble,
        kUint,
        kInt,
        kLong,
        kI24,
        kVector,
        kMatrix,
        kBool,
        kVoid,
        kVar,
        // kVar + 1 to kVar + 4 are results named by debug names or built-ins.
        kFirstFree = kVar + 5
    };
    std::vector<std::vector<uint32_t>> body = {
        Instruction(17, 1),      // OpCapability Shader
        Instruction(17, 9),      // OpCapability Float16
        Instruction(17, 10),     // OpCapability Float64
        Instruction(17, 11),     // OpCapability Int64
        Instruction(14, 0, 1),   // OpMemoryModel Logical GLSL450
        Name(kVar, "my.var"),    // Sanitized
        Name(kVoid, "float_1"),  // Taken later by a constant's name
        Name(kBool, "v4float"),  // Taken before the vector's name
        Name(kVar + 1, "v4float"),
        Name(kVar + 2, ""),
        Instruction(71, kVar + 3, 11, 0),   // OpDecorate BuiltIn Position
        Instruction(71, kVar + 4, 11, 28),  // OpDecorate BuiltIn GlobalInvocationId
        Instruction(71, kVar, 11, 0),       // Named already
        Instruction(22, kFloat, 32),
        Instruction(22, kHalf, 16),
        Instruction(22, kDouble, 64),
        Instruction(21, kUint, 32, 0),
        Instruction(21, kInt, 32, 1),
        Instruction(21, kLong, 64, 1),
        Instruction(21, kI24, 24, 1),
        Instruction(23, kVector, kFloat, 4),
        Instruction(24, kMatrix, kVector, 3),
        Instruction(20, kBool),
        Instruction(19, kVoid),
    };
    uint32_t id = kFirstFree;
    // Floats of each class, and equal constants.
    for (uint32_t bits : {0x3F800000u, 0x3F800000u, 0x3F800000u, 0x80000000u, 0x00000001u,
                          0x7F800000u, 0xFF800000u, 0x7FC00001u, 0x501502F9u, 0x2EDBE6FFu}) {
        body.push_back(Instruction(43, kFloat, id++, bits));
    }
    for (uint32_t bits : {0x3C00u, 0x0001u, 0x7C00u}) {
        body.push_back(Instruction(43, kHalf, id++, bits));
    }
    for (auto [low, high] : {std::pair{0u, 0x3FF00000u}, {1u, 0u}, {0x9999999Au, 0x3FB99999u}}) {
        body.push_back(Instruction(43, kDouble, id++, low, high));
    }
    const uint32_t minus_one = id++;
    body.push_back(Instruction(43, kInt, minus_one, 0xFFFFFFFFu));
    body.push_back(Instruction(43, kLong, id++, 0xFFFFFFFEu, 0xFFFFFFFFu));
    const uint32_t four = id++;
    body.push_back(Instruction(43, kUint, four, 4));
    body.push_back(Instruction(41, kBool, id++));  // OpConstantTrue
    body.push_back(Instruction(42, kBool, id++));  // OpConstantFalse
    // Equal arrays, an array of arrays and runtime arrays; pointers of every storage class.
    const uint32_t array = id;
    for (int i = 0; i < 3; ++i) {
        body.push_back(Instruction(28, id++, kFloat, four));
    }
    body.push_back(Instruction(28, id++, array, four));
    body.push_back(Instruction(29, id++, kVector));
    body.push_back(Instruction(29, id++, kVector));
    for (uint32_t storage_class :
         {0u,    1u,    2u,    3u,    4u,    5u,    6u,    7u,    8u,    9u,    10u,   11u,   12u,
          5328u, 5329u, 5338u, 5339u, 5342u, 5343u, 5349u, 5385u, 5402u, 5605u, 5936u, 5937u, 6u}) {
        body.push_back(Instruction(32, id++, storage_class, kFloat));
    }
    const uint32_t structure = id++;
    body.push_back(Instruction(30, structure, kFloat, kVector));
    for (uint32_t qualifier : {0u, 1u, 2u}) {
        body.push_back(Instruction(38, id++, qualifier));  // OpTypePipe
    }
    for (uint32_t opcode : {34u, 35u, 36u, 37u, 322u, 327u}) {
        body.push_back(Instruction(opcode, id++));  // Event, DeviceEvent, ReserveId, Queue, …
    }
    std::vector<uint32_t> opaque = {0, id++};
    const std::vector<uint32_t> opaque_name = String("an opaque-type");
    opaque.insert(opaque.end(), opaque_name.begin(), opaque_name.end());
    opaque[0] = static_cast<uint32_t>(opaque.size()) << 16 | 31;
    body.push_back(opaque);
    // Results named by their numbers.
    body.push_back(Instruction(46, structure, id++));  // OpConstantNull
    body.push_back(Instruction(46, kVector, kVar + 3));
    body.push_back(Instruction(46, kVector, kVar + 4));
    body.push_back(Instruction(46, kVector, kVar));
    body.push_back(Instruction(46, kVector, kVar + 1));
    body.push_back(Instruction(46, kVector, kVar + 2));
    const std::vector<uint32_t> words = Module(id, body);

    const std::map<uint32_t, std::string> expected = NamesOfResults(words);
    const FriendlyNames names(words.data(), words.size(), UINT64_MAX);
    ExpectSameNames(expected, names);
    EXPECT_TRUE(names.WithinBudget());
    EXPECT_EQ(names.FirstIdPastBound(), 0u);
}

// The SPIR-V that the fuzzers start from: what the SPIR-V writer makes and what glslang makes.
TEST_F(SpirvDis, NamesOfTheCorpusAreSpirvToolsNames) {
    const char* source = std::getenv("VORN_SOURCE_DIR");
    if (source == nullptr) {
        GTEST_SKIP() << "VORN_SOURCE_DIR is not set";
    }
    int files = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(source) + "/fuzz/corpus/spirv")) {
        if (entry.path().extension() != ".spv") {
            continue;
        }
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<uint32_t> words = ReadWords(entry.path().string());
        const FriendlyNames names(words.data(), words.size(), UINT64_MAX);
        ExpectSameNames(NamesOfResults(words), names);
        ++files;
    }
    EXPECT_GT(files, 50);
}

// The k-th of k equal types costs SPIRV-Tools k tries: the cost grows as the count's square.
TEST(FriendlyNames, EqualTypesCostTheSquareOfTheirCount) {
    for (EqualTypes shape : {EqualTypes::kArrays, EqualTypes::kPointers}) {
        SCOPED_TRACE(shape == EqualTypes::kArrays ? "arrays" : "pointers");
        const std::vector<uint32_t> small = EqualTypesModule(shape, 256, false);
        const std::vector<uint32_t> large = EqualTypesModule(shape, 1024, false);
        const FriendlyNames small_names(small.data(), small.size(), UINT64_MAX);
        const FriendlyNames large_names(large.data(), large.size(), UINT64_MAX);
        // Four times the types, sixteen times the cost; the rest of the module is linear.
        EXPECT_GT(large_names.Cost(), 14 * small_names.Cost());
    }
}

// Names that hold their operands' names twice double per type: 64 of them would be longer than
// memory. The pass stops at the budget, and its own work stays within it.
TEST(FriendlyNames, StopsAtTheBudget) {
    enum : uint32_t { kFloat = 1, kFirst };
    std::vector<std::vector<uint32_t>> body = {Instruction(17, 1), Instruction(14, 0, 1),
                                               Instruction(22, kFloat, 32)};
    uint32_t previous = kFloat;
    for (uint32_t id = kFirst; id < kFirst + 64; ++id) {
        body.push_back(Instruction(28, id, previous, previous));  // OpTypeArray %previous %previous
        previous = id;
    }
    const std::vector<uint32_t> words = Module(kFirst + 64, body);
    const uint64_t budget = uint64_t{1} << 24;
    const FriendlyNames names(words.data(), words.size(), budget);
    EXPECT_FALSE(names.WithinBudget());
    // No name it kept is longer than the budget allows.
    for (uint32_t id = kFirst; id < kFirst + 64; ++id) {
        if (const std::string* name = names.NameOf(id)) {
            EXPECT_LE(name->size(), 2 * budget);
        }
    }
}

TEST(FriendlyNames, FindsIdsPastTheBound) {
    const std::vector<uint32_t> valid = EqualTypesModule(EqualTypes::kArrays, 4, false);
    EXPECT_EQ(FriendlyNames(valid.data(), valid.size(), UINT64_MAX).FirstIdPastBound(), 0u);
    std::vector<uint32_t> low_bound = valid;
    low_bound[3] = 9;
    const FriendlyNames names(low_bound.data(), low_bound.size(), UINT64_MAX);
    EXPECT_EQ(names.Bound(), 9u);
    // The second of the arrays, %8 to %11.
    EXPECT_EQ(names.FirstIdPastBound(), 9u);
    // Past the budget nothing more is named, but every instruction is still read for them.
    const FriendlyNames unnamed(low_bound.data(), low_bound.size(), 0);
    EXPECT_FALSE(unnamed.WithinBudget());
    EXPECT_EQ(unnamed.FirstIdPastBound(), 9u);
}

// The copy whose ids are named by number costs SPIRV-Tools little to name, however much the module
// costs: names numbered one by one (of types, and of ids that no instruction defines) and names
// that double per type.
TEST(NumberNamed, CopiesCostLittleToName) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
    };
    std::vector<Case> cases = {
        {"arrays", EqualTypesModule(EqualTypes::kArrays, 4096, true, true)},
        {"pointers", EqualTypesModule(EqualTypes::kPointers, 4096, true)},
    };
    enum : uint32_t { kFloat = 1, kFirst };
    std::vector<std::vector<uint32_t>> undefined = {Instruction(17, 1), Instruction(14, 0, 1)};
    for (uint32_t id = kFirst; id < kFirst + 4096; ++id) {
        undefined.push_back(Name(id, "x"));
    }
    cases.push_back({"equal names of undefined ids", Module(kFirst + 4096, undefined)});
    std::vector<std::vector<uint32_t>> doubling = {Instruction(17, 1), Instruction(14, 0, 1),
                                                   Instruction(22, kFloat, 32)};
    for (uint32_t id = kFirst; id < kFirst + 40; ++id) {
        doubling.push_back(Instruction(28, id, id - 1, id - 1));  // OpTypeArray %previous %previous
    }
    cases.push_back({"names that double", Module(kFirst + 40, doubling)});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(FriendlyNames(test.words.data(), test.words.size(),
                                   FriendlyNameBudget(test.words.size()))
                         .WithinBudget());
        const NumberNamedModule copy = NumberNamed(test.words.data(), test.words.size());
        const FriendlyNames names(copy.words.data(), copy.words.size(), UINT64_MAX);
        EXPECT_LE(names.Cost(), kFriendlyNameCharactersPerWord * copy.words.size());
    }
}

}  // namespace
}  // namespace kest::spirv::reader
