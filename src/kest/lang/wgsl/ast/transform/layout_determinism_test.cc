// The layout and interface transforms print the same text in separate processes: output that
// followed pointer hashing or address order would differ between runs, whose heaps and images
// are placed at different addresses.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "kest/lang/wgsl/ast/transform/canonicalize_entry_point_io.h"
#include "kest/lang/wgsl/ast/transform/direct_variable_access.h"
#include "kest/lang/wgsl/ast/transform/multiplanar_external_texture.h"
#include "kest/lang/wgsl/ast/transform/std140.h"
#include "kest/lang/wgsl/ast/transform/transform_test_helper.h"
#include "kest/lang/wgsl/ast/transform/vertex_pulling.h"

namespace kest::ast::transform {
namespace {

/// The environment variable that makes PrintOutputs write, and names its file.
constexpr const char* kOutputVariable = "KEST_LAYOUT_DETERMINISM_OUT";

// Many functions, variants and parameters, so that any order taken from a hash map shows.
constexpr const char* kPointers = R"(
enable brisalin_experimental_full_ptr_parameters;

struct S {
  a : array<vec4<f32>, 4>,
  b : vec4<f32>,
}

@group(0) @binding(0) var<storage, read_write> s0 : array<S, 4>;

@group(0) @binding(1) var<storage, read_write> s1 : S;

@group(0) @binding(2) var<storage, read_write> s2 : S;

var<private> p0 : array<vec4<f32>, 4>;

var<workgroup> w0 : array<vec4<f32>, 4>;

fn leaf(x : ptr<storage, vec4<f32>, read_write>, y : ptr<private, vec4<f32>>, z : ptr<workgroup, vec4<f32>>) {
  *(x) = (*(y) + *(z));
}

fn mid(x : ptr<storage, array<vec4<f32>, 4>, read_write>, i : u32, j : u32) {
  leaf(&((*(x))[i]), &(p0[j]), &(w0[i]));
  leaf(&(s2.b), &(p0[1]), &(w0[j]));
  leaf(&((*(x))[j]), &(p0[i]), &(w0[2]));
}

fn top(k : u32) {
  mid(&(s0[k].a), k, 1u);
  mid(&(s1.a), 2u, k);
  mid(&(s0[2].a), k, k);
  var f : array<vec4<f32>, 4>;
  var g : vec4<f32>;
  leaf(&(s0[k].b), &(p0[k]), &(w0[k]));
  f[k] = g;
}

@compute @workgroup_size(4)
fn main(@builtin(local_invocation_index) k : u32) {
  top(k);
  top((k + 1u));
}
)";

// A's members take 16, 24 and 32 bytes, 72 in all, and @size(40) on the last brings the struct to
// 80. The elements of list need that, since an array in the uniform address space must have a
// stride that is a multiple of 16. The two-row matrices appear as struct members, as array
// elements and as a whole variable, and are read whole, by column and by component.
constexpr const char* kUniforms = R"(
struct A {
  m : mat2x2<f32>,
  n : mat3x2<f32>,
  @size(40)
  o : mat4x2<f32>,
}

struct B {
  @align(16)
  a : A,
  list : array<A, 2>,
  q : array<mat2x2<f32>, 2>,
  r : array<mat4x2<f32>, 2>,
}

@group(0) @binding(0) var<uniform> u0 : B;

@group(0) @binding(1) var<uniform> u1 : mat2x2<f32>;

@group(0) @binding(2) var<uniform> u2 : array<mat4x2<f32>, 3>;

@group(0) @binding(3) var<storage, read_write> out : array<vec4<f32>, 8>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) i : u32) {
  let a = u0;
  out[0] = vec4<f32>(u0.a.m[i], u0.list[i].n[i]);
  out[1] = vec4<f32>(u1[i], u2[i][i]);
  out[2] = vec4<f32>(u0.q[i][1], u0.r[1][i]);
  let b = u2;
  let c = u0.list;
  out[3] = vec4<f32>(a.a.o[3], b[2][1]);
  out[4] = vec4<f32>(c[0].m[0], u0.a.o[i]);
}
)";

