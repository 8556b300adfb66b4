"""Writes the C++ wrapper: webgpu/webgpu_cpp.h and the source with its method bodies."""

from api_model import GENERATED
from c_header import result_c_type
from naming import c_base, c_type, const_camel, cpp_base, cpp_type, cpp_value_name

FLAG_OPERATORS = """\
// The flag operators, for the bitmask types only.
template <typename T>
struct IsFlagSet : std::false_type {};
{specialisations}

template <typename T, typename = std::enable_if_t<IsFlagSet<T>::value>>
constexpr T operator|(T a, T b) {
    return static_cast<T>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
template <typename T, typename = std::enable_if_t<IsFlagSet<T>::value>>
constexpr T operator&(T a, T b) {
    return static_cast<T>(static_cast<uint32_t>(a) & static_cast<uint32_t>(b));
}
template <typename T, typename = std::enable_if_t<IsFlagSet<T>::value>>
constexpr T operator^(T a, T b) {
    return static_cast<T>(static_cast<uint32_t>(a) ^ static_cast<uint32_t>(b));
}
template <typename T, typename = std::enable_if_t<IsFlagSet<T>::value>>
constexpr T operator~(T a) {
    return static_cast<T>(~static_cast<uint32_t>(a));
}
template <typename T, typename = std::enable_if_t<IsFlagSet<T>::value>>
constexpr T& operator|=(T& a, T b) {
    return a = a | b;
}
template <typename T, typename = std::enable_if_t<IsFlagSet<T>::value>>
constexpr T& operator&=(T& a, T b) {
    return a = a & b;
}
template <typename T, typename = std::enable_if_t<IsFlagSet<T>::value>>
constexpr T& operator^=(T& a, T b) {
    return a = a ^ b;
}
"""

BOOL_AND_BASE = """\
// The API's 32-bit boolean as a value type; it keeps the value the C API returned.
struct Bool {
    WGPUBool value = 0;

    constexpr Bool() = default;
    constexpr Bool(bool b) : value(b ? 1 : 0) {}
    static constexpr Bool FromWGPUBool(WGPUBool raw) {
        Bool result;
        result.value = raw;
        return result;
    }
    constexpr operator bool() const { return value != 0; }
};

// What every object class shares: it owns one reference to its C handle, or holds null.
template <typename Derived, typename CType>
class ObjectBase {
  public:
    ObjectBase() = default;
    ObjectBase(std::nullptr_t) {}
    // Takes a reference of its own; Acquire adopts the caller's instead.
    explicit ObjectBase(CType handle) : mHandle(handle) { Derived::ReferenceHandle(mHandle); }
    ~ObjectBase() { Derived::ReleaseHandle(mHandle); }

    ObjectBase(const ObjectBase& other) : mHandle(other.mHandle) {
        Derived::ReferenceHandle(mHandle);
    }
    ObjectBase& operator=(const ObjectBase& other) {
        if (&other != this) {
            Derived::ReferenceHandle(other.mHandle);
            Derived::ReleaseHandle(mHandle);
            mHandle = other.mHandle;
        }
        return *this;
    }
    ObjectBase(ObjectBase&& other) noexcept : mHandle(other.mHandle) { other.mHandle = nullptr; }
    ObjectBase& operator=(ObjectBase&& other) noexcept {
        if (&other != this) {
            Derived::ReleaseHandle(mHandle);
            mHandle = other.mHandle;
            other.mHandle = nullptr;
        }
        return *this;
    }

    // Adopts the reference that the caller holds on the handle.
    static Derived Acquire(CType handle) {
        Derived result;
        result.mHandle = handle;
        return result;
    }

    CType Get() const { return mHandle; }
    explicit operator bool() const { return mHandle != nullptr; }
    bool operator==(const ObjectBase& other) const { return mHandle == other.mHandle; }

  protected:
    CType mHandle = nullptr;
};
"""


