// ASTPrinter: builtin calls and generated builtin helpers of the HLSL printer.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kest/lang/core/type/f16.h"
#include "kest/lang/core/type/i32.h"
#include "kest/lang/core/type/pointer.h"
#include "kest/lang/core/type/reference.h"
#include "kest/lang/core/type/struct.h"
#include "kest/lang/core/type/vector.h"
#include "kest/lang/core/type/void.h"
#include "kest/lang/hlsl/writer/ast_printer/ast_printer.h"
#include "kest/lang/wgsl/ast/call_expression.h"
#include "kest/lang/wgsl/sem/builtin_fn.h"
#include "kest/lang/wgsl/sem/call.h"
#include "kest/lang/wgsl/sem/parameter.h"
#include "kest/lang/wgsl/sem/value_expression.h"
#include "kest/utils/ice/ice.h"
#include "kest/utils/strconv/float_to_string.h"

namespace kest::hlsl::writer {

using wgsl::BuiltinFn;

namespace {

/// The type of `expr`'s value with any reference removed; null without one.
const core::type::Type* TypeOf(const sem::Info& sem, const ast::Expression* expr) {
    auto* value = sem.Get<sem::ValueExpression>(expr);
    return value != nullptr ? value->Type()->UnwrapRef() : nullptr;
}

}  // namespace

bool ASTPrinter::EmitBuiltinCall(StringStream& out,
                                 const sem::Call* call,
                                 const sem::BuiltinFn* builtin) {
    const ast::CallExpression* expr = call->Declaration();
    const BuiltinFn fn = builtin->Fn();
    if (builtin->IsTexture()) {
        return EmitTextureCall(out, call, builtin);
    }
    switch (fn) {
        case BuiltinFn::kDegrees:
            return EmitDegreesCall(out, expr, builtin);
        case BuiltinFn::kFrexp:
            return EmitFrexpCall(out, expr, builtin);
        case BuiltinFn::kModf:
            return EmitModfCall(out, expr, builtin);
        case BuiltinFn::kRadians:
            return EmitRadiansCall(out, expr, builtin);
        case BuiltinFn::kTrunc:
            return EmitTruncCall(out, expr, builtin);
        case BuiltinFn::kQuantizeToF16:
            return EmitQuantizeToF16Call(out, expr, builtin);
        case BuiltinFn::kSelect:
            return EmitSelectCall(out, expr);
        case BuiltinFn::kSign:
            return EmitSignCall(out, call, builtin);
        default:
            break;
    }
    if (builtin->IsDataPacking()) {
        return EmitDataPackingCall(out, expr, builtin);
    }
    if (builtin->IsDataUnpacking()) {
        return EmitDataUnpackingCall(out, expr, builtin);
    }
    if (builtin->IsBarrier()) {
        return EmitBarrierCall(out, builtin);
    }
    if (builtin->IsAtomic()) {
        return EmitWorkgroupAtomicCall(out, expr, builtin);
    }
    if (builtin->IsDP4a()) {
        return EmitDP4aCall(out, expr, builtin);
    }
    if (builtin->IsSubgroup() && fn != BuiltinFn::kSubgroupBroadcast) {
        return EmitSubgroupCall(out, expr, builtin);
    }
    const std::string_view name = BuiltinFunctionName(builtin);
    if (name.empty()) {
        return false;
    }
    if (fn == BuiltinFn::kCountOneBits || fn == BuiltinFn::kReverseBits) {
        const core::type::Type* type = TypeOf(Sem(), expr->args[0]);
        if (type != nullptr && type->DeepestElement()->Is<core::type::I32>()) {
            out << "asint(" << name << "(asuint(";
            if (!EmitExpression(out, expr->args[0])) {
                return false;
            }
            out << ")))";
            return true;
        }
    }
    out << name << "(";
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

std::string_view ASTPrinter::BuiltinFunctionName(const sem::BuiltinFn* builtin) {
    switch (builtin->Fn()) {
        case BuiltinFn::kAbs:
        case BuiltinFn::kAcos:
        case BuiltinFn::kAll:
        case BuiltinFn::kAny:
        case BuiltinFn::kAsin:
        case BuiltinFn::kAtan:
        case BuiltinFn::kAtan2:
        case BuiltinFn::kCeil:
        case BuiltinFn::kClamp:
        case BuiltinFn::kCos:
        case BuiltinFn::kCosh:
        case BuiltinFn::kCross:
        case BuiltinFn::kDeterminant:
        case BuiltinFn::kDistance:
        case BuiltinFn::kDot:
        case BuiltinFn::kExp:
        case BuiltinFn::kExp2:
        case BuiltinFn::kFloor:
        case BuiltinFn::kFrexp:
        case BuiltinFn::kLdexp:
        case BuiltinFn::kLength:
        case BuiltinFn::kLog:
        case BuiltinFn::kLog2:
        case BuiltinFn::kMax:
        case BuiltinFn::kMin:
        case BuiltinFn::kModf:
        case BuiltinFn::kNormalize:
        case BuiltinFn::kPow:
        case BuiltinFn::kReflect:
        case BuiltinFn::kRefract:
        case BuiltinFn::kRound:
        case BuiltinFn::kSaturate:
        case BuiltinFn::kSin:
        case BuiltinFn::kSinh:
        case BuiltinFn::kSqrt:
        case BuiltinFn::kStep:
        case BuiltinFn::kTan:
        case BuiltinFn::kTanh:
        case BuiltinFn::kTranspose:
            return builtin->str();
        case BuiltinFn::kCountOneBits:
            return "countbits";
        case BuiltinFn::kDpdx:
            return "ddx";
        case BuiltinFn::kDpdxCoarse:
            return "ddx_coarse";
        case BuiltinFn::kDpdxFine:
            return "ddx_fine";
        case BuiltinFn::kDpdy:
            return "ddy";
        case BuiltinFn::kDpdyCoarse:
            return "ddy_coarse";
        case BuiltinFn::kDpdyFine:
            return "ddy_fine";
        case BuiltinFn::kFaceForward:
            return "faceforward";
        case BuiltinFn::kFma:
            return "mad";
        case BuiltinFn::kFract:
            return "frac";
        case BuiltinFn::kFwidth:
        case BuiltinFn::kFwidthCoarse:
        case BuiltinFn::kFwidthFine:
            return "fwidth";
        case BuiltinFn::kInverseSqrt:
            return "rsqrt";
        case BuiltinFn::kMix:
            return "lerp";
        case BuiltinFn::kReverseBits:
            return "reversebits";
        case BuiltinFn::kSmoothstep:
            return "smoothstep";
        case BuiltinFn::kSubgroupBroadcast:
            return "WaveReadLaneAt";
        default:
            AddError(std::string("Unknown builtin method: ") + builtin->str());
            return "";
    }
}

bool ASTPrinter::EmitSelectCall(StringStream& out, const ast::CallExpression* expr) {
    out << "(";
    if (!EmitExpression(out, expr->args[2])) {
        return false;
    }
    out << " ? ";
    if (!EmitExpression(out, expr->args[1])) {
        return false;
    }
    out << " : ";
    if (!EmitExpression(out, expr->args[0])) {
        return false;
    }
    out << ")";
    return true;
}

bool ASTPrinter::EmitSignCall(StringStream& out, const sem::Call* call, const sem::BuiltinFn*) {
    const ast::Expression* arg = call->Declaration()->args[0];
    if (!EmitType(out, TypeOf(Sem(), arg), core::AddressSpace::kUndefined, core::Access::kReadWrite,
                  "")) {
        return false;
    }
    out << "(sign(";
    if (!EmitExpression(out, arg)) {
        return false;
    }
    out << "))";
    return true;
}

bool ASTPrinter::EmitQuantizeToF16Call(StringStream& out,
                                       const ast::CallExpression* expr,
                                       const sem::BuiltinFn*) {
    out << "f16tof32(f32tof16(";
    if (!EmitExpression(out, expr->args[0])) {
        return false;
    }
    out << "))";
    return true;
}

bool ASTPrinter::EmitBarrierCall(StringStream& out, const sem::BuiltinFn* builtin) {
    switch (builtin->Fn()) {
        case BuiltinFn::kStorageBarrier:
        case BuiltinFn::kTextureBarrier:
            out << "DeviceMemoryBarrierWithGroupSync()";
            return true;
        case BuiltinFn::kWorkgroupBarrier:
            out << "GroupMemoryBarrierWithGroupSync()";
            return true;
        default:
            KEST_UNREACHABLE << "unexpected barrier builtin type " << builtin->str();
            return false;
    }
}

bool ASTPrinter::EmitSubgroupCall(StringStream& out,
                                  const ast::CallExpression*,
                                  const sem::BuiltinFn* builtin) {
    if (builtin->Fn() == BuiltinFn::kSubgroupBallot) {
        out << "WaveActiveBallot(true)";
        return true;
    }
    KEST_UNREACHABLE << "unexpected subgroup builtin type " << builtin->str();
    return false;
}

bool ASTPrinter::EmitWorkgroupAtomicCall(StringStream& out,
                                         const ast::CallExpression* expr,
                                         const sem::BuiltinFn* builtin) {
    const std::string result = UniqueIdentifier("atomic_result");
    if (!builtin->ReturnType()->Is<core::type::Void>()) {
        auto pre = Line();
        if (!EmitTypeAndName(pre, builtin->ReturnType(), core::AddressSpace::kUndefined,
                             core::Access::kUndefined, result)) {
            return false;
        }
        pre << " = ";
        if (!EmitZeroValue(pre, builtin->ReturnType())) {
            return false;
        }
        pre << ";";
    }
    auto call_intrinsic = [&](const char* name) {
        auto pre = Line();
        pre << name << "(";
        for (size_t i = 0; i < expr->args.Length(); ++i) {
            if (i > 0) {
                pre << ", ";
            }
            if (i == 1 && builtin->Fn() == BuiltinFn::kAtomicSub) {
                // The subtraction adds the negated operand, parenthesised so that no operand
                // can turn the sign into a decrement or a double negation.
                pre << "-(";
                if (!EmitExpression(pre, expr->args[i])) {
                    return false;
                }
                pre << ")";
            } else if (!EmitExpression(pre, expr->args[i])) {
                return false;
            }
        }
        pre << ", " << result << ");";
        out << result;
        return true;
    };
    switch (builtin->Fn()) {
        case BuiltinFn::kAtomicLoad: {
            auto pre = Line();
            pre << "InterlockedOr(";
            if (!EmitExpression(pre, expr->args[0])) {
                return false;
            }
            pre << ", 0, " << result << ");";
            out << result;
            return true;
        }
        case BuiltinFn::kAtomicStore: {
            const core::type::Type* value_type = builtin->Parameters()[1]->Type()->UnwrapRef();
            {
                auto pre = Line();
                if (!EmitTypeAndName(pre, value_type, core::AddressSpace::kUndefined,
                                     core::Access::kUndefined, result)) {
                    return false;
                }
                pre << " = ";
                if (!EmitZeroValue(pre, value_type)) {
                    return false;
                }
                pre << ";";
            }
            out << "InterlockedExchange(";
            if (!EmitExpression(out, expr->args[0])) {
                return false;
            }
            out << ", ";
            if (!EmitExpression(out, expr->args[1])) {
                return false;
            }
            out << ", " << result << ")";
            return true;
        }
        case BuiltinFn::kAtomicAdd:
        case BuiltinFn::kAtomicSub:
            return call_intrinsic("InterlockedAdd");
        case BuiltinFn::kAtomicMax:
            return call_intrinsic("InterlockedMax");
        case BuiltinFn::kAtomicMin:
            return call_intrinsic("InterlockedMin");
        case BuiltinFn::kAtomicAnd:
            return call_intrinsic("InterlockedAnd");
        case BuiltinFn::kAtomicOr:
            return call_intrinsic("InterlockedOr");
        case BuiltinFn::kAtomicXor:
            return call_intrinsic("InterlockedXor");
        case BuiltinFn::kAtomicExchange:
            return call_intrinsic("InterlockedExchange");
        case BuiltinFn::kAtomicCompareExchangeWeak: {
            auto* str = builtin->ReturnType()->As<core::type::Struct>();
            if (str == nullptr || !EmitStructType(&helpers_, str)) {
                return false;
            }
            const std::string compare = UniqueIdentifier("atomic_compare_value");
            {
                auto pre = Line();
                if (!EmitTypeAndName(pre, TypeOf(Sem(), expr->args[1]),
                                     core::AddressSpace::kUndefined, core::Access::kUndefined,
                                     compare)) {
                    return false;
                }
                pre << " = ";
                if (!EmitExpression(pre, expr->args[1])) {
                    return false;
                }
                pre << ";";
            }
            {
                auto pre = Line();
                pre << "InterlockedCompareExchange(";
                if (!EmitExpression(pre, expr->args[0])) {
                    return false;
                }
                pre << ", " << compare << ", ";
                if (!EmitExpression(pre, expr->args[2])) {
                    return false;
                }
                pre << ", " << result << ".old_value);";
            }
            Line() << result << ".exchanged = " << result << ".old_value == " << compare << ";";
            out << result;
            return true;
        }
        default:
            KEST_UNREACHABLE << "unsupported atomic builtin: " << builtin->str();
            return false;
    }
}

bool ASTPrinter::CallBuiltinHelper(StringStream& out,
                                   const ast::CallExpression* call,
                                   const sem::BuiltinFn* builtin,
                                   const BuiltinBody& body) {
    std::string name;
    auto it = builtins_.find(builtin);
    if (it != builtins_.end()) {
        name = it->second;
    } else {
        TextBuffer buffer;
        name = [&]() -> std::string {
            std::string fn_name = UniqueIdentifier(std::string("kest_") + builtin->str());
            std::vector<std::string> params;
            {
                auto decl = Line(&buffer);
                if (!EmitTypeAndName(decl, builtin->ReturnType(), core::AddressSpace::kUndefined,
                                     core::Access::kUndefined, fn_name)) {
                    return "";
                }
                {
                    ScopedParen paren(decl);
                    for (const sem::Parameter* param : builtin->Parameters()) {
                        if (!params.empty()) {
                            decl << ", ";
                        }
                        const std::string param_name = "param_" + std::to_string(params.size());
                        const core::type::Type* type = param->Type();
                        if (auto* ptr = type->As<core::type::Pointer>()) {
                            decl << "inout ";
                            type = ptr->StoreType();
                        }
                        if (!EmitTypeAndName(decl, type, core::AddressSpace::kUndefined,
                                             core::Access::kUndefined, param_name)) {
                            return "";
                        }
                        params.push_back(param_name);
                    }
                }
                decl << " {";
            }
            {
                ScopedIndent indent(&buffer);
                if (!body(&buffer, params)) {
                    return "";
                }
            }
            Line(&buffer) << "}";
            Line(&buffer);
            return fn_name;
        }();
        helpers_.Append(buffer);
        builtins_.emplace(builtin, name);
    }
    if (name.empty()) {
        return false;
    }
    out << name;
    ScopedParen paren(out);
    bool first = true;
    for (const ast::Expression* arg : call->args) {
        if (!first) {
            out << ", ";
        }
        first = false;
        if (!EmitExpression(out, arg)) {
            return false;
        }
    }
    return true;
}

bool ASTPrinter::EmitModfCall(StringStream& out,
                              const ast::CallExpression* expr,
                              const sem::BuiltinFn* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            auto* str = builtin->ReturnType()->As<core::type::Struct>();
            if (str == nullptr || !EmitStructType(&helpers_, str)) {
                return false;
            }
            {
                auto l = Line(b);
                if (!EmitType(l, builtin->ReturnType(), core::AddressSpace::kUndefined,
                              core::Access::kUndefined, "")) {
                    return false;
                }
                l << " result;";
            }
            Line(b) << "result.fract = modf(" << params[0] << ", result.whole);";
            Line(b) << "return result;";
            return true;
        });
}