// Locations are declared in the order 3, 1, 0, 2 with the position among them, and builtin
// parameters stand between located ones, so declaration order and location order give different
// text. The integer members carry @interpolate(flat) because WGSL demands it of integers passed
// between stages.
constexpr const char* kInterface = R"(
struct VOut {
  @location(3)
  c : vec4<f32>,
  @builtin(position)
  pos : vec4<f32>,
  @location(1) @interpolate(flat)
  a : u32,
  @location(0)
  d : f32,
  @location(2) @interpolate(flat)
  b : vec2<i32>,
}

@vertex
fn vert(@builtin(instance_index) ii : u32, @location(2) x : vec4<f32>, @builtin(vertex_index) vi : u32, @location(0) y : f32) -> VOut {
  return VOut(x, x, (vi + ii), y, vec2<i32>());
}

@fragment
fn frag(@location(1) @interpolate(flat) a : u32, @builtin(position) pos : vec4<f32>, @location(0) d : f32, @builtin(front_facing) ff : bool) -> @location(0) vec4<f32> {
  return vec4<f32>(f32(a), pos.x, d, f32(ff));
}
)";

// t0 reaches read once as its first argument and once as its second, and t1 is both passed on and
// loaded directly, so parameters as well as globals have to be expanded. Each of the two builtins
// is called inside read, and textureLoad also in main.
constexpr const char* kTextures = R"(
@group(0) @binding(0) var t0 : texture_external;

@group(0) @binding(1) var t1 : texture_external;

@group(1) @binding(0) var t2 : texture_external;

@group(0) @binding(2) var s : sampler;

fn read(t : texture_external, u : texture_external, uv : vec2<f32>) -> vec4<f32> {
  return (textureSampleBaseClampToEdge(t, s, uv) + textureLoad(u, vec2<i32>()));
}

@fragment
fn main(@location(0) uv : vec2<f32>) -> @location(0) vec4<f32> {
  return ((read(t0, t1, uv) + read(t2, t0, uv)) + textureLoad(t1, vec2<u32>()));
}
)";

constexpr const char* kVertices = R"(
@vertex
fn main(@location(4) a : vec4<f32>, @location(0) b : vec2<u32>, @location(2) c : i32, @location(1) d : vec3<f32>) -> @builtin(position) vec4<f32> {
  return ((a + vec4<f32>(vec2<f32>(b), f32(c), 1.0)) + vec4<f32>(d, 0.0));
}
)";

// The fixture serves both sides of the process boundary. RunSeparately starts this binary again
// with a file name in the environment, PrintOutputs there writes AllOutputs to that file, and the
// parent reads it back as a string.
class LayoutDeterminismTest : public TransformTest {
  protected:
    /// The text of every transform on its input, one after another.
    std::string AllOutputs() {
        std::string text;
        {
            // Each block fills a DataMap of its own, so no transform sees the configuration of
            // another.
            DataMap inputs;
            DirectVariableAccess::PointerOptions options;
            // Needed for y of leaf, which receives pointers to elements of p0.
            options.private_pointer_parameters = true;
            options.function_pointer_parameters = true;
            inputs.Add<DirectVariableAccess::Config>(options);
            text += Apply<DirectVariableAccess>(kPointers, inputs);
        }
        text += Apply<Std140>(kUniforms);
        for (auto style : {CanonicalizeEntryPointIO::ShaderStyle::kSpirv,
                           CanonicalizeEntryPointIO::ShaderStyle::kHlsl}) {
            DataMap inputs;
            // A point-size member could not be read back from the HLSL-style text.
            inputs.Add<CanonicalizeEntryPointIO::Config>(
                style, 0x5u, style == CanonicalizeEntryPointIO::ShaderStyle::kSpirv);
            text += Apply<CanonicalizeEntryPointIO>(kInterface, inputs);
        }
        {
            MultiplanarExternalTexture::ExpandedBindingsMap map;
            // Binding 0 of a group gets 10 and 11, and binding 1 gets 12 and 13, which keeps clear
            // of the sampler at 2. The entry for group 1, binding 1 matches no texture in
            // kTextures.
            for (uint32_t group = 0; group < 2; group++) {
                for (uint32_t binding = 0; binding < 2; binding++) {
                    map.Replace(BindingPoint{group, binding},
                                MultiplanarExternalTexture::ExpandedBindings{
                                    {group, 10 + binding * 2}, {group, 11 + binding * 2}});
                }
            }
            DataMap inputs;
            inputs.Add<MultiplanarExternalTexture::NewBindingPoints>(std::move(map));
            text += Apply<MultiplanarExternalTexture>(kTextures, inputs);
        }
        {
            VertexPulling::Config config;
            // The attributes fill the 24-byte stride: 16 bytes at 0, 4 at 16 and 4 at 20. The last
            // number of each is the shader location, so these feed a, b and c of kVertices; d, at
            // location 1, comes from the per-instance buffer below.
            config.buffer_layouts.push_back(VertexBufferLayout(24, VertexStepMode::kVertex,
                                                               {{VertexFormat::kFloat32x4, 0, 4},
                                                                {VertexFormat::kUint16x2, 16, 0},
                                                                {VertexFormat::kSint32, 20, 2}}));
            config.buffer_layouts.push_back(VertexBufferLayout(12, VertexStepMode::kInstance,
                                                               {{VertexFormat::kFloat32x3, 0, 1}}));
            DataMap inputs;
            inputs.Add<VertexPulling::Config>(std::move(config));
            text += Apply<VertexPulling>(kVertices, inputs);
        }
        return text;
    }

