// Parse: reads one WGSL file into a program through the parser.

#include "kest/lang/wgsl/reader/reader.h"

#include <utility>

#include "kest/lang/wgsl/reader/parser/parser.h"

namespace kest::wgsl::reader {

Program Parse(const Source::File* file) {
    Parser parser(file);
    // Whether parsing succeeded is in the builder's diagnostics.
    parser.Parse();

    // TODO(resolver): resolve here, once the resolver exists:
    //     return resolver::Resolve(parser.builder());
    // It resolves nothing when the builder holds an error. Until then the program is the
    // parsed syntax tree alone.
    return Program(std::move(parser.builder()));
}

}  // namespace kest::wgsl::reader