bool ASTPrinter::EmitFrexpCall(StringStream& out,
                               const ast::CallExpression* expr,
                               const sem::BuiltinFn* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            const core::type::Type* type = builtin->Parameters()[0]->Type();
            std::string width;
            if (auto* vec = type->As<core::type::Vector>()) {
                width = std::to_string(vec->Width());
            }
            std::string t;
            if (type->DeepestElement()->Is<core::type::F16>()) {
                t = width.empty() ? "float16_t" : "vector<float16_t, " + width + ">";
            } else {
                t = "float" + width;
            }
            auto* str = builtin->ReturnType()->As<core::type::Struct>();
            if (str == nullptr || !EmitStructType(&helpers_, str)) {
                return false;
            }
            Line(b) << t << " exp;";
            Line(b) << t << " fract = sign(" << params[0] << ") * frexp(" << params[0] << ", exp);";
            {
                auto l = Line(b);
                if (!EmitType(l, builtin->ReturnType(), core::AddressSpace::kUndefined,
                              core::Access::kUndefined, "")) {
                    return false;
                }
                l << " result = {fract, int" << width << "(exp)};";
            }
            Line(b) << "return result;";
            return true;
        });
}

bool ASTPrinter::EmitDegreesCall(StringStream& out,
                                 const ast::CallExpression* expr,
                                 const sem::BuiltinFn* builtin) {
    return CallBuiltinHelper(out, expr, builtin,
                             [&](TextBuffer* b, const std::vector<std::string>& params) {
                                 Line(b) << "return " << params[0] << " * "
                                         << strconv::DoubleToString(57.29577951308232) << ";";
                                 return true;
                             });
}

