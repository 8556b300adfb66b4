// The SPIR-V and HLSL writers' binding options made from a program's own resource variables,
// for a tool that has no pipeline layout to take them from.
#ifndef TOOLS_STAGE_REPEATER_GENERATE_BINDINGS_H_
#define TOOLS_STAGE_REPEATER_GENERATE_BINDINGS_H_

#include "kest/lang/hlsl/writer/options.h"
#include "kest/lang/spirv/writer/options.h"
#include "kest/lang/wgsl/program/program.h"

namespace kest::cmd {

// Every resource keeps its binding; each external texture gets two more numbers in its own
// group, after the highest binding the group uses: plane 1 at the first, its parameters at the
// second. Only the first declaration of a binding point counts.
spirv::writer::Bindings MakeSpirvBindings(const Program& program);

// The planes and parameters of every external texture, numbered as MakeSpirvBindings does; an
// external texture declared twice at one binding point keeps the numbers of the second.
hlsl::writer::ExternalTextureOptions::BindingsMap MakeExternalTextureBindings(
    const Program& program);

}  // namespace kest::cmd

#endif  // TOOLS_STAGE_REPEATER_GENERATE_BINDINGS_H_
