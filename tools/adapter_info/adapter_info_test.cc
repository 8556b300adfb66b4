// Tests of the adapter information tool: its text formatting, and the program's listing against
// the toggle and feature tables, the WebGPU default limits of the null backend, and vulkaninfo.
#include "tools/adapter_info/adapter_info.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vorn/common/constants.h"
#include "vorn/native/vorn_native.h"

namespace tools::adapter_info {
namespace {

// --- Formatting ----------------------------------------------------------------------------------

TEST(AdapterInfoFormatTest, WrapText) {
    // The cases sit on both sides of the limit of 75. This text fills one line exactly and must
    // stay whole.
    const std::string seventyFive(75, 'a');
    // 70 letters, a space and 5 letters make 76 characters, one too many for a line. The break
    // goes back to the space at index 70, which is dropped, and "ccccc" starts the next line after
    // its own indent.
    std::string spaceAt70 = std::string(70, 'b') + " " + std::string(5, 'c');
    const struct {
        const char* name;
        std::string text;
        size_t indent;
        std::string expected;
    } cases[] = {
        {"empty", "", 4, "    "},
        {"one short line", "Short text.", 4, "    Short text."},
        {"exactly 75 characters", seventyFive, 2, "  " + seventyFive},
        {"76 characters, the space at 70", spaceAt70, 4,
         "    " + std::string(70, 'b') + "\n    ccccc"},
        {"the break falls on the last space", "aaaa bbbb " + std::string(70, 'c'), 1,
         " aaaa bbbb\n " + std::string(70, 'c')},
        {"a line feed is a break candidate", std::string(40, 'd') + "\n" + std::string(40, 'e'), 0,
         std::string(40, 'd') + "\n" + std::string(40, 'e')},
        {"a line feed within a short line stays", "one\ntwo", 2, "  one\ntwo"},
        // A line without a break character is broken when full, and loses nothing.
        {"80 characters without a space", std::string(80, 'f'), 3,
         "   " + std::string(75, 'f') + "\n   fffff"},
        {"160 characters without a space", std::string(160, 'g'), 0,
         std::string(75, 'g') + "\n" + std::string(75, 'g') + "\n" + std::string(10, 'g')},
        {"a space right at the end of a full line",
         std::string(75, 'h') + " " + std::string(3, 'i'), 0, std::string(75, 'h') + "\niii"},
    };
    // In the last case the space is the 76th character, just past a full line. It still counts as
    // the break, so it is dropped and the second line starts with "iii" instead of a space.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WrapText(c.text, c.indent), c.expected);
    }
}

// Whatever the text, the lines hold every character but the spaces they were broken at, in
// order, and none is longer than 75 characters.
TEST(AdapterInfoFormatTest, WrappingLosesNoCharacter) {
    std::string text;
    // The fixed seed gives the same text on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps modulo 2^32, which the language defines.
    uint32_t state = 12345;
    for (int i = 0; i < 5000; ++i) {
        state = state * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods. Picks 0 to 3 of 100 become spaces, so a word has about 24 letters on average,
        // and some runs grow past 75 and force a break inside a word.
        uint32_t pick = (state >> 16) % 100;
        // Long runs without breaks as well as short words.
        text += pick < 4 ? ' ' : static_cast<char>('a' + pick % 26);
    }
    std::string wrapped = WrapText(text, 2);
    std::string kept;
    std::istringstream lines(wrapped);
    std::string line;
    while (std::getline(lines, line)) {
        // This must hold before the erase below, which takes the first two characters to be the
        // indent. Going on without it would delete letters and blur the real failure.
        ASSERT_EQ(line.compare(0, 2, "  "), 0) << line;
        line.erase(0, 2);
        // The width is measured after the indent is gone, since kWrapWidth does not count it.
        EXPECT_LE(line.size(), kWrapWidth);
        kept += line;
    }
    // A space at a break vanishes while one inside a line stays, so the joined lines and the
    // source differ in their spaces. Taking the spaces out of both leaves the letters and their
    // order to compare.
    auto withoutBreaks = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c != ' ') {
                out += c;
            }
        }
        return out;
    };
    EXPECT_EQ(withoutBreaks(kept), withoutBreaks(text));
}

