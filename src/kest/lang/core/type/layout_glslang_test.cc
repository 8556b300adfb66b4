// Cross-checks structure layout against glslang: the storage-buffer layout of WGSL matches the
// std430 rules of GLSL for the types both languages have, so the offsets, array strides and
// matrix strides that glslangValidator decorates a std430 block with must equal those of the
// equivalent structure made here. Runs only where glslangValidator and spirv-dis are installed.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/f32.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/manager.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/core/type/vector.h"
#include "kest/utils/symbol/symbol_table.h"

extern char** environ;

namespace kest::core::type {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> FindTool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
    }
    return std::nullopt;
}

// Runs `argv` (no shell) with its standard output written to `output`; true on exit status 0.
bool RunTool(const std::vector<std::string>& argv, const fs::path& output) {
    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The layout decorations and type structure of a disassembled module, by result id.
struct Module {
    std::map<std::string, std::string> id_by_name;
    std::map<std::pair<std::string, uint32_t>, uint32_t> member_offset;
    std::map<std::pair<std::string, uint32_t>, uint32_t> member_matrix_stride;
    std::map<std::string, uint32_t> array_stride;
    std::map<std::string, std::vector<std::string>> struct_members;
    std::map<std::string, std::string> array_element;

    static Module Parse(const std::string& text) {
        Module module;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string word; words >> word;) {
                w.push_back(word);
            }
            if (w.size() >= 3 && w[0] == "OpName") {
                module.id_by_name[w[2].substr(1, w[2].size() - 2)] = w[1];
            } else if (w.size() == 5 && w[0] == "OpMemberDecorate" && w[3] == "Offset") {
                module.member_offset[{w[1], std::stoul(w[2])}] = std::stoul(w[4]);
            } else if (w.size() == 5 && w[0] == "OpMemberDecorate" && w[3] == "MatrixStride") {
                module.member_matrix_stride[{w[1], std::stoul(w[2])}] = std::stoul(w[4]);
            } else if (w.size() == 4 && w[0] == "OpDecorate" && w[2] == "ArrayStride") {
                module.array_stride[w[1]] = std::stoul(w[3]);
            } else if (w.size() >= 3 && w[1] == "=" && w[2] == "OpTypeStruct") {
                module.struct_members[w[0]] = {w.begin() + 3, w.end()};
            } else if (w.size() >= 4 && w[1] == "=" &&
                       (w[2] == "OpTypeArray" || w[2] == "OpTypeRuntimeArray")) {
                module.array_element[w[0]] = w[3];
            }
        }
        return module;
    }
};