bool ASTPrinter::EmitRadiansCall(StringStream& out,
                                 const ast::CallExpression* expr,
                                 const sem::BuiltinFn* builtin) {
    return CallBuiltinHelper(out, expr, builtin,
                             [&](TextBuffer* b, const std::vector<std::string>& params) {
                                 Line(b) << "return " << params[0] << " * "
                                         << strconv::DoubleToString(0.017453292519943295) << ";";
                                 return true;
                             });
}

bool ASTPrinter::EmitTruncCall(StringStream& out,
                               const ast::CallExpression* expr,
                               const sem::BuiltinFn* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            const std::string& p = params[0];
            Line(b) << "return " << p << " < 0 ? ceil(" << p << ") : floor(" << p << ");";
            return true;
        });
}

bool ASTPrinter::EmitDataPackingCall(StringStream& out,
                                     const ast::CallExpression* expr,
                                     const sem::BuiltinFn* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            uint32_t dims = 0;
            uint32_t scale = 0;
            bool is_signed = false;
            switch (builtin->Fn()) {
                case BuiltinFn::kPack4x8snorm:
                    dims = 4, scale = 127, is_signed = true;
                    break;
                case BuiltinFn::kPack4x8unorm:
                    dims = 4, scale = 255;
                    break;
                case BuiltinFn::kPack2x16snorm:
                    dims = 2, scale = 32767, is_signed = true;
                    break;
                case BuiltinFn::kPack2x16unorm:
                    dims = 2, scale = 65535;
                    break;
                case BuiltinFn::kPack2x16float:
                    Line(b) << "uint2 i = f32tof16(" << params[0] << ");";
                    Line(b) << "return i.x | (i.y << 16);";
                    return true;
                default:
                    AddError("Internal error: unhandled data packing builtin");
                    return false;
            }
            const char* prefix = is_signed ? "" : "u";
            {
                auto l = Line(b);
                l << prefix << "int" << dims << " i = " << prefix << "int" << dims
                  << "(round(clamp(" << params[0] << ", " << (is_signed ? "-1.0" : "0.0")
                  << ", 1.0) * " << scale << ".0))";
                if (is_signed) {
                    l << " & " << (dims == 4 ? "0xff" : "0xffff");
                }
                l << ";";
            }
            {
                auto l = Line(b);
                l << "return " << (is_signed ? "asuint" : "") << "(i.x | i.y << " << (32 / dims);
                if (dims == 4) {
                    l << " | i.z << 16 | i.w << 24";
                }
                l << ");";
            }
            return true;
        });
}

