// NameBytesRefusal: the reader's limit on how many bytes the names of the program it makes take
// where the writers print them.

#ifndef SRC_KEST_LANG_SPIRV_READER_NAME_BYTES_H_
#define SRC_KEST_LANG_SPIRV_READER_NAME_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace kest {
class Program;
}  // namespace kest

namespace kest::spirv::reader {

// A debug name is declared once, but every writer prints it at each use: one OpName of 200 KB on
// a variable stored 10,000 times became 2 GB of HLSL and of the WGSL that keys the pipeline cache,
// from 320 KB of SPIR-V. The reader cuts debug names to kMaxDebugNameLength bytes, but many long
// names each used often, or a long entry-point name, which is never cut, used at many places,
// still multiply. So the bytes of every name the program holds are counted at each use, over the
// whole program the reader makes, against a budget that grows with the module's size in SPIR-V
// words.

/// The bytes that the names of a program read from a module of any size may take, summed over
/// every identifier of its syntax tree: each use of a variable, a value, a function, a type or a
/// member, and each declaration, counts the bytes of its name, as the writers print it there. The
/// corpora's programs (the reader's tests, the fuzz seeds, the benchmarks' modules) take at most
/// 314,733 bytes where the floor holds, those of 60 nested arrays each value of which spells out
/// `array` 60 times.
inline constexpr uint64_t kMaxNameBytes = uint64_t{1} << 20;

/// And the bytes the names of a program read from a module of more words may take, per word. The
/// corpora's larger modules take at most 2.05 per word, the 25 MB that glslang makes of the dense
/// benchmark module in GLSL 1.80, and a module whose every value has a debug name of 100 bytes,
/// used twice, 9.2: a debug name's bytes are in the module's words too. At the factor, 18,000
/// stores of a variable whose name is cut to 1,024 bytes in a module of 1.27 MB print 18.6 MB of
/// names: the HLSL writer takes 0.15 s and 67 MB, a compute pipeline on Direct3D 12 over the
/// stand-in 0.25 s and 77 MB.
inline constexpr uint64_t kNameBytesPerWord = 64;

/// The bytes that the names of `program` take, counted as NameBytesRefusal counts them, held at
/// one more than `limit`.
uint64_t NameBytes(const Program& program, uint64_t limit);

/// The reader's text refusing `program`, read from a module of `word_count` words, for the bytes
/// its names take, or empty when they are within the budget.
std::string NameBytesRefusal(const Program& program, size_t word_count);

}  // namespace kest::spirv::reader

#endif  // SRC_KEST_LANG_SPIRV_READER_NAME_BYTES_H_