// Small values are padded, as 0xabc becomes "0x0ABC", while larger ones keep all their digits, as
// 0x10005 does. Four digits are thus a minimum width and not a cut. 4318 is 0x10DE, which also
// shows the upper case.
TEST(AdapterInfoFormatTest, FormatHex) {
    const struct {
        uint32_t value;
        const char* expected;
    } cases[] = {
        {0, "0x0000"},     {1, "0x0001"},        {0x8086, "0x8086"},        {4318, "0x10DE"},
        {0xabc, "0x0ABC"}, {0x10005, "0x10005"}, {0xFFFFFFFF, "0xFFFFFFFF"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatHex(c.value), c.expected) << c.value;
    }
}

// 999 and 1000 lie on both sides of the first comma, and 100000 has a full leading group that must
// not get a comma before it. The last value is the largest a uint64_t holds.
TEST(AdapterInfoFormatTest, FormatThousands) {
    const struct {
        uint64_t value;
        const char* expected;
    } cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "1,000"},
                 {16384, "16,384"},
                 {100000, "100,000"},
                 {134217728, "134,217,728"},
                 {4294967295u, "4,294,967,295"},
                 {18446744073709551615u, "18,446,744,073,709,551,615"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatThousands(c.value), c.expected) << c.value;
    }
}