bool ASTPrinter::EmitDataUnpackingCall(StringStream& out,
                                       const ast::CallExpression* expr,
                                       const sem::BuiltinFn* builtin) {
    return CallBuiltinHelper(
        out, expr, builtin, [&](TextBuffer* b, const std::vector<std::string>& params) {
            uint32_t dims = 0;
            uint32_t scale = 0;
            bool is_signed = false;
            switch (builtin->Fn()) {
                case BuiltinFn::kUnpack4x8snorm:
                    dims = 4, scale = 127, is_signed = true;
                    break;
                case BuiltinFn::kUnpack4x8unorm:
                    dims = 4, scale = 255;
                    break;
                case BuiltinFn::kUnpack2x16snorm:
                    dims = 2, scale = 32767, is_signed = true;
                    break;
                case BuiltinFn::kUnpack2x16unorm:
                    dims = 2, scale = 65535;
                    break;
                case BuiltinFn::kUnpack2x16float:
                    Line(b) << "uint i = " << params[0] << ";";
                    Line(b) << "return f16tof32(uint2(i & 0xffff, i >> 16));";
                    return true;
                default:
                    AddError("Internal error: unhandled data packing builtin");
                    return false;
            }
            if (is_signed) {
                Line(b) << "int j = int(" << params[0] << ");";
                Line(b) << "int" << dims << " i = int" << dims << "("
                        << (dims == 2 ? "j << 16, j) >> 16" : "j << 24, j << 16, j << 8, j) >> 24")
                        << ";";
                Line(b) << "return clamp(float" << dims << "(i) / " << scale << ".0, -1.0, 1.0);";
            } else {
                Line(b) << "uint j = " << params[0] << ";";
                auto l = Line(b);
                l << "uint" << dims << " i = uint" << dims << "(j & "
                  << (dims == 2 ? "0xffff" : "0xff") << ", ";
                if (dims == 4) {
                    l << "(j >> " << 8 << ") & 0xff, (j >> 16) & 0xff, j >> 24";
                } else {
                    l << "j >> " << 16;
                }
                l << ");";
            }
            if (!is_signed) {
                Line(b) << "return float" << dims << "(i) / " << scale << ".0;";
            }
            return true;
        });
}

bool ASTPrinter::EmitDP4aCall(StringStream& out,
                              const ast::CallExpression* expr,
                              const sem::BuiltinFn* builtin) {
    return CallBuiltinHelper(out, expr, builtin,
                             [&](TextBuffer* b, const std::vector<std::string>& params) {
                                 const char* fn = nullptr;
                                 switch (builtin->Fn()) {
                                     case BuiltinFn::kDot4I8Packed:
                                         Line(b) << "int accumulator = 0;";
                                         fn = "dot4add_i8packed";
                                         break;
                                     case BuiltinFn::kDot4U8Packed:
                                         Line(b) << "uint accumulator = 0u;";
                                         fn = "dot4add_u8packed";
                                         break;
                                     default:
                                         AddError("Internal error: unhandled DP4a builtin");
                                         return false;
                                 }
                                 Line(b) << "return " << fn << "(" << params[0] << ", " << params[1]
                                         << ", accumulator);";
                                 return true;
                             });
}

}  // namespace kest::hlsl::writer
