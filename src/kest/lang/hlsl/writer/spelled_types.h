// The most that the HLSL writer spells out of one type at each of its uses: the depth of an array,
// the length of a structure's name.

#ifndef SRC_KEST_LANG_HLSL_WRITER_SPELLED_TYPES_H_
#define SRC_KEST_LANG_HLSL_WRITER_SPELLED_TYPES_H_

#include <cstddef>

#include "kest/lang/core/unfolding_limits.h"

namespace kest::hlsl::writer {

// HLSL spells a type out at every declaration, parameter, return type, cast and constructor of it,
// where WGSL may name it once through an alias or not at all (a `let` takes its value's type): a
// type of 250 nested arrays used at many places would be spelled 250 levels deep at each, and a
// structure named a megabyte long a megabyte at each. So the printer declares an array type that
// would spell more than kMaxSpelledArrayDepth levels of brackets once, as a module-scope typedef
// named kest_array..., and names it at each use, as it does every array that holds one: a typedef
// spells at most kMaxSpelledArrayDepth + 1 levels, or one level of another typedef, and no use
// spells brackets after a typedef's name (glslang's HLSL front end, the stand-in compilers'
// check, drops the typedef's own brackets from a structure member declared so). A name longer than
// kMaxSpelledNameBytes is spelled as often as the steps write its uses, which the source need not
// hold (a workgroup variable zeroed in 4,096 stores), so the first step gives every such name that
// the program declares a fresh one (entry points keep theirs, which callers name the stage by), and
// the printer names a structure that a step makes with a longer name (the inputs of an entry
// point named so) by a fresh name made from the start of it.
// The access functions of buffers, one for each level of an array, spell such arrays in the
// syntax tree through aliases (kest_buffer_array...) whose own spelling names the alias of any
// deeper stretch within them. The project's shaders spell 9 levels and names of 37 bytes at most.

/// The most levels of brackets, or of the syntax tree's template lists, that the writer spells
/// out for one array type at each use: the writers' limit.
using core::kMaxSpelledArrayDepth;

/// The longest name that the writer spells at each use.
inline constexpr size_t kMaxSpelledNameBytes = 256;

}  // namespace kest::hlsl::writer

#endif  // SRC_KEST_LANG_HLSL_WRITER_SPELLED_TYPES_H_