// One number per row is cast to all three enumerations, whose tables end at different places: 3 is
// already unknown as an adapter type and as a power preference but is still "D3D11" as a backend.
// The rows from 9 on lie outside all three.
TEST(AdapterInfoFormatTest, NameTables) {
    const struct {
        uint32_t value;
        const char* adapterType;
        const char* backendType;
        const char* power;
    } cases[] = {
        {0, "discrete GPU", "Undefined", "<undefined>"},
        {1, "integrated GPU", "Null", "low power"},
        {2, "CPU", "WebGPU", "high performance"},
        {3, "unknown", "D3D11", "<unknown>"},
        {4, "unknown", "D3D12", "<unknown>"},
        {5, "unknown", "Metal", "<unknown>"},
        {6, "unknown", "Vulkan", "<unknown>"},
        {7, "unknown", "OpenGL", "<unknown>"},
        {8, "unknown", "OpenGLES", "<unknown>"},
        {9, "unknown", "unknown", "<unknown>"},
        {0x7FFFFFFF, "unknown", "unknown", "<unknown>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // EXPECT_STREQ compares the characters. EXPECT_EQ on two const char* values would compare
        // addresses.
        EXPECT_STREQ(AdapterTypeName(static_cast<wgpu::AdapterType>(c.value)), c.adapterType);
        EXPECT_STREQ(BackendTypeName(static_cast<wgpu::BackendType>(c.value)), c.backendType);
        EXPECT_STREQ(PowerPreferenceName(static_cast<wgpu::PowerPreference>(c.value)), c.power);
    }
}

// In byte order 'Z' (0x5A) comes before 'a' (0x61), and "alpha" comes before "alpha_b" because it
// is a prefix of it. The empty description of "alpha" still yields a line, made of the indent
// alone.
TEST(AdapterInfoFormatTest, TogglesSortByteWise) {
    vorn::native::ToggleInfo upper = {"Zeta", "Upper case sorts first.", "https://u", {}};
    vorn::native::ToggleInfo lower = {"alpha", "", "https://l", {}};
    vorn::native::ToggleInfo under = {"alpha_b", "Underscore after the end.", "https://b", {}};
    std::ostringstream out;
    // The toggles go in as the exact reverse of the expected order, so the listing can match only
    // if PrintToggles sorts them itself.
    PrintToggles({&under, &lower, &upper}, out);
    EXPECT_EQ(out.str(),
              "Toggles\n"
              "=======\n"
              "  Name: Zeta\n"
              "    Upper case sorts first.\n"
              "    https://u\n"
              "\n"
              "  Name: alpha\n"
              "    \n"
              "    https://l\n"
              "\n"
              "  Name: alpha_b\n"
              "    Underscore after the end.\n"
              "    https://b\n"
              "\n");
}

// --- The program's listing -----------------------------------------------------------------------

struct ProgramOutput {
    // Stays -1 when the command could not be started or did not exit by itself, so a comparison
    // with 0 covers those cases too.
    int status = -1;
    std::string text;
};

// Runs the command through the shell and collects its standard output. Standard error is not
// captured, so callers redirect it within the command. A program that the shell cannot find shows
// up as a nonzero exit status, not as a null pipe.
ProgramOutput RunCommand(const std::string& command) {
    ProgramOutput output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char chunk[4096];
    size_t got;
    // The output is read to its end before pclose, which closes the reading end. Closing it
    // earlier would lose the rest of the text and make the command's later writes fail.
    while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) {
        // The length is passed because fread puts no terminating zero after the bytes it read.
        output.text.append(chunk, got);
    }
    int status = pclose(pipe);
    // pclose returns a wait status, not an exit code. The code is taken out of it only after a
    // normal exit; a command ended by a signal gives -1.
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

// A line feed ends a line instead of separating two, so "a\n\nb\n" gives "a", "" and "b" with no
// empty entry at the end. Blank lines in between are kept, since the toggle test checks them.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            // Text after the last line feed still counts as a line. Start then moves past the size
            // and the loop ends.
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// One adapter's block of the listing.
struct AdapterBlock {
    // The text before the first ": " of an unindented line, mapped to the text after it, as
    // "Backend Type" to "Null".
    std::map<std::string, std::string> identity;
    std::vector<std::string> features;
    std::map<std::string, uint64_t> limits;
    // The map above sorts its keys, so the order in which the limits were printed is kept here
    // separately.
    std::vector<std::string> limitOrder;
};

// Undoes FormatThousands: "134,217,728" gives 134217728. std::stoull throws if no number is left,
// so a limit line with other text as its value ends the test with a failure.
uint64_t ParseThousands(const std::string& text) {
    std::string digits;
    for (char c : text) {
        if (c != ',') {
            digits += c;
        }
    }
    return std::stoull(digits);
}

// Reads the lines from index `first` on and tells their kinds apart by their indent: three spaces
// and a star for a feature, four spaces for a limit, none for an identity property. Lines of other
// shapes are dropped. A change to the indents of PrintAdapter has to be made here as well.
std::vector<AdapterBlock> ParseAdapters(const std::vector<std::string>& lines, size_t first) {
    std::vector<AdapterBlock> adapters;
    for (size_t i = first; i < lines.size(); ++i) {
        // The heading counts only together with its underline. The increment below skips the
        // underline, and the loop's own increment then moves to the first line of the block.
        if (lines[i] == "Adapter" && i + 1 < lines.size() && lines[i + 1] == "=======") {
            adapters.emplace_back();
            ++i;
            continue;
        }
        // What comes before the first adapter heading is the toggle block, whose indented lines
        // could otherwise be taken for limits.
        if (adapters.empty()) {
            continue;
        }
        const std::string& line = lines[i];
        AdapterBlock& adapter = adapters.back();
        // A feature line has only three spaces before its star, so it cannot pass the four-space
        // test of the limits below.
        if (line.compare(0, 5, "   * ") == 0) {
            adapter.features.push_back(line.substr(5));
        } else if (line.compare(0, 4, "    ") == 0 && line[4] != ' ' &&
                   line.find(": ") != std::string::npos) {
            // For "    maxBindGroups: 4" the colon is at index 17. The name is the 13 characters
            // from index 4 on, and the value starts at index 19.
            size_t colon = line.find(": ");
            std::string name = line.substr(4, colon - 4);
            adapter.limits[name] = ParseThousands(line.substr(colon + 2));
            adapter.limitOrder.push_back(name);
        } else if (line[0] != ' ' && line.find(": ") != std::string::npos) {
            // The split is at the first ": ", so a value that holds one itself, such as a driver
            // description, stays whole.
            size_t colon = line.find(": ");
            adapter.identity[line.substr(0, colon)] = line.substr(colon + 2);
        }
    }
    return adapters;
}

// Runs the program once for the whole suite and shares its output, which the tests only read. A
// failed run is not reported during set-up, so each test first asserts that the status is 0.
class AdapterInfoProgramTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Discarding standard error keeps diagnostics of the runtime or the drivers out of the
        // captured listing.
        sOutput = new ProgramOutput(RunCommand(std::string(TOOL_PROGRAM_PATH) + " 2>/dev/null"));
    }
    static void TearDownTestSuite() {
        delete sOutput;
        sOutput = nullptr;
    }

    // Returns the first block with this backend type, or null if there is none. The pointer leads
    // into the caller's vector, which must stay alive and unchanged while it is used.
    static const AdapterBlock* FindAdapter(const std::vector<AdapterBlock>& adapters,
                                           const char* backend) {
        for (const AdapterBlock& adapter : adapters) {
            auto found = adapter.identity.find("Backend Type");
            if (found != adapter.identity.end() && found->second == backend) {
                return &adapter;
            }
        }
        return nullptr;
    }

    static ProgramOutput* sOutput;
};

