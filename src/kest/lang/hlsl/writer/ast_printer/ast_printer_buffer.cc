// ASTPrinter: function calls and the buffer operations of generated access functions.

#include <string>
#include <string_view>
#include <utility>

#include "kest/lang/core/constant/value.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/u32.h"
#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/hlsl/writer/ast_raise/calculate_array_length.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/ast/function.h"
#include "kest/lang/wgsl/ast/identifier.h"
#include "kest/lang/wgsl/ast/identifier_expression.h"
#include "kest/lang/wgsl/ast/transform/canonicalize_entry_point_io.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/function.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice.h"

namespace kest::hlsl::writer {

namespace {

using Intrinsic = DecomposeMemoryAccess::Intrinsic;

/// The number of elements of a data type (1 to 4).
uint32_t ElementCount(Intrinsic::DataType type) {
    // The enumerator's value packs both facts: the count steps up every four values and the kind
    // repeats within each four. Value 9 gives 9 / 4 + 1 = 3 elements and, in ElementKind(), 9 % 4
    // = 1, so it stands for three f32. The scheme covers values below 16, so the emitters compare
    // with 16 before they rely on it.
    return static_cast<uint32_t>(type) / 4u + 1u;
}

/// The element kind of a data type: u32 0, f32 1, i32 2, f16 3.
uint32_t ElementKind(Intrinsic::DataType type) {
    return static_cast<uint32_t>(type) % 4u;
}

/// The template argument of the 16-bit loads and stores.
std::string F16TemplateArgument(uint32_t count) {
    if (count == 1) {
        return "float16_t";
    }
    // The space after the closing bracket keeps it apart from the one the caller appends: a load
    // reads "Load<vector<float16_t, 4> >(", with no ">>" in it.
    return "vector<float16_t, " + std::to_string(count) + "> ";
}

}  // namespace

// Attributes on the callee decide what a call turns into. A buffer size function becomes
// GetDimensions, an access function becomes the load or store itself, a wave function becomes its
// HLSL builtin, and the rest print as a call by name. On a false return, out may already hold part
// of the text.
bool ASTPrinter::EmitFunctionCall(StringStream& out,
                                  const sem::Call* call,
                                  const sem::Function* func) {
    const ast::CallExpression* expr = call->Declaration();
    const ast::Function* decl = func->Declaration();
    for (const ast::Attribute* attr : decl->attributes) {
        // The first argument is the buffer and the second the variable that receives its size in
        // bytes, so the text is a method call with an out argument, such as "sb.GetDimensions(n)",
        // and has no value of its own.
        if (attr->Is<CalculateArrayLength::BufferSizeIntrinsic>()) {
            if (!EmitExpression(out, expr->args[0])) {
                return false;
            }
            out << ".GetDimensions(";
            if (!EmitExpression(out, expr->args[1])) {
                return false;
            }
            out << ")";
            return true;
        }
    }
    // Set just for storage atomics. It sends them past the wave builtins to the ordinary call at
    // the end.
    bool atomic = false;
    for (const ast::Attribute* attr : decl->attributes) {
        if (auto* intrinsic = As<Intrinsic>(attr)) {
            switch (intrinsic->address_space) {
                case core::AddressSpace::kUniform:
                    return EmitUniformBufferAccess(out, expr, intrinsic);
                case core::AddressSpace::kStorage:
                    if (!intrinsic->IsAtomic()) {
                        return EmitStorageBufferAccess(out, expr, intrinsic);
                    }
                    // A storage atomic is not expanded in place, because HLSL's Interlocked
                    // methods return their result through an out parameter and cannot stand inside
                    // an expression. The call goes by name to the function that
                    // EmitStorageAtomicHelper() writes under the same name.
                    atomic = true;
                    break;
                default:
                    KEST_UNREACHABLE
                        << "unsupported DecomposeMemoryAccess::Intrinsic address space:"
                        << core::ToString(intrinsic->address_space);
                    return false;
            }
            break;
        }
    }
    if (!atomic) {
        for (const ast::Attribute* attr : decl->attributes) {
            if (auto* wave =
                    As<ast::transform::CanonicalizeEntryPointIO::HLSLWaveIntrinsic>(attr)) {
                using Op = ast::transform::CanonicalizeEntryPointIO::HLSLWaveIntrinsic::Op;
                if (wave->op == Op::kWaveGetLaneIndex) {
                    out << "WaveGetLaneIndex()";
                    return true;
                }
                if (wave->op == Op::kWaveGetLaneCount) {
                    out << "WaveGetLaneCount()";
                    return true;
                }
                // A wave attribute with another operation ends the search and leaves the call to
                // be printed by name.
                break;
            }
        }
    }
    // For an atomic the arguments keep their order, the byte offset first and then the operands,
    // which is the parameter order of the helper function.
    out << decl->name->symbol.NameView() << "(";
    bool first = true;
    for (const ast::Expression* arg : expr->args) {
        if (!first) {
            out << ", ";
        }
        first = false;
        if (!EmitExpression(out, arg)) {
            return false;
        }
    }
    out << ")";
    return true;
}

// Turns a generated access call into a BufferOperation. The offset travels as a callback, so that
// EmitUniformLoad() can place its text where it is needed: nowhere for a constant offset, or in a
// declaration ahead of the statement for a dynamic one.
bool ASTPrinter::EmitUniformBufferAccess(StringStream& out,
                                         const ast::CallExpression* expr,
                                         const Intrinsic* intrinsic) {
    const ast::Expression* offset_arg = expr->args[0];
    BufferOperation operation{
        .buffer = intrinsic->Buffer()->identifier->symbol.NameView(),
        .op = intrinsic->op,
        .data_type = intrinsic->data_type,
        .offset = [&](StringStream& o) { return EmitExpression(o, offset_arg); },
    };
    // With a constant value the word and component can be worked out while writing, and the output
    // needs no offset variable. Without one, constant_offset stays unset, which is what selects
    // the dynamic forms.
    auto* offset_sem = Sem().Get<sem::ValueExpression>(offset_arg);
    if (offset_sem != nullptr && offset_sem->ConstantValue() != nullptr) {
        const core::constant::Value* val = offset_sem->ConstantValue();
        KEST_ASSERT(val->Type()->Is<core::type::U32>());
        // Reading the value as 64 bits before narrowing it keeps the whole u32 range, including
        // offsets from 2^31 up.
        operation.constant_offset = static_cast<uint32_t>(val->ValueAs<int64_t>());
    }
    return EmitUniformLoad(out, operation);
}

// A uniform buffer is declared as an array of uint4, so a load names a 16-byte element and the
// components inside it. Loads of f16, dynamic offsets and unsupported operations go on to
// EmitOtherUniformLoad(), which gives the same text for the loads handled here.
bool ASTPrinter::EmitUniformLoad(StringStream& out, const BufferOperation& operation) {
    const uint32_t data_type = static_cast<uint32_t>(operation.data_type);
    if (operation.constant_offset && operation.op == Intrinsic::Op::kLoad && data_type < 16 &&
        ElementKind(operation.data_type) != 3) [[likely]] {
        // 32-bit values at a constant offset, the common case: the words are named directly.
        const uint32_t index = *operation.constant_offset / 4;
        const uint32_t kind = ElementKind(operation.data_type);
        if (kind != 0) {
            out << (kind == 1 ? "asfloat(" : "asint(");
        }
        // Four words make one array element. Byte offset 20 is word 5, so the text is element 5 /
        // 4 = 1 and component "xyzw"[5 % 4], which is y.
        out << operation.buffer << "[" << index / 4 << "]";
        switch (ElementCount(operation.data_type)) {
            case 1:
                out << "."
                    << "xyzw"[index % 4];
                break;
            case 2:
                // A pair is aligned to 8 bytes, so its word index is even and bit 1 alone tells
                // the halves apart. Byte 56 is word 14: element 3, and 14 & 2 is set, so .zw.
                out << ((index & 2) != 0 ? ".zw" : ".xy");
                break;
            case 3:
                // Vectors of three and four 32-bit elements are aligned to 16 bytes and start at
                // x, so no component has to be worked out.
                out << ".xyz";
                break;
            default:
                break;
        }
        if (kind != 0) {
            out << ")";
        }
        return true;
    }
    return EmitOtherUniformLoad(out, operation);
}

// Declarations the load needs are written through Line(), ahead of the statement being built,
// while the expression itself goes to out. The first part fixes the offset, the lambdas give the
// text for one, two or four words, and the last part casts or unpacks them.
bool ASTPrinter::EmitOtherUniformLoad(StringStream& out, const BufferOperation& operation) {
    const std::string buffer(operation.buffer);
    const uint32_t data_type = static_cast<uint32_t>(operation.data_type);
    const bool f16 = data_type < 16 && ElementKind(operation.data_type) == 3;
    const bool scalar_f16 = operation.data_type == Intrinsic::DataType::kF16;

    bool constant = false;
    uint32_t bytes = 0;
    uint32_t index = 0;
    std::string so;   // the word offset, dynamic offsets only
    std::string sob;  // the byte offset of a dynamic f16 load
    std::string soi;  // the word offset of a dynamic f16 load
    if (operation.constant_offset) {
        bytes = *operation.constant_offset;
        index = bytes / 4;
        constant = true;
    } else if (scalar_f16) {
        // A single f16 can start in the middle of a word. Its byte offset is therefore kept in a
        // variable of its own beside the word index, since the division by 4 drops the bit that
        // tells the halves apart.
        sob = UniqueIdentifier("scalar_offset_bytes");
        soi = UniqueIdentifier("scalar_offset_index");
        {
            // This block ends the first declaration before the next one begins, which reads the
            // variable declared here.
            auto pre = Line();
            pre << "const uint " << sob << " = (";
            if (!operation.offset(pre)) {
                return false;
            }
            pre << ");";
        }
        Line() << "const uint " << soi << " = " << sob << " / 4;";
    } else {
        // Larger types start on a word boundary, so the word index is enough. For a byte offset of
        // 16 * i + 4 and i = 1 the variable holds 20 / 4 = 5, which word() reads as element 1,
        // component 1.
        so = UniqueIdentifier("scalar_offset");
        auto pre = Line();
        pre << "const uint " << so << " = (";
        if (!operation.offset(pre)) {
            return false;
        }
        pre << ") / 4;";
    }
    if (operation.op != Intrinsic::Op::kLoad) {
        KEST_UNREACHABLE << "unsupported DecomposeMemoryAccess::Intrinsic::Op: "
                         << static_cast<uint32_t>(operation.op);
        return false;
    }
    // Meaningful for constant offsets alone. For a dynamic one index is still 0 and the lambdas
    // use the variable named in so.
    const char component = "xyzw"[index % 4];
    auto word = [&]() {
        if (constant) {
            return buffer + "[" + std::to_string(index / 4) + "]." + component;
        }
        return buffer + "[" + so + " / 4][" + so + " % 4]";
    };
    // A swizzle cannot be picked by a run-time value, so the dynamic form first stores the whole
    // uint4 in a variable and then selects .zw or .xy by bit 1 of the word index. That makes this
    // lambda write a line and take a name, so callers call it once and keep the result.
    auto pair = [&]() {
        if (constant) {
            return buffer + "[" + std::to_string(index / 4) + "]" +
                   ((index & 2) != 0 ? ".zw" : ".xy");
        }
        const std::string u4 = UniqueIdentifier("ubo_load");
        Line() << "uint4 " << u4 << " = " << buffer << "[" << so << " / 4];";
        return "((" + so + " & 2) ? " + u4 + ".zw : " + u4 + ".xy)";
    };
    auto quad = [&]() {
        if (constant) {
            return buffer + "[" + std::to_string(index / 4) + "]";
        }
        return buffer + "[" + so + " / 4]";
    };
    // This has to come before the switches below: from 16 on, a type would give a count above 4
    // and land in their default branches as if it had four elements.
    if (data_type >= 16) {
        KEST_UNREACHABLE << "unsupported DecomposeMemoryAccess::Intrinsic::DataType: " << data_type;
        return false;
    }
    const uint32_t count = ElementCount(operation.data_type);
    const uint32_t kind = ElementKind(operation.data_type);
    const char* cast = kind == 1 ? "asfloat" : (kind == 2 ? "asint" : "");
    // The value is built in full before it is wrapped. Kind 0, u32, needs no cast because the
    // buffer's elements are uint already.
    if (!f16) {
        std::string value;
        switch (count) {
            case 1:
                value = word();
                break;
            case 2:
                value = pair();
                break;
            case 3:
                value = quad() + ".xyz";
                break;
            default:
                value = quad();
                break;
        }
        if (kind == 0) {
            out << value;
        } else {
            out << cast << "(" << value << ")";
        }
        return true;
    }
    switch (count) {
        case 1:
            // The low half of the word holds the f16 at a multiple of 4 and the high half the one
            // 2 bytes on. Offset 2 is word 0 with 2 % 4 != 0, so it reads "ub[0].x >> 16". The
            // dynamic form makes the same choice in the shader, from the byte offset variable.
            if (constant) {
                out << "float16_t(f16tof32(((" << buffer << "[" << index / 4 << "]." << component
                    << ((bytes % 4) == 0 ? ") & 0xFFFF)" : " >> 16) & 0xFFFF)") << "))";
            } else {
                out << "float16_t(f16tof32(((" << buffer << "[" << soi << " / 4][" << soi
                    << " % 4] >> (" << sob << " % 4 == 0 ? 0 : 16)) & 0xFFFF)))";
            }
            return true;
        case 2: {
            const std::string u = UniqueIdentifier("ubo_load");
            // Both halves come from one word, the first element from its low 16 bits. The variable
            // saves writing the load, and a dynamic index with it, twice.
            Line() << "uint " << u << " = " << word() << ";";
            out << "vector<float16_t, 2>(float16_t(f16tof32(" << u
                << " & 0xFFFF)), float16_t(f16tof32(" << u << " >> 16)))";
            return true;
        }
        case 3: {
            // Two words hold the three elements: x and z are the low halves, y is the high half of
            // the first word, and the high half of the second is left alone. The names are taken
            // before pair() takes its own, so in dynamic code ubo_load_3 can be declared after the
            // ubo_load_4 it reads.
            const std::string u = UniqueIdentifier("ubo_load");
            const std::string xz = UniqueIdentifier(u + "_xz");
            const std::string y = UniqueIdentifier(u + "_y");
            const std::string p = pair();
            Line() << "uint2 " << u << " = " << p << ";";
            Line() << "vector<float16_t, 2> " << xz << " = vector<float16_t, 2>(f16tof32(" << u
                   << " & 0xFFFF));";
            Line() << "float16_t " << y << " = f16tof32(" << u << "[0] >> 16);";
            out << "vector<float16_t, 3>(" << xz << "[0], " << y << ", " << xz << "[1])";
            return true;
        }
        default: {
            // Low halves give x and z, high halves y and w, both unpacked two at a time. The
            // constructor then interleaves them back into order: xz[0], yw[0], xz[1], yw[1].
            const std::string u = UniqueIdentifier("ubo_load");
            const std::string xz = UniqueIdentifier(u + "_xz");
            const std::string yw = UniqueIdentifier(u + "_yw");
            const std::string p = pair();
            Line() << "uint2 " << u << " = " << p << ";";
            Line() << "vector<float16_t, 2> " << xz << " = vector<float16_t, 2>(f16tof32(" << u
                   << " & 0xFFFF));";
            Line() << "vector<float16_t, 2> " << yw << " = vector<float16_t, 2>(f16tof32(" << u
                   << " >> 16));";
            out << "vector<float16_t, 4>(" << xz << "[0], " << yw << "[0], " << xz << "[1], " << yw
                << "[1])";
            return true;
        }
    }
}

// No constant offset is filled in here, as a byte-address buffer takes the byte offset as it is,
// constant or not. A load has the offset as its one argument, which leaves value null; for a store
// the second argument is the value.
bool ASTPrinter::EmitStorageBufferAccess(StringStream& out,
                                         const ast::CallExpression* expr,
                                         const Intrinsic* intrinsic) {
    const ast::Expression* offset_arg = expr->args[0];
    return EmitStorageOperation(
        out, BufferOperation{
                 .buffer = intrinsic->Buffer()->identifier->symbol.NameView(),
                 .op = intrinsic->op,
                 .data_type = intrinsic->data_type,
                 .offset = [&](StringStream& o) { return EmitExpression(o, offset_arg); },
                 .value = expr->args.Length() > 1 ? expr->args[1] : nullptr,
             });
}

bool ASTPrinter::EmitStorageOperation(StringStream& out, const BufferOperation& operation) {
    const std::string_view buffer = operation.buffer;
    const ast::Expression* value = operation.value;
    const uint32_t data_type = static_cast<uint32_t>(operation.data_type);
    if (operation.op != Intrinsic::Op::kLoad && operation.op != Intrinsic::Op::kStore) {
        KEST_UNREACHABLE << "unsupported DecomposeMemoryAccess::Intrinsic::Op: "
                         << static_cast<uint32_t>(operation.op);
        return false;
    }
    if (data_type >= 16) {
        KEST_UNREACHABLE << "unsupported DecomposeMemoryAccess::Intrinsic::DataType: " << data_type;
        return false;
    }
    const uint32_t count = ElementCount(operation.data_type);
    const uint32_t kind = ElementKind(operation.data_type);
    // The count of a vector's elements follows the operation's name.
    auto suffix = [count](StringStream& o) {
        if (count > 1) {
            o << count;
        }
    };
    if (operation.op == Intrinsic::Op::kLoad) {
        // The templated load already returns float16_t values, so it needs no cast. The 32-bit
        // methods return uint, which is why f32 and i32 are wrapped below.
        if (kind == 3) {
            out << buffer << ".Load<" << F16TemplateArgument(count) << ">(";
            if (!operation.offset(out)) {
                return false;
            }
            out << ")";
            return true;
        }
        const char* cast = kind == 1 ? "asfloat(" : (kind == 2 ? "asint(" : "");
        out << cast << buffer << ".Load";
        suffix(out);
        out << "(";
        if (!operation.offset(out)) {
            return false;
        }
        out << ")" << (kind == 0 ? "" : ")");
        return true;
    }
    // A store takes its value either as an expression or as a callback that writes text. Where
    // both are set, the callback wins in the two branches below.
    if (value == nullptr && !operation.value_text) {
        KEST_ICE << "buffer store without a value";
        return false;
    }
    if (kind == 3) {
        out << buffer << ".Store<" << F16TemplateArgument(count) << ">(";
        if (!operation.offset(out)) {
            return false;
        }
        out << ", ";
        if (operation.value_text ? !operation.value_text(out) : !EmitExpression(out, value)) {
            return false;
        }
        out << ")";
        return true;
    }
    // The Store methods without a template argument take uint, so the value goes through asuint
    // whatever its 32-bit kind, u32 included. Three f32 give "sb.Store3(16u, asuint(v))".
    out << buffer << ".Store";
    suffix(out);
    out << "(";
    if (!operation.offset(out)) {
        return false;
    }
    out << ", asuint(";
    if (operation.value_text ? !operation.value_text(out)
                             : !EmitTextureOrBufferCallArgument(out, value)) {
        return false;
    }
    out << "))";
    return true;
}

// Writes the HLSL function that stands for one atomic access function, for the calls
// EmitFunctionCall() prints by name. The first parameter is the byte offset, and the out parameter
// of the Interlocked method becomes a local that is returned.
bool ASTPrinter::EmitStorageAtomicHelper(const ast::Function* func, const Intrinsic* intrinsic) {
    const std::string buffer(intrinsic->Buffer()->identifier->symbol.NameView());
    const std::string name(func->name->symbol.NameView());
    auto* sem = Sem().Get(func);
    if (sem == nullptr) {
        KEST_ICE << "function without semantic information";
        return false;
    }
    const core::type::Type* ret = sem->ReturnType();
    // Parameter 0 is the offset and parameter 1 the operand. An atomic load has no operand and
    // leaves this null, so just the store and the compare-exchange use it.
    const core::type::Type* value_type =
        sem->Parameters().Length() > 1 ? sem->Parameters()[1]->Type()->UnwrapRef() : nullptr;
    const auto undefined = core::AddressSpace::kUndefined;
    const auto no_access = core::Access::kUndefined;

    // Ends the function and adds an empty line after it.
    auto close = [&]() {
        DecrementIndent();
        Line() << "}";
        Line();
    };
    using Op = Intrinsic::Op;
    switch (intrinsic->op) {
        // Byte-address buffers have no atomic load method. An or with 0 leaves the memory as it
        // was and hands back the value it held.
        case Op::kAtomicLoad: {
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, name)) {
                    return false;
                }
                l << "(uint offset) {";
            }
            IncrementIndent();
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, "value")) {
                    // From here on the indent has been raised, so a failure lowers it again before
                    // returning. The failures in the header come before the raise and return
                    // directly.
                    DecrementIndent();
                    return false;
                }
                l << " = 0;";
            }
            Line() << buffer << ".InterlockedOr(offset, 0, value);";
            Line() << "return value;";
            close();
            return true;
        }
        case Op::kAtomicStore: {
            {
                auto l = Line();
                l << "void " << name << "(uint offset, ";
                if (!EmitTypeAndName(l, value_type, undefined, no_access, "value")) {
                    return false;
                }
                l << ") {";
            }
            IncrementIndent();
            {
                auto l = Line();
                // InterlockedExchange requires a variable for the previous value, although a store
                // has no use for it.
                if (!EmitTypeAndName(l, value_type, undefined, no_access, "ignored")) {
                    DecrementIndent();
                    return false;
                }
                l << ";";
            }
            Line() << buffer << ".InterlockedExchange(offset, value, ignored);";
            close();
            return true;
        }
        case Op::kAtomicAdd:
        case Op::kAtomicSub:
        case Op::kAtomicMax:
        case Op::kAtomicMin:
        case Op::kAtomicAnd:
        case Op::kAtomicOr:
        case Op::kAtomicXor:
        case Op::kAtomicExchange: {
            // Addition and subtraction share this default; the switch replaces it for the other
            // operations.
            const char* method = "InterlockedAdd";
            switch (intrinsic->op) {
                case Op::kAtomicMax:
                    method = "InterlockedMax";
                    break;
                case Op::kAtomicMin:
                    method = "InterlockedMin";
                    break;
                case Op::kAtomicAnd:
                    method = "InterlockedAnd";
                    break;
                case Op::kAtomicOr:
                    method = "InterlockedOr";
                    break;
                case Op::kAtomicXor:
                    method = "InterlockedXor";
                    break;
                case Op::kAtomicExchange:
                    method = "InterlockedExchange";
                    break;
                default:
                    break;
            }
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, name)) {
                    return false;
                }
                l << "(uint offset, ";
                if (!EmitTypeAndName(l, ret, undefined, no_access, "value")) {
                    return false;
                }
                l << ") {";
            }
            IncrementIndent();
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, "original_value")) {
                    DecrementIndent();
                    return false;
                }
                l << " = 0;";
            }
            // HLSL has no atomic subtraction, so the operand is negated. Integers wrap, so
            // subtracting 3 from a u32 of 10 adds 2^32 - 3 and leaves 7.
            Line() << buffer << "." << method << "(offset, "
                   << (intrinsic->op == Op::kAtomicSub ? "-" : "") << "value, original_value);";
            Line() << "return original_value;";
            close();
            return true;
        }
        case Op::kAtomicCompareExchangeWeak: {
            auto* str = ret->As<core::type::Struct>();
            // The result structure goes to the helpers buffer, so that its declaration stands
            // ahead of the function that returns it.
            if (str == nullptr || !EmitStructType(&helpers_, str)) {
                return false;
            }
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, name)) {
                    return false;
                }
                l << "(uint offset, ";
                if (!EmitTypeAndName(l, value_type, undefined, no_access, "compare")) {
                    return false;
                }
                l << ", ";
                const core::type::Type* new_type = sem->Parameters().Length() > 2
                                                       ? sem->Parameters()[2]->Type()->UnwrapRef()
                                                       : value_type;
                if (!EmitTypeAndName(l, new_type, undefined, no_access, "value")) {
                    return false;
                }
                l << ") {";
            }
            IncrementIndent();
            {
                auto l = Line();
                if (!EmitTypeAndName(l, ret, undefined, no_access, "result")) {
                    DecrementIndent();
                    return false;
                }
                l << "=";
                if (!EmitZeroValue(l, ret)) {
                    DecrementIndent();
                    return false;
                }
                l << ";";
            }
            Line() << buffer
                   << ".InterlockedCompareExchange(offset, compare, value, result.old_value);";
            // The method reports no success flag, so it is derived: the exchange took place
            // exactly when the previous value equals compare. With 10 in memory and compare 10,
            // old_value is 10 and exchanged is true; with 11 in memory it is false.
            Line() << "result.exchanged = result.old_value == compare;";
            Line() << "return result;";
            close();
            return true;
        }
        default:
            KEST_UNREACHABLE << "unsupported atomic DecomposeMemoryAccess::Intrinsic::Op: "
                             << static_cast<uint32_t>(intrinsic->op);
            return false;
    }
}

}  // namespace kest::hlsl::writer