def _default(member, api):
    """The C++ default member initializer of a wrapper structure member, or None."""
    category = member.type.category
    if member.default is not None:
        value = str(member.default)
        if member.annotation == "" and category == "enum":
            if value in dict(api.enums[member.type.name]):
                return f"{member.type.name}::{cpp_value_name(value)}"
        if member.annotation == "" and category == "bitmask":
            data = api.bitmasks[member.type.name]
            if value in data["flags"] or value in data.get("combinations", {}) or value == "None":
                return f"{member.type.name}::{value}"
        return value
    if member.annotation or category == "callback":
        return "nullptr"
    if category == "scalar":
        return "0"
    if category == "bool":
        return "false"
    if category == "enum":
        return "{}"
    if category == "bitmask":
        return f"{member.type.name}::None"
    return None  # structures and objects construct themselves


def _wrapped_functions(api):
    """The free functions of the wrapper; the owning structures call the ones that free members."""
    freeing = {s.free_members for s in api.structures.values() if s.free_members}
    return [f for f in api.functions if f.name not in freeing]


def _param_type(record):
    if record.annotation == "" and record.type.category in ("object", "structure"):
        return record.type.name if record.by_value else f"{record.type.name} const&"
    if record.type.category == "callback":
        return record.type.name
    return cpp_type(record)


def _result_type(returns):
    if returns is None:
        return "void"
    if returns.annotation:
        return cpp_type(returns)
    return cpp_base(returns.type)


def _to_c(record):
    name = record.name
    category = record.type.category
    if record.annotation == "":
        if category == "object":
            return f"{name}.Get()"
        if category == "structure":
            return f"CopyToC<WGPU{record.type.name}>({name})"
        if category in ("enum", "bitmask"):
            return f"static_cast<{c_base(record.type)}>({name})"
        if category == "bool":
            return f"{name}.value"
        return name
    if category in ("object", "structure", "enum", "bitmask", "bool"):
        return f"reinterpret_cast<{c_type(record)}>({name})"
    return name


def _from_c(returns, expression):
    category = returns.type.category
    if returns.annotation:
        return expression
    if category == "object":
        return f"{returns.type.name}::Acquire({expression})"
    if category == "bool":
        return f"Bool::FromWGPUBool({expression})"
    if category in ("enum", "bitmask"):
        return f"static_cast<{returns.type.name}>({expression})"
    if category == "structure":
        return f"CopyFromC<{returns.type.name}>({expression})"
    return expression


def _params(args):
    """The wrapper parameters; trailing optional pointers and described defaults get defaults."""
    params = []
    defaults_allowed = True
    for arg in reversed(args):
        text = f"{_param_type(arg)} {arg.name}"
        default = None
        if arg.default is not None:
            default = str(arg.default)
        elif arg.optional and arg.annotation:
            default = "nullptr"
        if defaults_allowed and default is not None:
            text += f" = {default}"
        else:
            defaults_allowed = False
        params.append(text)
    return list(reversed(params))


def _method_declarations(obj):
    lines = []
    for method in obj.methods:
        params = ", ".join(_params(method.args))
        lines.append(f"    {_result_type(method.returns)} {method.name}({params}) const;")
    return lines


def _forward(call_name, args, returns, self_expression):
    """The body of a wrapper method or free function."""
    lines = []
    for arg in args:
        structure = arg.type.data if arg.type.category == "structure" else None
        if arg.annotation == "*" and structure is not None and structure.free_members:
            # Frees what an earlier call filled in before the structure is filled again.
            lines.append(f"    *{arg.name} = {arg.type.name}();")
    c_args = ([self_expression] if self_expression else []) + [_to_c(a) for a in args]
    call = f"{call_name}({', '.join(c_args)})"
    if returns is None:
        lines.append(f"    {call};")
    else:
        lines.append(f"    return {_from_c(returns, call)};")
    return lines


def _structure_members(structure, api):
    lines = []
    if structure.extensible == "in":
        lines.append("    ChainedStruct const* nextInChain = nullptr;")
    elif structure.extensible == "out":
        lines.append("    ChainedStructOut* nextInChain = nullptr;")
    elif structure.chained:
        lines.append(
            f"    {structure.chain_header} chain = {{nullptr, SType::{structure.name}}};")
    for member in structure.members:
        type_text = member.type.name if member.type.category == "callback" else cpp_type(member)
        default = _default(member, api)
        suffix = f" = {default}" if default is not None else ""
        lines.append(f"    {type_text} {member.name}{suffix};")
    return lines