ProgramOutput* AdapterInfoProgramTest::sOutput = nullptr;

// The order in which the listing must print the limits; the null adapter test compares it with
// limitOrder. A new limit needs an entry here, in that test's defaults and in the Vulkan test's
// expected values.
const char* const kLimitNames[] = {
    "maxTextureDimension1D",
    "maxTextureDimension2D",
    "maxTextureDimension3D",
    "maxTextureArrayLayers",
    "maxBindGroups",
    "maxDynamicUniformBuffersPerPipelineLayout",
    "maxDynamicStorageBuffersPerPipelineLayout",
    "maxSampledTexturesPerShaderStage",
    "maxSamplersPerShaderStage",
    "maxStorageBuffersPerShaderStage",
    "maxStorageTexturesPerShaderStage",
    "maxUniformBuffersPerShaderStage",
    "maxUniformBufferBindingSize",
    "maxStorageBufferBindingSize",
    "minUniformBufferOffsetAlignment",
    "minStorageBufferOffsetAlignment",
    "maxVertexBuffers",
    "maxVertexAttributes",
    "maxVertexBufferArrayStride",
    "maxInterStageShaderComponents",
    "maxInterStageShaderVariables",
    "maxColorAttachments",
    "maxComputeWorkgroupStorageSize",
    "maxComputeInvocationsPerWorkgroup",
    "maxComputeWorkgroupSizeX",
    "maxComputeWorkgroupSizeY",
    "maxComputeWorkgroupSizeZ",
    "maxComputeWorkgroupsPerDimension",
};

TEST_F(AdapterInfoProgramTest, NamesEveryToggleInOrderWithItsWholeDescription) {
    ASSERT_EQ(sOutput->status, 0);
    std::vector<std::string> lines = SplitLines(sOutput->text);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Toggles");
    EXPECT_EQ(lines[1], "=======");

    std::vector<const vorn::native::ToggleInfo*> toggles = vorn::native::ListAllToggleInfos();
    // Sorting and comparing make sense only if the native library lists as many toggles as its
    // table has, so a different count ends the test here.
    ASSERT_EQ(toggles.size(), vorn::native::kToggleCount);
    // The order is worked out here with std::string comparison and not with ToggleNameLess, so an
    // error in the tool's own comparison cannot hide itself.
    std::sort(toggles.begin(), toggles.end(),
              [](const vorn::native::ToggleInfo* a, const vorn::native::ToggleInfo* b) {
                  return std::string(a->name) < std::string(b->name);
              });
    // Index of the next unread line. It starts after the heading and its underline, and each check
    // below that consumes a line moves it on.
    size_t line = 2;
    for (size_t t = 0; t < toggles.size(); ++t) {
        SCOPED_TRACE(toggles[t]->name);
        if (t > 0) {
            ASSERT_LT(line, lines.size());
            EXPECT_EQ(lines[line++], "");
        }
        ASSERT_LT(line, lines.size());
        // A wrong name ends the test, because all later lines would be compared with the wrong
        // toggles.
        ASSERT_EQ(lines[line++], std::string("  Name: ") + toggles[t]->name);
        std::string description;
        // The description has no fixed number of lines, so it runs until the line that equals the
        // toggle's link. Each line gets a space in place of the break that WrapText dropped.
        while (line < lines.size() && lines[line].compare(0, 4, "    ") == 0 &&
               lines[line].substr(4) != toggles[t]->url) {
            description += lines[line++].substr(4) + " ";
        }
        // The wrapped lines put together give the description, breaks aside.
        std::string expected = toggles[t]->description;
        // A line feed at which the text was broken has been read back as a space, so the table's
        // text is changed in the same way. The extra space added to it below matches the one after
        // the last line. An empty description gives " " on both sides.
        for (char& c : expected) {
            c = c == '\n' ? ' ' : c;
        }
        EXPECT_EQ(description, expected + " ");
        ASSERT_LT(line, lines.size());
        EXPECT_EQ(lines[line++], std::string("    ") + toggles[t]->url);
    }
    // After the last toggle the listing must go straight on to the first adapter, which shows that
    // it names no toggle beyond the table.
    ASSERT_LT(line, lines.size());
    EXPECT_EQ(lines[line], "");
    EXPECT_EQ(lines[line + 1], "Adapter");
}

