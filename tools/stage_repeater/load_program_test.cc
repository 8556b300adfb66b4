// Tests of loading shader files by their extension: formats, diagnostics and every way a load
// ends the process.
#include "tools/stage_repeater/load_program.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "spirv-tools/libspirv.hpp"

namespace kest::cmd {
namespace {

// A shader file of its own for the test, with the extension given, removed at the end.
class ShaderFile {
  public:
    // mkstemp needs a template that ends in the six X characters, so it cannot add the extension
    // itself. It serves here for a unique name: its own file is closed and removed, and the shader
    // is written under that name with the extension appended. If mkstemp fails, `path_` stays
    // empty.
    ShaderFile(const std::string& extension, const std::string& contents) {
        char path[] = "/tmp/load_program_XXXXXX";
        int fd = mkstemp(path);
        if (fd >= 0) {
            close(fd);
            unlink(path);
            path_ = std::string(path) + extension;
            // The temporary stream is flushed and closed at the end of this statement, so the
            // contents can be read as soon as the constructor returns.
            std::ofstream(path_, std::ios::binary) << contents;
        }
    }
    ~ShaderFile() { unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

TEST(LoadProgramTest, TheExtensionChoosesTheFormat) {
    // Besides the plain names, the rows cover a name that is nothing but the extension, a folder
    // with an extension of its own, upper case, an extension that is not at the end, one without
    // its dot, and an empty path.
    const struct {
        const char* path;
        InputFormat format;
        const char* text;
    } cases[] = {
        {"shader.wgsl", InputFormat::wgsl, "wgsl"},
        {".wgsl", InputFormat::wgsl, "wgsl"},
        {"shader.spv", InputFormat::spirv, "spirv"},
        {".spv", InputFormat::spirv, "spirv"},
        {"dir.wgsl/shader.spvasm", InputFormat::spirv_assembly, "spirv asm"},
        {"SHADER.WGSL", InputFormat::unknown, "unknown"},
        {"shader.wgsl.txt", InputFormat::unknown, "unknown"},
        {"wgsl", InputFormat::unknown, "unknown"},
        {"", InputFormat::unknown, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(InputFormatOfPath(c.path), c.format);
        std::ostringstream text;
        text << c.format;
        EXPECT_EQ(text.str(), c.text);
    }
    std::ostringstream other;
    // A number without an enumerator must print like `unknown`.
    other << static_cast<InputFormat>(7);
    EXPECT_EQ(other.str(), "unknown");
}

TEST(LoadProgramTest, AValidWgslFileLoadsWithItsSource) {
    ShaderFile file(".wgsl", "@compute @workgroup_size(1) fn main() {}\n");
    testing::internal::CaptureStderr();
    ProgramInfo info = LoadProgramInfo({file.path()});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(info.program.IsValid());
    // Fatal, because the next lines dereference the pointer.
    ASSERT_NE(info.source, nullptr);
    EXPECT_EQ(info.source->path, file.path());
    EXPECT_EQ(info.source->content.data, "@compute @workgroup_size(1) fn main() {}\n");

    std::ostringstream out;
    PrintProgramWgsl(out, info.program);
    // The writer lays the code out anew, with the attributes and the closing brace on lines of
    // their own. The first line break and the second of the two at the end come from
    // PrintProgramWgsl.
    EXPECT_EQ(out.str(), "\n@compute @workgroup_size(1)\nfn main() {\n}\n\n");
}

TEST(LoadProgramTest, WarningsArePrintedAndTheProgramLoads) {
    // The `let` after the return can never run, which is a warning and no error. It stands on the
    // third line after two blanks, hence 3:3 below.
    ShaderFile file(".wgsl", "fn f() {\n  return;\n  let a = 1;\n}\n");
    testing::internal::CaptureStderr();
    ProgramInfo info = LoadProgramInfo({file.path()});
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(info.program.IsValid());
    EXPECT_NE(errors.find(file.path() + ":3:3 warning: code is unreachable"), std::string::npos)
        << errors;
    // Standard error is no terminal here: no colour sequences.
    EXPECT_EQ(errors.find('\x1b'), std::string::npos);
}

TEST(LoadProgramTest, EveryFailureEndsTheProcess) {
    // In this style the child runs the test again from its start and makes shader files of its own
    // under other names. A row therefore cannot expect the path of a temporary file in its
    // message.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The literal 1.5 does not convert to i32; it starts at column 24, which the expected 1:24
    // points to.
    ShaderFile invalid(".wgsl", "fn f() -> i32 { return 1.5; }\n");
    ShaderFile six_bytes(".spv", "abcdef");
    ShaderFile bad_assembly(".spvasm", "OpCapability Shader\n%1 = OpNotAnInstruction\n");
    // The explicit length keeps the zero bytes; taken from the literal alone, the string would end
    // at the first of them. Eight bytes are two whole words, so the file passes the reading step
    // and it is the SPIR-V reader that refuses it.
    ShaderFile header_only(".spv", std::string("\x03\x02\x23\x07\x00\x00\x01\x00", 8));
    const struct {
        const char* name;
        std::string path;
        std::string message;
    } cases[] = {
        {"an unknown extension", "shader.glsl", "^Unknown input format: unknown\n$"},
        {"no such file", "/nonexistent/shader.wgsl", "^Failed to open /nonexistent/shader.wgsl\n$"},
        {"an invalid WGSL file", invalid.path(), "1:24 error: "},
        {"a binary that is no number of words", six_bytes.path(),
         "does not contain an integral number of objects: 6 bytes in the file"},
        {"assembly that does not assemble", bad_assembly.path(), "^2:6: "},
        {"a binary with a header only", header_only.path(), "error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages are regular expressions searched for in the child's standard error. The
        // first two are anchored at both ends, so nothing else may be printed.
        EXPECT_EXIT(LoadProgramInfo({c.path}), testing::ExitedWithCode(1), c.message);
    }
}

TEST(LoadProgramTest, SpirvLoadsThroughTheReader) {
    const char assembly[] =
        "OpCapability Shader\nOpMemoryModel Logical GLSL450\n"
        "OpEntryPoint GLCompute %main \"main\"\nOpExecutionMode %main LocalSize 1 1 1\n"
        "%void = OpTypeVoid\n%fn = OpTypeFunction %void\n"
        "%main = OpFunction %void None %fn\n%entry = OpLabel\nOpReturn\nOpFunctionEnd\n";
    ShaderFile text(".spvasm", assembly);
    testing::internal::CaptureStderr();
    ProgramInfo from_text = LoadProgramInfo({text.path()});
    // Neither the assembler nor the reader had anything to report.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(from_text.program.IsValid());
    ASSERT_NE(from_text.source, nullptr);
    EXPECT_EQ(from_text.source->content.data, assembly);

    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::vector<uint32_t> words;
    // The loader also asks for numeric ids to be kept; the ids in this text are all names, so the
    // module is the same without that option.
    ASSERT_TRUE(tools.Assemble(assembly, &words));
    // The length is given in bytes, four for each word, since the binary contains zero bytes.
    ShaderFile binary(".spv",
                      std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4));
    ProgramInfo from_binary = LoadProgramInfo({binary.path()});
    EXPECT_TRUE(from_binary.program.IsValid());
    EXPECT_EQ(from_binary.source, nullptr);

    // Both read the same module: the same WGSL comes out.
    std::ostringstream text_wgsl;
    std::ostringstream binary_wgsl;
    PrintProgramWgsl(text_wgsl, from_text.program);
    PrintProgramWgsl(binary_wgsl, from_binary.program);
    // From SPIR-V the workgroup size comes out as typed literals, 1i, and not as the plain 1 of
    // the WGSL test above.
    EXPECT_NE(text_wgsl.str().find("@compute @workgroup_size(1i, 1i, 1i)"), std::string::npos)
        << text_wgsl.str();
    EXPECT_EQ(text_wgsl.str(), binary_wgsl.str());
}

TEST(LoadProgramTest, AFailureWritesItsDiagnostics) {
    std::ostringstream out;
    out << Failure("the reason");
    // A failure made from a bare message has no position, so only the severity stands before the
    // text, and no line break follows.
    EXPECT_EQ(out.str(), "error: the reason");
}

}  // namespace
}  // namespace kest::cmd