class LayoutGlslangTest : public testing::Test {
  protected:
    void SetUp() override {
        glslang_ = FindTool("glslangValidator");
        disassembler_ = FindTool("spirv-dis");
        if (!glslang_ || !disassembler_) {
            GTEST_SKIP() << "glslangValidator or spirv-dis is not installed";
        }
        std::string pattern = (fs::temp_directory_path() / "kest_layout_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }

    void TearDown() override {
        if (!dir_.empty()) {
            std::error_code ignored;
            fs::remove_all(dir_, ignored);
        }
    }

    // Compiles a compute shader whose only resource is the std430 block `B` declared by
    // `declarations`, and returns its disassembly.
    std::optional<Module> Compile(const std::string& declarations) {
        const fs::path source = dir_ / "layout.comp";
        const fs::path binary = dir_ / "layout.spv";
        const fs::path text = dir_ / "layout.spvasm";
        std::ofstream(source) << "#version 450\n"
                                 "#extension GL_ARB_enhanced_layouts : require\n"
                                 "#extension GL_EXT_shader_explicit_arithmetic_types_float16 : "
                                 "require\n"
                                 "layout(local_size_x = 1) in;\n"
                              << declarations << "\nvoid main() { }\n";
        if (!RunTool({*glslang_, "-V", "--target-env", "vulkan1.1", "-o", binary.string(),
                      source.string()},
                     dir_ / "glslang.log")) {
            return std::nullopt;
        }
        if (!RunTool({*disassembler_, "--raw-id", binary.string()}, text)) {
            return std::nullopt;
        }
        std::ifstream in(text);
        std::stringstream contents;
        contents << in.rdbuf();
        return Module::Parse(contents.str());
    }

    // Compares the layout of `type` with that of the SPIR-V type `id`, recursing into members,
    // elements and columns. `member_of` names the structure member that has this type, for the
    // matrix stride, which SPIR-V puts on the member.
    void Compare(const Module& module,
                 const Type* type,
                 const std::string& id,
                 const std::string& where,
                 std::optional<std::pair<std::string, uint32_t>> member_of = std::nullopt) {
        SCOPED_TRACE(where + ": " + type->FriendlyName());
        if (auto* str = type->As<Struct>()) {
            auto members = module.struct_members.find(id);
            ASSERT_NE(members, module.struct_members.end());
            ASSERT_EQ(members->second.size(), str->Members().Length());
            for (uint32_t i = 0; i < str->Members().Length(); i++) {
                const StructMember* member = str->Members()[i];
                auto offset = module.member_offset.find({id, i});
                ASSERT_NE(offset, module.member_offset.end());
                EXPECT_EQ(member->Offset(), offset->second)
                    << "offset of " << member->Name().Name();
                checked_++;
                Compare(module, member->Type(), members->second[i],
                        where + "." + member->Name().Name(), std::pair{id, i});
            }
        } else if (auto* arr = type->As<Array>()) {
            auto stride = module.array_stride.find(id);
            ASSERT_NE(stride, module.array_stride.end());
            EXPECT_EQ(arr->Stride(), stride->second) << "array stride";
            checked_++;
            auto element = module.array_element.find(id);
            ASSERT_NE(element, module.array_element.end());
            // Matrices in arrays carry their stride on the enclosing member.
            Compare(module, arr->ElementType(), element->second, where + "[]", member_of);
        } else if (auto* mat = type->As<Matrix>()) {
            ASSERT_TRUE(member_of.has_value());
            auto stride = module.member_matrix_stride.find(*member_of);
            ASSERT_NE(stride, module.member_matrix_stride.end());
            EXPECT_EQ(mat->ColumnStride(), stride->second) << "matrix stride";
            checked_++;
        }
    }

    void Check(const std::string& glsl, const Struct* block) {
        std::optional<Module> module = Compile(glsl);
        ASSERT_TRUE(module.has_value()) << "glslangValidator rejected:\n" << glsl;
        auto id = module->id_by_name.find("B");
        ASSERT_NE(id, module->id_by_name.end());
        Compare(*module, block, id->second, "B");
    }

    Symbol Sym(const char* name) { return symbols_.Register(name); }

    std::optional<std::string> glslang_;
    std::optional<std::string> disassembler_;
    fs::path dir_;
    SymbolTable symbols_{GenerationID::New()};
    Manager types_;
    int checked_ = 0;
};

TEST_F(LayoutGlslangTest, ScalarsAndVectors) {
    auto* f32 = types_.GetF32();
    auto* block = types_.GetStruct(Sym("B"), {{Sym("a"), f32},
                                              {Sym("b"), types_.GetVec3(f32)},
                                              {Sym("c"), f32},
                                              {Sym("d"), types_.GetVec2(f32)},
                                              {Sym("e"), types_.GetVec4(f32)},
                                              {Sym("f"), types_.GetI32()},
                                              {Sym("g"), types_.GetVec3(types_.GetU32())},
                                              {Sym("h"), types_.GetVec2(types_.GetI32())}});
    Check(
        "layout(std430, binding = 0) buffer B { float a; vec3 b; float c; vec2 d; vec4 e; "
        "int f; uvec3 g; ivec2 h; } b;",
        block);
    EXPECT_EQ(checked_, 8);
}

TEST_F(LayoutGlslangTest, MatricesOfEveryShape) {
    auto* f32 = types_.GetF32();
    auto* block = types_.GetStruct(Sym("B"), {{Sym("s"), f32},
                                              {Sym("m22"), types_.GetMat2x2(f32)},
                                              {Sym("m23"), types_.GetMat2x3(f32)},
                                              {Sym("m24"), types_.GetMat2x4(f32)},
                                              {Sym("t"), f32},
                                              {Sym("m32"), types_.GetMat3x2(f32)},
                                              {Sym("m33"), types_.GetMat3x3(f32)},
                                              {Sym("m34"), types_.GetMat3x4(f32)},
                                              {Sym("u"), f32},
                                              {Sym("m42"), types_.GetMat4x2(f32)},
                                              {Sym("m43"), types_.GetMat4x3(f32)},
                                              {Sym("m44"), types_.GetMat4x4(f32)},
                                              {Sym("v"), f32}});
    Check(
        "layout(std430, binding = 0) buffer B { float s; mat2x2 m22; mat2x3 m23; mat2x4 m24; "
        "float t; mat3x2 m32; mat3x3 m33; mat3x4 m34; float u; mat4x2 m42; mat4x3 m43; "
        "mat4x4 m44; float v; } b;",
        block);
    EXPECT_EQ(checked_, 13 + 9);
}

TEST_F(LayoutGlslangTest, NestedArrays) {
    auto* f32 = types_.GetF32();
    auto* block = types_.GetStruct(
        Sym("B"), {{Sym("a"), types_.array(f32, 3)},
                   {Sym("b"), types_.array(types_.GetVec3(f32), 2)},
                   {Sym("c"), types_.array(types_.GetMat3x3(f32), 2)},
                   {Sym("d"), types_.array(types_.array(f32, 3), 2)},
                   {Sym("e"), types_.array(types_.array(types_.GetVec3(f32), 2), 2)},
                   {Sym("f"), types_.array(types_.GetMat2x3(f32), 3)},
                   {Sym("g"), f32},
                   {Sym("tail"), types_.GetRuntimeArray(types_.GetVec2(f32))}});
    Check(
        "layout(std430, binding = 0) buffer B { float a[3]; vec3 b[2]; mat3 c[2]; float d[2][3]; "
        "vec3 e[2][2]; mat2x3 f[3]; float g; vec2 tail[]; } b;",
        block);
    EXPECT_GE(checked_, 8 + 10);
}

TEST_F(LayoutGlslangTest, NestedStructures) {
    auto* f32 = types_.GetF32();
    auto* inner =
        types_.GetStruct(Sym("Inner"), {{Sym("x"), f32}, {Sym("y"), types_.GetVec3(f32)}});
    auto* outer = types_.GetStruct(Sym("Outer"), {{Sym("p"), types_.GetVec2(f32)},
                                                  {Sym("q"), inner},
                                                  {Sym("r"), types_.array(inner, 2)},
                                                  {Sym("s"), f32},
                                                  {Sym("m"), types_.GetMat3x2(f32)}});
    auto* block = types_.GetStruct(Sym("B"), {{Sym("a"), f32},
                                              {Sym("o"), outer},
                                              {Sym("arr"), types_.array(outer, 2)},
                                              {Sym("t"), inner},
                                              {Sym("u"), f32}});
    Check(
        "struct Inner { float x; vec3 y; };\n"
        "struct Outer { vec2 p; Inner q; Inner r[2]; float s; mat3x2 m; };\n"
        "layout(std430, binding = 0) buffer B { float a; Outer o; Outer arr[2]; Inner t; "
        "float u; } b;",
        block);
    // The stride of an array of structures is the structure's size.
    EXPECT_EQ(outer->Size(), types_.array(outer, 2)->Stride());
    EXPECT_GE(checked_, 20);
}

TEST_F(LayoutGlslangTest, HalfPrecision) {
    auto* f16 = types_.GetF16();
    auto* block = types_.GetStruct(Sym("B"), {{Sym("a"), f16},
                                              {Sym("b"), types_.GetVec3(f16)},
                                              {Sym("c"), f16},
                                              {Sym("d"), types_.GetVec2(f16)},
                                              {Sym("e"), types_.array(f16, 3)},
                                              {Sym("f"), types_.GetMat3x3(f16)},
                                              {Sym("g"), types_.GetMat2x2(f16)},
                                              {Sym("h"), types_.GetVec4(f16)}});
    Check(
        "layout(std430, binding = 0) buffer B { float16_t a; f16vec3 b; float16_t c; "
        "f16vec2 d; float16_t e[3]; f16mat3 f; f16mat2 g; f16vec4 h; } b;",
        block);
    EXPECT_GE(checked_, 8 + 3);
}

TEST_F(LayoutGlslangTest, MembersWithExplicitAlignAndSize) {
    // struct B { a: f32, @align(32) b: vec2<f32>, @size(32) ... } as the resolver lays it out:
    // b is aligned to 32 and given 32 bytes, so c starts at 64.
    auto* f32 = types_.GetF32();
    auto* d_type = types_.array(types_.array(f32, 3), 2);
    kest::Vector<const StructMember*, 4> members{
        types_.Get<StructMember>(Sym("a"), f32, 0u, 0u, 4u, 4u, StructMemberAttributes{}),
        types_.Get<StructMember>(Sym("b"), types_.GetVec2(f32), 1u, 32u, 32u, 32u,
                                 StructMemberAttributes{}),
        types_.Get<StructMember>(Sym("c"), f32, 2u, 64u, 4u, 4u, StructMemberAttributes{}),
        types_.Get<StructMember>(Sym("d"), d_type, 3u, 68u, 4u, 24u, StructMemberAttributes{}),
    };
    auto* block = types_.Get<Struct>(Sym("B"), members, 32u, 96u, 92u);
    Check(
        "layout(std430, binding = 0) buffer B { float a; layout(align = 32) vec2 b; "
        "layout(offset = 64) float c; float d[2][3]; } b;",
        block);
    EXPECT_EQ(checked_, 4 + 2);
}

}  // namespace
}  // namespace kest::core::type