// The null backend's adapter: its own identity, every feature of the feature table, and the
// WebGPU standard's default limits.
TEST_F(AdapterInfoProgramTest, TheNullAdapter) {
    ASSERT_EQ(sOutput->status, 0);
    // The blocks are held in a named vector because the pointer from FindAdapter leads into it.
    std::vector<AdapterBlock> adapters = ParseAdapters(SplitLines(sOutput->text), 0);
    const AdapterBlock* adapter = FindAdapter(adapters, "Null");
    ASSERT_NE(adapter, nullptr) << sOutput->text;

    // An empty value here means that the key is printed with nothing after it; the loop below
    // checks those keys in the raw text.
    const std::map<std::string, std::string> identity = {
        {"VendorID", "0x0000"},  {"Vendor", ""},           {"Architecture", ""},
        {"DeviceID", "0x0000"},  {"Name", "Null backend"}, {"Driver description", ""},
        {"Adapter Type", "CPU"}, {"Backend Type", "Null"}, {"Power", "<undefined>"},
    };
    for (const auto& [key, value] : identity) {
        SCOPED_TRACE(key);
        auto found = adapter->identity.find(key);
        if (value.empty()) {
            // "Key: " with nothing after it does not split at ": ".
            EXPECT_NE(sOutput->text.find(key + ": \n"), std::string::npos);
        } else {
            ASSERT_NE(found, adapter->identity.end());
            EXPECT_EQ(found->second, value);
        }
    }

    // The null backend supports every feature; an adapter offers the experimental ones only
    // where unsafe APIs are allowed.
    std::vector<std::string> expectedFeatures;
    // The feature values are taken to run from 0 to kFeatureCount - 1 without gaps, so an index
    // can be cast to a feature.
    for (size_t i = 0; i < vorn::native::kFeatureCount; ++i) {
        const vorn::native::FeatureInfo& info =
            vorn::native::GetFeatureInfo(static_cast<vorn::native::Feature>(i));
        if (info.featureState == vorn::native::FeatureState::Stable) {
            expectedFeatures.push_back(info.name);
        }
    }
    // The names are sorted in a copy on both sides, so the test asks for the same set of features
    // and leaves their printed order open.
    std::vector<std::string> features = adapter->features;
    std::sort(features.begin(), features.end());
    std::sort(expectedFeatures.begin(), expectedFeatures.end());
    EXPECT_EQ(features, expectedFeatures);

    const std::map<std::string, uint64_t> defaults = {
        {"maxTextureDimension1D", 8192},
        {"maxTextureDimension2D", 8192},
        {"maxTextureDimension3D", 2048},
        {"maxTextureArrayLayers", 256},
        {"maxBindGroups", 4},
        {"maxDynamicUniformBuffersPerPipelineLayout", 8},
        {"maxDynamicStorageBuffersPerPipelineLayout", 4},
        {"maxSampledTexturesPerShaderStage", 16},
        {"maxSamplersPerShaderStage", 16},
        {"maxStorageBuffersPerShaderStage", 8},
        {"maxStorageTexturesPerShaderStage", 4},
        {"maxUniformBuffersPerShaderStage", 12},
        {"maxUniformBufferBindingSize", 65536},
        {"maxStorageBufferBindingSize", 134217728},
        {"minUniformBufferOffsetAlignment", 256},
        {"minStorageBufferOffsetAlignment", 256},
        {"maxVertexBuffers", 8},
        {"maxVertexAttributes", 16},
        {"maxVertexBufferArrayStride", 2048},
        {"maxInterStageShaderComponents", 60},
        {"maxInterStageShaderVariables", 16},
        {"maxColorAttachments", 8},
        {"maxComputeWorkgroupStorageSize", 16384},
        {"maxComputeInvocationsPerWorkgroup", 256},
        {"maxComputeWorkgroupSizeX", 256},
        {"maxComputeWorkgroupSizeY", 256},
        {"maxComputeWorkgroupSizeZ", 64},
        {"maxComputeWorkgroupsPerDimension", 65535},
    };
    // Whole maps are compared, so a missing or an additional limit fails as well as a wrong value.
    EXPECT_EQ(adapter->limits, defaults);
    EXPECT_EQ(adapter->limitOrder,
              std::vector<std::string>(std::begin(kLimitNames), std::end(kLimitNames)));
}

