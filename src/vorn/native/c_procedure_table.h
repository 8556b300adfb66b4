// The installed C procedure table that the C functions jump through.

#ifndef SRC_VORN_NATIVE_C_PROCEDURE_TABLE_H_
#define SRC_VORN_NATIVE_C_PROCEDURE_TABLE_H_

#include "webgpu/vorn_proc_table.h"

namespace vorn::native {

// The process-wide table that the C functions jump through, as installed by
// SetCProcedureTable. Read-only: programs install a table, they never edit it in place.
const CProcedureTable& GetInstalledCProcedureTable();

}  // namespace vorn::native

#endif  // SRC_VORN_NATIVE_C_PROCEDURE_TABLE_H_