def write_cpp_header(api):
    out = [
        GENERATED,
        "// C++ value classes over the C functions of webgpu.h: every call goes through the",
        "// process-wide procedure table, so the same code runs over any installed table.",
        "",
        "#ifndef WEBGPU_WEBGPU_CPP_H_",
        "#define WEBGPU_WEBGPU_CPP_H_",
        "",
        "#include <cstddef>",
        "#include <cstdint>",
        "#include <type_traits>",
        "",
        '#include "webgpu/webgpu.h"',
        "",
        "namespace wgpu {",
        "",
    ]
    for name, ctype, _ in api.constants:
        out.append(f"static constexpr {ctype} k{const_camel(name)} = WGPU_{name};")
    out.append("")

    for name, values in api.enums.items():
        out.append(f"enum class {name} : uint32_t {{")
        for value_name, _ in values:
            out.append(f"    {cpp_value_name(value_name)} = WGPU{name}_{value_name},")
        out.append("};")
        out.append("")
    for name, data in api.bitmasks.items():
        out.append(f"enum class {name} : uint32_t {{")
        out.append(f"    None = WGPU{name}_None,")
        for flag in data["flags"]:
            out.append(f"    {flag} = WGPU{name}_{flag},")
        for combination in data.get("combinations", {}):
            out.append(f"    {combination} = WGPU{name}_{combination},")
        out.append("};")
        out.append("")
    specialisations = "\n".join(
        f"template <>\nstruct IsFlagSet<{name}> : std::true_type {{}};" for name in api.bitmasks)
    out.append(FLAG_OPERATORS.replace("{specialisations}", specialisations))

    for name in api.callbacks:
        out.append(f"using {name} = WGPU{name};")
    out.append("")
    out.append(BOOL_AND_BASE)

    for obj in api.objects.values():
        out.append(f"class {obj.name};")
    out.append("struct ChainedStruct;")
    out.append("struct ChainedStructOut;")
    for name in api.structures:
        out.append(f"struct {name};")
    out.append("")

    for obj in api.objects.values():
        c_handle = f"WGPU{obj.name}"
        out += [
            f"class {obj.name} : public ObjectBase<{obj.name}, {c_handle}> {{",
            "  public:",
            "    using ObjectBase::ObjectBase;",
            "",
            f"    static void ReferenceHandle({c_handle} handle) {{",
            "        if (handle != nullptr) {",
            f"            wgpu{obj.name}Reference(handle);",
            "        }",
            "    }",
            f"    static void ReleaseHandle({c_handle} handle) {{",
            "        if (handle != nullptr) {",
            f"            wgpu{obj.name}Release(handle);",
            "        }",
            "    }",
        ]
        declarations = _method_declarations(obj)
        if declarations:
            out.append("")
            out += declarations
        out.append("};")
        out.append("")

    out += [
        "struct ChainedStruct {",
        "    ChainedStruct const* next = nullptr;",
        "    SType sType = SType::Invalid;",
        "};",
        "",
        "struct ChainedStructOut {",
        "    ChainedStructOut* next = nullptr;",
        "    SType sType = SType::Invalid;",
        "};",
        "",
    ]
    for structure in api.structures_in_dependency_order():
        out.append(f"struct {structure.name} {{")
        if structure.free_members:
            name = structure.name
            out += [
                f"    {name}() = default;",
                f"    ~{name}();",
                f"    {name}(const {name}&) = delete;",
                f"    {name}& operator=(const {name}&) = delete;",
                f"    {name}({name}&& other) noexcept;",
                f"    {name}& operator=({name}&& other) noexcept;",
                "",
            ]
        out += _structure_members(structure, api)
        if structure.free_members:
            out += ["", "  private:", "    void FreeMembers();"]
        out.append("};")
        out.append("")

    for function in _wrapped_functions(api):
        params = ", ".join(_params(function.args))
        out.append(f"{_result_type(function.returns)} {function.name}({params});")
    out += ["", "}  // namespace wgpu", "", "#endif  // WEBGPU_WEBGPU_CPP_H_"]
    return "\n".join(out) + "\n"


