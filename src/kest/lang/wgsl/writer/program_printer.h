// The process-wide program printer that shows programs in diagnostics as WGSL text.
#ifndef SRC_KEST_LANG_WGSL_WRITER_PROGRAM_PRINTER_H_
#define SRC_KEST_LANG_WGSL_WRITER_PROGRAM_PRINTER_H_

// In `kest` beside `kest::Program`, whose printer it sets, though the WGSL writer holds it: the
// printer needs the writer, which the program layer cannot reach.
namespace kest {

/// Makes `Program::printer` print a program as the WGSL writer does with its default options,
/// or, when the writer fails, as the text of the writer's diagnostics. Every program that links
/// the compiler and prints programs in its reports calls it once at start-up; calling it again
/// does nothing new.
void InstallProgramPrinter();

}  // namespace kest

#endif  // SRC_KEST_LANG_WGSL_WRITER_PROGRAM_PRINTER_H_
