// Parse: reads one WGSL file into a program through the parser.

#include "kest/lang/wgsl/reader/reader.h"

#include "kest/lang/wgsl/reader/parser/parser.h"
#include "kest/lang/wgsl/resolver/resolver.h"

namespace kest::wgsl::reader {

Program Parse(const Source::File* file) {
    Parser parser(file);
    // Whether parsing succeeded is in the builder's diagnostics.
    parser.Parse();

    // A builder that holds a syntax error is not resolved.
    return resolver::Resolve(parser.builder());
}

}  // namespace kest::wgsl::reader
