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

    // A resolved program has about one semantic node per syntax node: 36 to 46 bytes of them
    // for the shaders of the benchmarks, 44 for the dense module. The arena is told the low
    // side: a reservation that falls short is followed by 1 KiB blocks, which the rest fills,
    // while reserved room the program does not use stays taken through the read. Of the bench
    // shaders, 39 leaves the least unused in all (38 to 41 within a tenth of a source size);
    // for the dense module it only moves its last blocks.
    constexpr size_t kSemanticBytesPerNode = 39;
    ProgramBuilder& builder = parser.builder();
    // The syntax tree is complete: the room its reservation has left goes to the semantic
    // nodes, and the reservation counts it.
    builder.SemNodes().BorrowFrom(builder.ASTNodes());
    builder.SemNodes().Reserve(kSemanticBytesPerNode * builder.ASTNodes().Count());

    // A builder that holds a syntax error is not resolved.
    return resolver::Resolve(builder);
}

}  // namespace kest::wgsl::reader
