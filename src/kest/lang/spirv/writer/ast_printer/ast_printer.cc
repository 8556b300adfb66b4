// ASTPrinter: the build, then the header and the instructions of the module.

#include "kest/lang/spirv/writer/ast_printer/ast_printer.h"

#include <utility>

#include "kest/lang/spirv/writer/binary_writer.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::spirv::writer {

ASTPrinter::ASTPrinter(const Program& program,
                       bool zero_initialize_workgroup_memory,
                       bool require_subgroup_uniform_control_flow,
                       BuilderSteps steps)
    : builder_(program,
               zero_initialize_workgroup_memory,
               require_subgroup_uniform_control_flow,
               steps) {}

ASTPrinter::~ASTPrinter() = default;

bool ASTPrinter::Generate() {
    // Nothing is written until the whole module is built, so a failed build leaves result_ as it
    // was.
    if (!builder_.Build()) {
        return false;
    }
    BinaryWriter writer;
    // The header carries the id bound, so it has to wait until Build has taken its last id.
    writer.WriteHeader(builder_.Module().IdBound(), kAstWriterVersion);
    if (!writer.WriteModule(builder_.Module())) {
        // The writer's error joins the builder's own list, which is the one Diagnostics() returns.
        builder_.Diagnostics().AddError(diag::System::Writer, writer.Error());
        return false;
    }
    result_ = std::move(writer.Result());
    return true;
}

}  // namespace kest::spirv::writer
