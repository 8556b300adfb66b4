// Parse: reads one WGSL file into a program through the parser.

#include "kest/lang/wgsl/reader/reader.h"

#include <cstddef>

#include "kest/lang/wgsl/program/program_builder.h"
#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/resolver/resolver.h"

namespace kest::wgsl::reader {

Program Parse(const Source::File* file) {
    Parser parser(file);
    // Whether parsing succeeded is in the builder's diagnostics.
    parser.Parse();

    // A resolved program has about one semantic node per syntax node: 39 to 51 bytes of them
    // for the shaders of the benchmarks (half of them above 47), 46 for the dense module. The
    // arena is told the low side: a reservation that falls short is followed by a 2 KiB block,
    // which the rest fills, while reserved room the program does not use stays taken through
    // the read. Of the bench shaders, 40 to 42 leave the least unused in all; for the dense
    // module it only moves its last blocks.
    constexpr size_t kSemanticBytesPerNode = 41;
    ProgramBuilder& builder = parser.builder();
    builder.SemNodes().Reserve(kSemanticBytesPerNode * builder.ASTNodes().Count());

    // A builder that holds a syntax error is not resolved.
    return resolver::Resolve(builder);
}

}  // namespace kest::wgsl::reader