    /// Runs this test binary's PrintOutputs in a new process and gives what it wrote.
    static std::string RunSeparately() {
        char self[4096] = {};
        // readlink writes no terminator. The zeroed array and the byte held back from its size
        // leave one in place.
        const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
        if (length <= 0) {
            ADD_FAILURE() << "cannot find the test binary";
            return {};
        }
        // An array rather than a pointer to a literal, because mkstemp overwrites the X's with the
        // name it picks.
        char path[] = "/tmp/kest_layout_determinism_XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) {
            ADD_FAILURE() << "cannot make a temporary file";
            return {};
        }
        // Only the name is needed from here on: the child opens the file again by its path.
        close(fd);
        const pid_t child = fork();
        if (child == 0) {
            // Set after the fork, so the parent's environment stays without it and PrintOutputs
            // still skips there.
            setenv(kOutputVariable, path, 1);
            // The child's own report would mix with the parent's.
            const int null_fd = open("/dev/null", O_WRONLY);
            if (null_fd >= 0) {
                dup2(null_fd, STDOUT_FILENO);
            }
            // Without the filter the child would also run SeparateRunsGiveTheSameText, which
            // starts children of its own.
            char filter[] = "--gtest_filter=LayoutDeterminismTest.PrintOutputs";
            char* argv[] = {self, filter, nullptr};
            // A forked copy keeps the parent's heap and image addresses. Only the exec gives the
            // new process a layout of its own, which the comparison depends on.
            execv(self, argv);
            // Reached only when execv fails. _exit leaves out the exit handlers and stream buffers
            // inherited from the parent, and 127 fails the status check there.
            _exit(127);
        }
        int status = 0;
        // The file is complete only once the child has ended.
        waitpid(child, &status, 0);
        // Death by a signal counts as a failure too, as does a failed check in the child, which
        // makes its exit status nonzero. The expectation does not return, so the file is still
        // read and removed.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        unlink(path);
        return text.str();
    }
};

// The child's part: writes every output to the file that the parent names.
TEST_F(LayoutDeterminismTest, PrintOutputs) {
    const char* path = std::getenv(kOutputVariable);
    if (path == nullptr) {
        GTEST_SKIP() << "run by SeparateRunsGiveTheSameText";
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the process exits.
    std::ofstream(path) << AllOutputs();
}

TEST_F(LayoutDeterminismTest, SeparateRunsGiveTheSameText) {
    const std::string first = RunSeparately();
    const std::string second = RunSeparately();
    // Every input is valid for its transform, so no output is an error or a skip.
    EXPECT_EQ(first.find("<invalid>"), std::string::npos) << first;
    EXPECT_EQ(first.find(kSkipped), std::string::npos) << first;
    // A child that skipped PrintOutputs would still exit with 0 and leave the file empty, and two
    // empty texts would compare equal.
    EXPECT_NE(first, "");
    // This also carries the checks made on first over to second.
    EXPECT_EQ(first, second);
    // The same text as in this process, too.
    EXPECT_EQ(first, AllOutputs());
}

}  // namespace
}  // namespace kest::ast::transform
