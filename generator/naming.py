"""How names and types of the API description are spelt in C and in the C++ wrapper."""


def c_base(type_):
    if type_.category == "scalar":
        return type_.name
    if type_.category == "bool":
        return "WGPUBool"
    if type_.category == "bitmask":
        return f"WGPU{type_.name}Flags"
    return f"WGPU{type_.name}"


def spell_pointer(base, annotation):
    if annotation == "":
        return base
    if annotation == "*":
        return f"{base} *"
    if annotation == "const*":
        return f"{base} const *"
    if annotation == "const*const*":
        return f"{base} const * const *"
    raise ValueError(annotation)


def c_type(record):
    """The C type of a member, an argument or a result."""
    return spell_pointer(c_base(record.type), record.annotation)


def c_decl(record):
    return f"{c_type(record)} {record.name}"


def c_params(args):
    return ", ".join(c_decl(a) for a in args) or "void"


def c_enum_value(enum_name, value_name):
    return f"WGPU{enum_name}_{value_name}"


def cpp_value_name(value_name):
    """C++ enumerators cannot begin with a digit; such names get a leading e."""
    return f"e{value_name}" if value_name[:1].isdigit() else value_name


def cpp_base(type_):
    if type_.category == "scalar":
        return type_.name
    if type_.category == "bool":
        return "Bool"
    return type_.name


def cpp_type(record):
    return spell_pointer(cpp_base(record.type), record.annotation)


def macro_name(camel):
    """TextureFormat -> TEXTURE_FORMAT, for include guards and macros."""
    out = []
    for i, ch in enumerate(camel):
        if ch.isupper() and i and not camel[i - 1].isupper():
            out.append("_")
        out.append(ch.upper())
    return "".join(out)


def const_camel(macro):
    """WHOLE_MAP_SIZE -> WholeMapSize, for the C++ constants kWholeMapSize and so on."""
    return "".join(part[:1] + part[1:].lower() for part in macro.split("_"))