def _layout_checks(api):
    lines = []
    for obj in api.objects.values():
        lines.append(f"static_assert(sizeof(wgpu::{obj.name}) == sizeof(WGPU{obj.name}));")
    lines.append("")
    for name in ["ChainedStruct", "ChainedStructOut"] + list(api.structures):
        lines.append(f"static_assert(std::is_standard_layout_v<wgpu::{name}>);")
        lines.append(f"static_assert(sizeof(wgpu::{name}) == sizeof(WGPU{name}));")
        lines.append(f"static_assert(alignof(wgpu::{name}) == alignof(WGPU{name}));")
        structure = api.structures.get(name)
        members = ["next", "sType"] if structure is None else [m.name for m in structure.members]
        if structure is not None:
            if structure.extensible:
                members.insert(0, "nextInChain")
            elif structure.chained:
                members.insert(0, "chain")
        for member in members:
            lines.append(f"static_assert(offsetof(wgpu::{name}, {member}) == "
                         f"offsetof(WGPU{name}, {member}));")
    return lines


def _free_members_definitions(structure):
    name = structure.name
    c_name = f"WGPU{name}"
    members = [m.name for m in structure.members]
    owned = " || ".join(f"{m} != nullptr" for m in structure.owned_members)
    lines = [
        f"{name}::~{name}() {{",
        "    FreeMembers();",
        "}",
        "",
        f"void {name}::FreeMembers() {{",
        f"    if ({owned}) {{",
        f"        wgpu{structure.free_members}(CopyToC<{c_name}>(*this));",
        "    }",
        "}",
        "",
        "// Moves every field but the chain pointer, and leaves the source's fields zero.",
        f"{name}::{name}({name}&& other) noexcept {{",
    ]
    for member in members:
        lines.append(f"    {member} = other.{member};")
        lines.append(f"    other.{member} = {{}};")
    lines += [
        "}",
        "",
        f"{name}& {name}::operator=({name}&& other) noexcept {{",
        "    if (&other == this) {",
        "        return *this;",
        "    }",
        "    FreeMembers();",
    ]
    for member in members:
        lines.append(f"    {member} = other.{member};")
        lines.append(f"    other.{member} = {{}};")
    lines += ["    return *this;", "}", ""]
    return lines


def write_cpp_source(api):
    out = [
        GENERATED,
        "",
        '#include "webgpu/webgpu_cpp.h"',
        "",
        "#include <cstddef>",
        "#include <cstring>",
        "#include <type_traits>",
        "",
        "// The wrapper's structures are passed to the C functions as they are, so their layout",
        "// must be that of the C structures.",
    ]
    out += _layout_checks(api)
    out += [
        "",
        "namespace wgpu {",
        "",
        "namespace {",
        "",
        "// A by-value structure crosses as a copy of its bytes, never as a pointer into the",
        "// caller's record.",
        "template <typename C, typename Cpp>",
        "C CopyToC(const Cpp& value) {",
        "    static_assert(sizeof(C) == sizeof(Cpp));",
        "    C result;",
        "    std::memcpy(static_cast<void*>(&result), static_cast<const void*>(&value), sizeof(C));",
        "    return result;",
        "}",
        "",
        "template <typename Cpp, typename C>",
        "Cpp CopyFromC(const C& value) {",
        "    static_assert(sizeof(C) == sizeof(Cpp));",
        "    Cpp result;",
        "    std::memcpy(static_cast<void*>(&result), static_cast<const void*>(&value), sizeof(C));",
        "    return result;",
        "}",
        "",
        "}  // namespace",
        "",
    ]
    for structure in api.structures.values():
        if structure.free_members:
            out += _free_members_definitions(structure)
    for obj in api.objects.values():
        for method in obj.methods:
            params = ", ".join(f"{_param_type(a)} {a.name}" for a in method.args)
            result = _result_type(method.returns)
            out.append(f"{result} {obj.name}::{method.name}({params}) const {{")
            out += _forward(f"wgpu{obj.name}{method.name}", method.args, method.returns, "Get()")
            out.append("}")
            out.append("")
    for function in _wrapped_functions(api):
        params = ", ".join(f"{_param_type(a)} {a.name}" for a in function.args)
        out.append(f"{_result_type(function.returns)} {function.name}({params}) {{")
        out += _forward(f"wgpu{function.name}", function.args, function.returns, None)
        out.append("}")
        out.append("")
    out.append("}  // namespace wgpu")
    return "\n".join(out) + "\n"