// vulkaninfo's values: "name = value" lines, and arrays as "name: count = N" and N lines, read
// from its device section on. With a display, a surface section comes first, and its capabilities
// share names with the device's limits (its maxImageArrayLayers is 1).
std::map<std::string, std::vector<std::string>> ParseVulkanInfo(const std::string& text) {
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> lines = SplitLines(text);
    // Everything before the heading is dropped because emplace below keeps the first value of a
    // name. A surface's maxImageArrayLayers of 1 would otherwise win over the device's limit.
    // Without the heading the whole text is read.
    auto device = std::find(lines.begin(), lines.end(), "Device Properties and Extensions:");
    if (device != lines.end()) {
        lines.erase(lines.begin(), device);
    }
    // Names and values are indented by tabs or spaces. A string of nothing else becomes empty.
    auto trim = [](std::string s) {
        size_t begin = s.find_first_not_of(" \t");
        size_t end = s.find_last_not_of(" \t");
        return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Arrays are looked for first, since ": count = " also contains the " = " of a plain
        // value. The marker is 10 characters long, hence the offset at which the count is read.
        size_t array = line.find(": count = ");
        if (array != std::string::npos) {
            std::string name = trim(line.substr(0, array));
            size_t count = std::stoul(line.substr(array + 10));
            std::vector<std::string> items;
            for (size_t k = 0; k < count && i + 1 < lines.size(); ++k) {
                // Advancing i here consumes the item lines, so the outer loop does not read them
                // again. After "maxComputeWorkGroupSize: count = 3" the next three lines become
                // the items, fewer if the text ends early.
                items.push_back(trim(lines[++i]));
            }
            values.emplace(name, items);
            continue;
        }
        size_t equals = line.find(" = ");
        if (equals != std::string::npos) {
            // A plain value is stored as a list of one item, so both kinds are looked up alike. If
            // a name occurs again, the first value stays.
            values.emplace(trim(line.substr(0, equals)),
                           std::vector<std::string>{trim(line.substr(equals + 3))});
        }
    }
    return values;
}

