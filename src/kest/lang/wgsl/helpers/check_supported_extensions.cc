// CheckSupportedExtensions: reports the first enabled extension a writer does not support.

#include "kest/lang/wgsl/helpers/check_supported_extensions.h"

#include <string>

#include "kest/lang/wgsl/ast/enable.h"
#include "kest/lang/wgsl/ast/extension.h"
#include "kest/lang/wgsl/ast/module.h"
#include "kest/utils/containers/hashset.h"
#include "kest/utils/diagnostic/diagnostic.h"

namespace kest::wgsl {

// Puts the supported extensions in a set, then walks the module's enable directives, and the names
// inside each, in their stored order. The first name outside the set is reported at its own source
// position and ends the walk. With an empty supported list, the first enabled extension is
// refused.
bool CheckSupportedExtensions(std::string_view writer_name,
                              const ast::Module& module,
                              diag::List& diagnostics,
                              VectorRef<wgsl::Extension> supported) {
    Hashset<wgsl::Extension, 48> set;
    for (wgsl::Extension extension : supported) {
        set.Add(extension);
    }

    for (const ast::Enable* enable : module.enables) {
        if (enable == nullptr) {
            continue;
        }
        for (const ast::Extension* extension : enable->extensions) {
            // Null entries are passed over like supported ones, as null directives are above.
            if (extension == nullptr || set.Contains(extension->name)) {
                continue;
            }
            std::string message(writer_name);
            message += " backend does not support extension '";
            message += ToString(extension->name);
            message += "'";
            diagnostics.AddError(diag::System::Writer, message, extension->source);
            // Returning here keeps it to one error per call, however many unsupported names
            // follow.
            return false;
        }
    }
    return true;
}

}  // namespace kest::wgsl
