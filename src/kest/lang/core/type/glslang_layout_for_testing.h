// Test support: compiles GLSL with glslangValidator and compares the layout decorations of the
// SPIR-V it makes with those of a structure type, for layout tests that want an outside oracle.
#ifndef SRC_KEST_LANG_CORE_TYPE_GLSLANG_LAYOUT_FOR_TESTING_H_
#define SRC_KEST_LANG_CORE_TYPE_GLSLANG_LAYOUT_FOR_TESTING_H_

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/core/type/array.h"
#include "kest/lang/core/type/matrix.h"
#include "kest/lang/core/type/struct.h"

extern char** environ;

namespace kest::core::type::glslang_layout {

namespace fs = std::filesystem;

inline std::optional<std::string> FindTool(const std::string& name) {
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
inline bool RunTool(const std::vector<std::string>& argv, const fs::path& output) {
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

/// Compiles GLSL compute shaders and compares the layout of their block "B" with a structure
/// type. Available() is false where glslangValidator or spirv-dis is missing: tests skip then.
class Checker {
  public:
    Checker() {
        glslang_ = FindTool("glslangValidator");
        disassembler_ = FindTool("spirv-dis");
        if (!Available()) {
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "kest_layout_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            dir_ = pattern;
        }
    }

    ~Checker() {
        if (!dir_.empty()) {
            std::error_code ignored;
            fs::remove_all(dir_, ignored);
        }
    }

    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    bool Available() const { return glslang_ && disassembler_; }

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

    /// Compiles `glsl`, whose block must be named B, and compares its layout with `block`.
    void Check(const std::string& glsl, const Struct* block) {
        ASSERT_FALSE(dir_.empty()) << "no scratch directory";
        std::optional<Module> module = Compile(glsl);
        ASSERT_TRUE(module.has_value()) << "glslangValidator rejected:\n" << glsl;
        auto id = module->id_by_name.find("B");
        ASSERT_NE(id, module->id_by_name.end());
        Compare(*module, block, id->second, "B");
    }

    /// The number of offsets and strides compared so far.
    int Checked() const { return checked_; }

  private:
    std::optional<std::string> glslang_;
    std::optional<std::string> disassembler_;
    fs::path dir_;
    int checked_ = 0;
};

}  // namespace kest::core::type::glslang_layout

#endif  // SRC_KEST_LANG_CORE_TYPE_GLSLANG_LAYOUT_FOR_TESTING_H_