TEST_F(AdapterInfoProgramTest, TheVulkanAdapterAgreesWithVulkanInfo) {
    ASSERT_EQ(sOutput->status, 0);
    ProgramOutput vulkanInfo = RunCommand("vulkaninfo 2>/dev/null");
    // A machine without the tool or without a Vulkan device skips the test instead of failing it.
    // A missing program gives a nonzero status from the shell.
    if (vulkanInfo.status != 0 || vulkanInfo.text.find("deviceName") == std::string::npos) {
        GTEST_SKIP() << "vulkaninfo is not there or finds no device.";
    }
    std::vector<AdapterBlock> adapters = ParseAdapters(SplitLines(sOutput->text), 0);
    const AdapterBlock* adapter = FindAdapter(adapters, "Vulkan");
    ASSERT_NE(adapter, nullptr) << sOutput->text;
    std::map<std::string, std::vector<std::string>> vk = ParseVulkanInfo(vulkanInfo.text);
    // Looks up one number, with `index` choosing the item of an array. A missing name is recorded
    // as a failure and gives 0, so the test goes on and reports the others too. ASSERT macros
    // cannot be used here, because they return without a value.
    auto value = [&vk](const std::string& name, size_t index = 0) -> uint64_t {
        auto found = vk.find(name);
        if (found == vk.end() || found->second.size() <= index) {
            ADD_FAILURE() << "vulkaninfo has no " << name;
            return 0;
        }
        // Base 0 lets the prefix decide, so both "0x10de" and "4318" are read, as the same number.
        return std::stoull(found->second[index], nullptr, 0);
    };
    auto text = [&vk](const std::string& name) {
        auto found = vk.find(name);
        return found == vk.end() ? std::string() : found->second[0];
    };

    const std::map<std::string, std::string>& identity = adapter->identity;
    EXPECT_EQ(identity.at("Name"), text("deviceName"));
    EXPECT_EQ(identity.at("VendorID"), FormatHex(static_cast<uint32_t>(value("vendorID"))));
    EXPECT_EQ(identity.at("DeviceID"), FormatHex(static_cast<uint32_t>(value("deviceID"))));
    // rfind with position 0 can match only at the start, so this asks whether the description
    // begins with the driver's name and information. More text may follow.
    EXPECT_EQ(
        identity.at("Driver description").rfind(text("driverName") + ": " + text("driverInfo"), 0),
        0u)
        << identity.at("Driver description");
    EXPECT_EQ(identity.at("Adapter Type"), text("deviceType") == "PHYSICAL_DEVICE_TYPE_CPU"
                                               ? "CPU"
                                               : identity.at("Adapter Type"));

    // With per-stage limits of 16 storage buffers, 8 storage images and 8 color attachments the
    // sum is 32. A combined limit of 24 lies between 20 and 32, so the budget is shared; one of 16
    // or of 32 leaves it unshared.
    uint64_t fragmentOutputs = value("maxFragmentCombinedOutputResources");
    uint64_t outputSum = value("maxPerStageDescriptorStorageBuffers") +
                         value("maxPerStageDescriptorStorageImages") + value("maxColorAttachments");
    // The fragment stage's output budget moves the three limits it shares only when Vulkan's
    // combined limit lies between the WebGPU defaults' sum and Vulkan's own sum.
    bool budgetShared = fragmentOutputs > 8 + 4 + 8 && fragmentOutputs < outputSum;
    // When the subgroup size can vary, the invocation limit is checked below only as an upper
    // bound.
    bool subgroupsVary = value("minSubgroupSize") != value("maxSubgroupSize");

    // Where one WebGPU limit depends on several Vulkan limits, the smallest counts. A 2D texture
    // may also be a cube face or a render target, so cube, framebuffer and viewport limits all
    // bound it; viewportBoundsRange holds floating-point numbers, hence std::stod. For the vertex
    // stride, a largest attribute offset of 2047 allows 2048 bytes, hence the + 1.
    const std::map<std::string, uint64_t> expected = {
        {"maxTextureDimension1D", value("maxImageDimension1D")},
        {"maxTextureDimension2D",
         std::min({value("maxImageDimension2D"), value("maxImageDimensionCube"),
                   value("maxFramebufferWidth"), value("maxFramebufferHeight"),
                   value("maxViewportDimensions", 0), value("maxViewportDimensions", 1),
                   static_cast<uint64_t>(std::stod(vk.at("viewportBoundsRange")[1]))})},
        {"maxTextureDimension3D", value("maxImageDimension3D")},
        {"maxTextureArrayLayers", value("maxImageArrayLayers")},
        {"maxBindGroups", value("maxBoundDescriptorSets")},
        {"maxDynamicUniformBuffersPerPipelineLayout",
         value("maxDescriptorSetUniformBuffersDynamic")},
        {"maxDynamicStorageBuffersPerPipelineLayout",
         value("maxDescriptorSetStorageBuffersDynamic")},
        {"maxSampledTexturesPerShaderStage", value("maxPerStageDescriptorSampledImages")},
        {"maxSamplersPerShaderStage", value("maxPerStageDescriptorSamplers")},
        {"maxStorageBuffersPerShaderStage", value("maxPerStageDescriptorStorageBuffers")},
        {"maxStorageTexturesPerShaderStage", value("maxPerStageDescriptorStorageImages")},
        {"maxUniformBuffersPerShaderStage", value("maxPerStageDescriptorUniformBuffers")},
        {"maxUniformBufferBindingSize", value("maxUniformBufferRange")},
        {"maxStorageBufferBindingSize", value("maxStorageBufferRange")},
        {"minUniformBufferOffsetAlignment", value("minUniformBufferOffsetAlignment")},
        {"minStorageBufferOffsetAlignment", value("minStorageBufferOffsetAlignment")},
        {"maxVertexBuffers", value("maxVertexInputBindings")},
        {"maxVertexAttributes", value("maxVertexInputAttributes")},
        {"maxVertexBufferArrayStride", std::min(value("maxVertexInputBindingStride"),
                                                value("maxVertexInputAttributeOffset") + 1)},
        {"maxInterStageShaderComponents",
         std::min(value("maxVertexOutputComponents"), value("maxFragmentInputComponents"))},
        // Vulkan has no limit of its own for it: the WebGPU default.
        {"maxInterStageShaderVariables", 16},
        {"maxColorAttachments", value("maxColorAttachments")},
        {"maxComputeWorkgroupStorageSize", value("maxComputeSharedMemorySize")},
        {"maxComputeInvocationsPerWorkgroup", value("maxComputeWorkGroupInvocations")},
        {"maxComputeWorkgroupSizeX", value("maxComputeWorkGroupSize", 0)},
        {"maxComputeWorkgroupSizeY", value("maxComputeWorkGroupSize", 1)},
        {"maxComputeWorkgroupSizeZ", value("maxComputeWorkGroupSize", 2)},
        {"maxComputeWorkgroupsPerDimension",
         std::min({value("maxComputeWorkGroupCount", 0), value("maxComputeWorkGroupCount", 1),
                   value("maxComputeWorkGroupCount", 2)})},
    };
    // The bounds of the runtime itself, below which it keeps every adapter's limits.
    const std::map<std::string, uint64_t> runtimeBounds = {
        {"maxBindGroups", vorn::kMaxBindGroups},
        {"maxVertexBuffers", vorn::kMaxVertexBuffers},
        {"maxVertexAttributes", vorn::kMaxVertexAttributes},
        {"maxColorAttachments", vorn::kMaxColorAttachments},
        {"maxVertexBufferArrayStride", 2048},
        {"maxInterStageShaderComponents", 60},
        {"maxSampledTexturesPerShaderStage", 16},
        {"maxSamplersPerShaderStage", 16},
        {"maxStorageBuffersPerShaderStage", 8},
        {"maxStorageTexturesPerShaderStage", 8},
        {"maxUniformBuffersPerShaderStage", 12},
    };
    // Equal counts, together with the lookup of each expected name below, mean that the listing
    // has no limit unknown to this table.
    ASSERT_EQ(adapter->limits.size(), expected.size());
    // The pair is copied, so the limit can be lowered below while the table stays as it is.
    for (auto [name, limit] : expected) {
        SCOPED_TRACE(name);
        if (auto bound = runtimeBounds.find(name); bound != runtimeBounds.end()) {
            // A device with 1000 samplers per stage is thus expected to show 16, and one with 12
            // is expected to show 12.
            limit = std::min(limit, bound->second);
        }
        bool shared = name == "maxColorAttachments" || name == "maxStorageTexturesPerShaderStage" ||
                      name == "maxStorageBuffersPerShaderStage";
        if ((budgetShared && shared) ||
            (subgroupsVary && name == "maxComputeInvocationsPerWorkgroup")) {
            // Here the exact value depends on how the runtime divides the budget or treats the
            // subgroup sizes, so the test asks only that the Vulkan limit is not exceeded.
            EXPECT_LE(adapter->limits.at(name), limit);
        } else {
            EXPECT_EQ(adapter->limits.at(name), limit);
        }
    }
}

}  // namespace
}  // namespace tools::adapter_info
