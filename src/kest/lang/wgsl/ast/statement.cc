// ast::Statement: construction and the name of each statement class as messages print it.

#include "kest/lang/wgsl/ast/statement.h"

#include "kest/lang/wgsl/ast/assignment_statement.h"
#include "kest/lang/wgsl/ast/block_statement.h"
#include "kest/lang/wgsl/ast/break_statement.h"
#include "kest/lang/wgsl/ast/call_statement.h"
#include "kest/lang/wgsl/ast/case_statement.h"
#include "kest/lang/wgsl/ast/continue_statement.h"
#include "kest/lang/wgsl/ast/discard_statement.h"
#include "kest/lang/wgsl/ast/if_statement.h"
#include "kest/lang/wgsl/ast/loop_statement.h"
#include "kest/lang/wgsl/ast/return_statement.h"
#include "kest/lang/wgsl/ast/switch_statement.h"
#include "kest/lang/wgsl/ast/variable_decl_statement.h"

namespace kest::ast {

// Sets up the base part of a statement and turns the class of a finished one into words. The
// constructor here takes a bare generation ID and passes it on unchanged. Naming uses no virtual
// call: it compares the node's class record with those of twelve classes and falls back to a
// general word.
Statement::Statement(GenerationID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}

// Records are compared by address, so only the exact class matches; a class derived from a listed
// one would get "statement". The result points to a string literal, which the caller must not
// free.
const char* Statement::Name() const {
    const ClassInfo* record = &ClassRecord();
    if (record == &ClassInfo::Of<AssignmentStatement>()) {
        return "assignment statement";
    }
    if (record == &ClassInfo::Of<BlockStatement>()) {
        return "block statement";
    }
    if (record == &ClassInfo::Of<BreakStatement>()) {
        return "break statement";
    }
    if (record == &ClassInfo::Of<CaseStatement>()) {
        return "case statement";
    }
    // The words differ from the class here: messages speak of a "function call".
    if (record == &ClassInfo::Of<CallStatement>()) {
        return "function call";
    }
    if (record == &ClassInfo::Of<ContinueStatement>()) {
        return "continue statement";
    }
    if (record == &ClassInfo::Of<DiscardStatement>()) {
        return "discard statement";
    }
    if (record == &ClassInfo::Of<IfStatement>()) {
        return "if statement";
    }
    if (record == &ClassInfo::Of<LoopStatement>()) {
        return "loop statement";
    }
    if (record == &ClassInfo::Of<ReturnStatement>()) {
        return "return statement";
    }
    if (record == &ClassInfo::Of<SwitchStatement>()) {
        return "switch statement";
    }
    if (record == &ClassInfo::Of<VariableDeclStatement>()) {
        return "variable declaration";
    }
    // Loops with for and while, break-if, compound assignment, increment or decrement and const
    // assertions all end here.
    return "statement";
}

}  // namespace kest::ast
