"""Writes the wire's command records: the object kinds and command numbers, the id maps, and for
every command, return command, structure and chained structure its record, its size, its
serialiser and its deserialiser (vorn/wire/wire_cmd_autogen.h and .cc)."""

from api_model import GENERATED

# Records are written field by field; a record reserved on its own is rounded up to 8.


def _cast_value(member, expression):
    wire = member.value_wire_type
    if member.type.category in ("enum", "wire_object_type"):
        return f"static_cast<uint32_t>({expression})"
    if member.type.name == "size_t":
        return f"static_cast<uint64_t>({expression})"
    if wire == member.c_type:
        return expression
    return f"static_cast<{wire}>({expression})"


class Emitter:
    """Emits the C++ of one record's fields and parts.

    `src` and `out` are prefixes that reach the members of the C record being written or
    filled ("value." or "this->" and "out->" or "this->").
    """

    def __init__(self, model):
        self.model = model

    # Fill: the fields of a record -------------------------------------------------------------

    def fill(self, owner_transfer, members, src, rec, lines, extensible=None, indent="    "):
        if extensible:
            lines.append(f"{indent}WriteField<uint8_t>({rec} + offsetof({owner_transfer}, "
                         f"hasNextInChain), {src}nextInChain != nullptr);")
        for member in members:
            name = member.name
            field = f"{rec} + offsetof({owner_transfer}, {name})"
            kind = member.kind
            if kind == "value":
                cast = _cast_value(member, f"{src}{name}")
                lines.append(f"{indent}WriteField<{member.value_wire_type}>({field}, {cast});")
            elif kind == "object":
                getter = "GetOptionalId" if member.optional else "GetId"
                lines.append(f"{indent}{{")
                lines.append(f"{indent}    ObjectId id;")
                lines.append(f"{indent}    WIRE_TRY(provider.{getter}({src}{name}, &id));")
                lines.append(f"{indent}    WriteField<ObjectId>({field}, id);")
                lines.append(f"{indent}}}")
            elif kind == "plain_id":
                lines.append(f"{indent}WriteField<ObjectId>({field}, {src}{name});")
            elif kind == "handle":
                lines.append(f"{indent}WriteField<ObjectHandle>({field}, {src}{name});")
            elif kind == "string":
                strlen_field = f"{rec} + offsetof({owner_transfer}, {name}Strlen)"
                if member.optional:
                    has_field = f"{rec} + offsetof({owner_transfer}, has_{name})"
                    lines.append(f"{indent}WriteField<uint8_t>({has_field}, "
                                 f"{src}{name} != nullptr);")
                    lines.append(f"{indent}if ({src}{name} != nullptr) {{")
                    lines.append(f"{indent}    WriteField<uint64_t>({strlen_field}, "
                                 f"std::strlen({src}{name}));")
                    lines.append(f"{indent}}}")
                else:
                    lines.append(f"{indent}WriteField<uint64_t>({strlen_field}, "
                                 f"WireStrlen({src}{name}));")
            elif kind == "struct":
                nested = member.structure
                lines.append(f"{indent}WIRE_TRY(Fill{nested.name}({src}{name}, {field}, "
                             "provider));")
            elif kind in ("struct_ptr", "fixed_array"):
                if member.optional:
                    has_field = f"{rec} + offsetof({owner_transfer}, has_{name})"
                    lines.append(f"{indent}WriteField<uint8_t>({has_field}, "
                                 f"{src}{name} != nullptr);")
            elif kind == "skip":
                # Callbacks and pointers of the sender's process cannot cross.
                lines.append(f"{indent}if ({src}{name} != nullptr) {{")
                lines.append(f"{indent}    return WireResult::FatalError;")
                lines.append(f"{indent}}}")

    # Sizes of the parts -----------------------------------------------------------------------

    def parts_size(self, members, src, lines, extensible=None, indent="    ",
                   skip_extras=True):
        if extensible == "in":
            lines.append(f"{indent}if ({src}nextInChain != nullptr) {{")
            lines.append(f"{indent}    size = AddSize(size, ChainSize({src}nextInChain, depth));")
            lines.append(f"{indent}}}")
        elif extensible == "out":
            lines.append(f"{indent}if ({src}nextInChain != nullptr) {{")
            lines.append(f"{indent}    size = AddSize(size, ChainOutSize({src}nextInChain));")
            lines.append(f"{indent}}}")
        for member in members:
            if member.kind == "struct" and self.model_has_parts(member.structure):
                lines.append(f"{indent}size = AddSize(size, {member.structure.name}PartsSize("
                             f"{src}{member.name}, depth));")
        for member in members:
            name = member.name
            kind = member.kind
            value = f"{src}{name}"
            if kind == "string":
                if member.optional:
                    lines.append(f"{indent}if ({value} != nullptr) {{")
                    lines.append(f"{indent}    size = AddSize(size, "
                                 f"AlignToWire(std::strlen({value})));")
                    lines.append(f"{indent}}}")
                else:
                    lines.append(f"{indent}size = AddSize(size, AlignToWire(WireStrlen({value})));")
            elif kind == "struct_ptr":
                nested = member.structure
                lines.append(f"{indent}if ({value} != nullptr) {{")
                lines.append(f"{indent}    size = AddSize(size, "
                             f"AlignToWire(sizeof({nested.transfer})));")
                if self.model_has_parts(nested):
                    lines.append(f"{indent}    size = AddSize(size, {nested.name}PartsSize("
                                 f"*{value}, depth));")
                lines.append(f"{indent}}}")
            elif kind == "struct_array":
                nested = member.structure
                count = f"{src}{member.length}"
                lines.append(f"{indent}size = AddSize(size, ArraySize({count}, "
                             f"sizeof({nested.transfer})));")
                if self.model_has_parts(nested):
                    lines.append(f"{indent}if ({value} != nullptr) {{")
                    lines.append(f"{indent}    for (size_t i = 0; i < {count}; ++i) {{")
                    lines.append(f"{indent}        size = AddSize(size, {nested.name}PartsSize("
                                 f"{value}[i], depth));")
                    lines.append(f"{indent}    }}")
                    lines.append(f"{indent}}}")
            elif kind == "object_array":
                lines.append(f"{indent}size = AddSize(size, ArraySize({src}{member.length}, "
                             "sizeof(ObjectId)));")
            elif kind in ("value_array", "bytes"):
                if member.extra and skip_extras:
                    continue
                lines.append(f"{indent}size = AddSize(size, ArraySize({src}{member.length}, "
                             f"{self.element_size(member)}));")
            elif kind == "fixed_array":
                lines.append(f"{indent}if ({value} != nullptr) {{")
                lines.append(f"{indent}    size = AddSize(size, "
                             f"AlignToWire({member.length} * sizeof(float)));")
                lines.append(f"{indent}}}")

    @staticmethod
    def element_size(member):
        if member.kind == "bytes":
            return "1"
        return f"sizeof({member.element_c_type})"

    def model_has_parts(self, structure):
        return has_parts(structure)

    # Serialize: the parts -----------------------------------------------------------------------

    def serialize_parts(self, members, src, lines, extensible=None, indent="    "):
        if extensible == "in":
            lines.append(f"{indent}if ({src}nextInChain != nullptr) {{")
            lines.append(f"{indent}    WIRE_TRY(SerializeChain({src}nextInChain, buffer, provider, "
                         "depth));")
            lines.append(f"{indent}}}")
        elif extensible == "out":
            lines.append(f"{indent}if ({src}nextInChain != nullptr) {{")
            lines.append(f"{indent}    WIRE_TRY(SerializeChainOut({src}nextInChain, buffer));")
            lines.append(f"{indent}}}")
        for member in members:
            if member.kind == "struct" and has_parts(member.structure):
                lines.append(f"{indent}WIRE_TRY(Serialize{member.structure.name}Parts("
                             f"{src}{member.name}, buffer, provider, depth));")
        for member in members:
            name = member.name
            kind = member.kind
            value = f"{src}{name}"
            if kind == "string":
                if member.optional:
                    lines.append(f"{indent}if ({value} != nullptr) {{")
                    lines.append(f"{indent}    WIRE_TRY(SerializeString(buffer, {value}, "
                                 f"std::strlen({value})));")
                    lines.append(f"{indent}}}")
                else:
                    lines.append(f"{indent}WIRE_TRY(SerializeString(buffer, {value}, "
                                 f"WireStrlen({value})));")
            elif kind == "struct_ptr":
                nested = member.structure
                if member.optional:
                    lines.append(f"{indent}if ({value} != nullptr) {{")
                else:
                    lines.append(f"{indent}if ({value} == nullptr) {{")
                    lines.append(f"{indent}    return WireResult::FatalError;")
                    lines.append(f"{indent}}}")
                    lines.append(f"{indent}{{")
                lines.append(f"{indent}    char* nestedRecord;")
                lines.append(f"{indent}    WIRE_TRY(buffer->Next(sizeof({nested.transfer}), "
                             "&nestedRecord));")
                lines.append(f"{indent}    WIRE_TRY(Fill{nested.name}(*{value}, nestedRecord, "
                             "provider));")
                if has_parts(nested):
                    lines.append(f"{indent}    WIRE_TRY(Serialize{nested.name}Parts(*{value}, "
                                 "buffer, provider, depth));")
                lines.append(f"{indent}}}")
            elif kind == "struct_array":
                nested = member.structure
                count = f"{src}{member.length}"
                lines.append(f"{indent}if ({count} != 0) {{")
                lines.append(f"{indent}    if ({value} == nullptr) {{")
                lines.append(f"{indent}        return WireResult::FatalError;")
                lines.append(f"{indent}    }}")
                lines.append(f"{indent}    char* block;")
                lines.append(f"{indent}    WIRE_TRY(buffer->NextArray({count}, "
                             f"sizeof({nested.transfer}), &block));")
                if nested.byte_copyable:
                    lines.append(f"{indent}    static_assert(sizeof({nested.transfer}) == "
                                 f"sizeof({nested.c_type}));")
                    lines.append(f"{indent}    std::memcpy(block, {value}, "
                                 f"{count} * sizeof({nested.c_type}));")
                else:
                    lines.append(f"{indent}    for (size_t i = 0; i < {count}; ++i) {{")
                    lines.append(f"{indent}        WIRE_TRY(Fill{nested.name}({value}[i], "
                                 f"block + i * sizeof({nested.transfer}), provider));")
                    lines.append(f"{indent}    }}")
                if has_parts(nested):
                    lines.append(f"{indent}    for (size_t i = 0; i < {count}; ++i) {{")
                    lines.append(f"{indent}        WIRE_TRY(Serialize{nested.name}Parts("
                                 f"{value}[i], buffer, provider, depth));")
                    lines.append(f"{indent}    }}")
                lines.append(f"{indent}}}")
            elif kind == "object_array":
                count = f"{src}{member.length}"
                lines.append(f"{indent}if ({count} != 0) {{")
                lines.append(f"{indent}    if ({value} == nullptr) {{")
                lines.append(f"{indent}        return WireResult::FatalError;")
                lines.append(f"{indent}    }}")
                lines.append(f"{indent}    char* block;")
                lines.append(f"{indent}    WIRE_TRY(buffer->NextArray({count}, sizeof(ObjectId), "
                             "&block));")
                lines.append(f"{indent}    for (size_t i = 0; i < {count}; ++i) {{")
                lines.append(f"{indent}        ObjectId id;")
                lines.append(f"{indent}        WIRE_TRY(provider.GetId({value}[i], &id));")
                lines.append(f"{indent}        WriteField<ObjectId>(block + i * sizeof(ObjectId), "
                             "id);")
                lines.append(f"{indent}    }}")
                lines.append(f"{indent}}}")
            elif kind in ("value_array", "bytes"):
                if member.extra:
                    continue
                count = f"{src}{member.length}"
                lines.append(f"{indent}if ({count} != 0 && {value} == nullptr) {{")
                lines.append(f"{indent}    return WireResult::FatalError;")
                lines.append(f"{indent}}}")
                lines.append(f"{indent}WIRE_TRY(SerializeBlock(buffer, {value}, {count}, "
                             f"{self.element_size(member)}));")
            elif kind == "fixed_array":
                if member.optional:
                    lines.append(f"{indent}if ({value} != nullptr) {{")
                else:
                    lines.append(f"{indent}if ({value} == nullptr) {{")
                    lines.append(f"{indent}    return WireResult::FatalError;")
                    lines.append(f"{indent}}}")
                    lines.append(f"{indent}{{")
                lines.append(f"{indent}    WIRE_TRY(SerializeBlock(buffer, {value}, "
                             f"{member.length}, sizeof(float)));")
                lines.append(f"{indent}}}")

    # Deserialize --------------------------------------------------------------------------------

    def deserialize(self, members, t, out, lines, extensible=None, indent="    ",
                    field_of=None):
        # `field_of` spells the read of a record field; by default a member of the copy `t`.
        if field_of is None:
            def field_of(name):
                return f"{t}.{name}"
        for member in members:
            name = member.name
            kind = member.kind
            target = f"{out}{name}"
            field = field_of(name)
            if kind == "value":
                if member.type.category == "enum":
                    lines.append(f"{indent}WIRE_TRY(CheckEnumValue({field}));")
                    lines.append(f"{indent}{target} = static_cast<{member.c_type}>({field});")
                elif member.type.category == "wire_object_type":
                    lines.append(f"{indent}{target} = static_cast<ObjectType>({field});")
                elif member.type.name == "size_t":
                    lines.append(f"{indent}{target} = static_cast<size_t>({field});")
                else:
                    lines.append(f"{indent}{target} = {field};")
            elif kind == "object":
                resolve = "GetOptionalFromId" if member.optional else "GetFromId"
                if name == "self":
                    lines.append(f"{indent}{out}selfId = {field};")
                    field = f"{out}selfId"
                lines.append(f"{indent}WIRE_TRY(resolver.{resolve}({field}, &{target}));")
            elif kind in ("plain_id", "handle"):
                lines.append(f"{indent}{target} = {field};")
            elif kind == "skip":
                lines.append(f"{indent}{target} = nullptr;")
        if extensible == "in":
            lines.append(f"{indent}{out}nextInChain = nullptr;")
            lines.append(f"{indent}if ({t}.hasNextInChain != 0) {{")
            lines.append(f"{indent}    WIRE_TRY(DeserializeChain(&{out}nextInChain, buffer, "
                         "allocator, resolver, depth));")
            lines.append(f"{indent}}}")
        elif extensible == "out":
            lines.append(f"{indent}{out}nextInChain = nullptr;")
            lines.append(f"{indent}if ({t}.hasNextInChain != 0) {{")
            lines.append(f"{indent}    WIRE_TRY(DeserializeChainOut(&{out}nextInChain, buffer, "
                         "allocator));")
            lines.append(f"{indent}}}")
        for member in members:
            if member.kind == "struct":
                lines.append(f"{indent}WIRE_TRY(Deserialize{member.structure.name}("
                             f"&{out}{member.name}, {t}.{member.name}, buffer, allocator, "
                             "resolver, depth));")
        for member in members:
            name = member.name
            kind = member.kind
            target = f"{out}{name}"
            if kind == "string":
                if member.optional:
                    lines.append(f"{indent}{target} = nullptr;")
                    lines.append(f"{indent}if ({t}.has_{name} != 0) {{")
                    lines.append(f"{indent}    WIRE_TRY(DeserializeString(buffer, allocator, "
                                 f"{t}.{name}Strlen, &{target}));")
                    lines.append(f"{indent}}}")
                else:
                    lines.append(f"{indent}WIRE_TRY(DeserializeString(buffer, allocator, "
                                 f"{t}.{name}Strlen, &{target}));")
            elif kind == "struct_ptr":
                nested = member.structure
                lines.append(f"{indent}{target} = nullptr;")
                if member.optional:
                    lines.append(f"{indent}if ({t}.has_{name} != 0) {{")
                else:
                    lines.append(f"{indent}{{")
                lines.append(f"{indent}    const char* nestedBytes;")
                lines.append(f"{indent}    WIRE_TRY(buffer->Read(sizeof({nested.transfer}), "
                             "&nestedBytes));")
                lines.append(f"{indent}    {nested.transfer} nested;")
                lines.append(f"{indent}    ReadRecord(nestedBytes, &nested);")
                lines.append(f"{indent}    {nested.c_type}* decoded;")
                lines.append(f"{indent}    WIRE_TRY(AllocateArray(allocator, 1, &decoded));")
                lines.append(f"{indent}    WIRE_TRY(Deserialize{nested.name}(decoded, nested, "
                             "buffer, allocator, resolver, depth));")
                lines.append(f"{indent}    {target} = decoded;")
                lines.append(f"{indent}}}")
            elif kind == "struct_array":
                nested = member.structure
                count = f"{t}.{member.length}"
                lines.append(f"{indent}{{")
                lines.append(f"{indent}    const char* block;")
                lines.append(f"{indent}    WIRE_TRY(buffer->ReadArray({count}, "
                             f"sizeof({nested.transfer}), &block));")
                lines.append(f"{indent}    {nested.c_type}* decoded;")
                lines.append(f"{indent}    WIRE_TRY(AllocateArray(allocator, {count}, &decoded));")
                lines.append(f"{indent}    for (size_t i = 0; i < {count}; ++i) {{")
                lines.append(f"{indent}        {nested.transfer} element;")
                lines.append(f"{indent}        ReadRecord(block + i * sizeof({nested.transfer}), "
                             "&element);")
                lines.append(f"{indent}        WIRE_TRY(Deserialize{nested.name}(&decoded[i], "
                             "element, buffer, allocator, resolver, depth));")
                lines.append(f"{indent}    }}")
                lines.append(f"{indent}    {target} = decoded;")
                lines.append(f"{indent}}}")
            elif kind == "object_array":
                count = f"{t}.{member.length}"
                lines.append(f"{indent}{{")
                lines.append(f"{indent}    const char* block;")
                lines.append(f"{indent}    WIRE_TRY(buffer->ReadArray({count}, sizeof(ObjectId), "
                             "&block));")
                lines.append(f"{indent}    {member.element_c_type}* decoded;")
                lines.append(f"{indent}    WIRE_TRY(AllocateArray(allocator, {count}, &decoded));")
                lines.append(f"{indent}    for (size_t i = 0; i < {count}; ++i) {{")
                lines.append(f"{indent}        ObjectId id;")
                lines.append(f"{indent}        ReadRecord(block + i * sizeof(ObjectId), &id);")
                lines.append(f"{indent}        WIRE_TRY(resolver.GetFromId(id, &decoded[i]));")
                lines.append(f"{indent}    }}")
                lines.append(f"{indent}    {target} = decoded;")
                lines.append(f"{indent}}}")
            elif kind == "value_array" and member.type.category == "enum":
                count = f"{t}.{member.length}"
                lines.append(f"{indent}{{")
                lines.append(f"{indent}    const char* block;")
                lines.append(f"{indent}    WIRE_TRY(buffer->ReadArray({count}, sizeof(uint32_t), "
                             "&block));")
                lines.append(f"{indent}    {member.element_c_type}* decoded;")
                lines.append(f"{indent}    WIRE_TRY(AllocateArray(allocator, {count}, &decoded));")
                lines.append(f"{indent}    for (size_t i = 0; i < {count}; ++i) {{")
                lines.append(f"{indent}        uint32_t element;")
                lines.append(f"{indent}        ReadRecord(block + i * sizeof(uint32_t), &element);")
                lines.append(f"{indent}        WIRE_TRY(CheckEnumValue(element));")
                lines.append(f"{indent}        decoded[i] = static_cast<{member.element_c_type}>"
                             "(element);")
                lines.append(f"{indent}    }}")
                lines.append(f"{indent}    {target} = decoded;")
                lines.append(f"{indent}}}")
            elif kind in ("value_array", "bytes") and not (member.in_place or member.extra):
                count = f"{t}.{member.length}"
                element = member.element_c_type if kind == "value_array" else "uint8_t"
                lines.append(f"{indent}{{")
                lines.append(f"{indent}    const void* decoded;")
                lines.append(f"{indent}    WIRE_TRY(DeserializeBlock(buffer, allocator, {count}, "
                             f"{self.element_size(member)}, &decoded));")
                lines.append(f"{indent}    {target} = static_cast<{element} const*>(decoded);")
                lines.append(f"{indent}}}")
            elif kind == "bytes":
                # Used where they arrived: the received range outlives the command's handling.
                count = f"{t}.{member.length}"
                lines.append(f"{indent}{{")
                lines.append(f"{indent}    const char* placed;")
                lines.append(f"{indent}    WIRE_TRY(buffer->ReadArray({count}, 1, &placed));")
                lines.append(f"{indent}    {target} = reinterpret_cast<uint8_t const*>(placed);")
                lines.append(f"{indent}}}")
            elif kind == "fixed_array":
                lines.append(f"{indent}{target} = nullptr;")
                if member.optional:
                    lines.append(f"{indent}if ({t}.has_{name} != 0) {{")
                else:
                    lines.append(f"{indent}{{")
                lines.append(f"{indent}    const void* decoded;")
                lines.append(f"{indent}    WIRE_TRY(DeserializeBlock(buffer, allocator, "
                             f"{member.length}, sizeof(float), &decoded));")
                lines.append(f"{indent}    {target} = static_cast<float const*>(decoded);")
                lines.append(f"{indent}}}")


_HAS_PARTS = {}


def has_parts(structure):
    """Whether anything of the structure follows its record: a chain, a string, an array, ..."""
    if structure.name not in _HAS_PARTS:
        _HAS_PARTS[structure.name] = bool(structure.extensible) or any(
            m.is_variable or (m.kind == "struct" and has_parts(m.structure))
            for m in structure.members)
    return _HAS_PARTS[structure.name]


def _transfer_struct(name, fields):
    out = [f"struct {name} {{"]
    for field, c_type in fields:
        out.append(f"    {c_type} {field};")
    out.append("};")
    return out


def _provider_interfaces(model):
    out = [
        "// Object to id, for the sender: `GetId` fails for a null object, `GetOptionalId` writes 0",
        "// for one.",
        "class ObjectIdProvider {",
        "  public:",
        "    virtual ~ObjectIdProvider() = default;",
        "",
    ]
    for name in model.object_names:
        out.append(f"    virtual WireResult GetId(WGPU{name} object, ObjectId* out) const = 0;")
        out.append(f"    virtual WireResult GetOptionalId(WGPU{name} object, ObjectId* out) "
                   "const = 0;")
    out += [
        "};",
        "",
        "// Id to object, for the receiver: `GetFromId` fails unless the id names a live object of",
        "// the kind; `GetOptionalFromId` gives null for id 0.",
        "class ObjectIdResolver {",
        "  public:",
        "    virtual ~ObjectIdResolver() = default;",
        "",
    ]
    for name in model.object_names:
        out.append(f"    virtual WireResult GetFromId(ObjectId id, WGPU{name}* out) const = 0;")
        out.append(f"    virtual WireResult GetOptionalFromId(ObjectId id, WGPU{name}* out) "
                   "const = 0;")
    out += ["};", "", "// Fails every lookup: for records that hold no object reference.",
            "class ErrorObjectIdProvider final : public ObjectIdProvider {", "  public:"]
    for name in model.object_names:
        out.append(f"    WireResult GetId(WGPU{name}, ObjectId*) const override {{ "
                   "return WireResult::FatalError; }")
        out.append(f"    WireResult GetOptionalId(WGPU{name}, ObjectId*) const override {{ "
                   "return WireResult::FatalError; }")
    out += ["};", "", "class ErrorObjectIdResolver final : public ObjectIdResolver {",
            "  public:"]
    for name in model.object_names:
        out.append(f"    WireResult GetFromId(ObjectId, WGPU{name}*) const override {{ "
                   "return WireResult::FatalError; }")
        out.append(f"    WireResult GetOptionalFromId(ObjectId, WGPU{name}*) const override {{ "
                   "return WireResult::FatalError; }")
    out += ["};", ""]
    return out


def write_dispatch(owner, commands, id_type, allocator, stopped=None):
    """The receiving loop of client or server: one switch on the command id, the handler of the
    command, and the allocator's reset after the commands that can take memory from it. A fixed
    command decodes into its record alone, so the allocator is still reset when it ends, and the
    frequent commands (draws, dispatches, state changes) skip the reset. `stopped`, when given,
    is a member that, once true, fails the range: the receiver stops its loop when it sets it, so
    the loop itself tests nothing more per command."""
    result = "    return ReceiveCommands" if stopped is None else \
        "    const char* received = ReceiveCommands"
    out = [
        f"const char* {owner}::HandleCommandsImpl(const char* commands, size_t size) {{",
        f"{result}(commands, size, [this](uint32_t id, DeserializeBuffer* buffer) {{",
        "        WireResult result;",
        f"        switch (static_cast<{id_type}>(id)) {{",
    ]
    for command in commands:
        out.append(f"            case {id_type}::{command.name}:")
        out.append(f"                result = Handle{command.name}(buffer);")
        if not is_fixed(command):
            out.append(f"                {allocator}.Reset();")
        out.append("                break;")
    out += [
        "            default:",
        "                return false;",
        "        }",
        "        return result == WireResult::Success;",
        "    });",
    ]
    if stopped is not None:
        out.append(f"    return {stopped} ? nullptr : received;")
    out += ["}", ""]
    return out


def is_fixed(command):
    """Whether nothing follows the command's record: such commands (draws, dispatches, state
    changes) are the frequent ones, and their functions are inline templates over the id map, so
    that sending and receiving them needs no call at all."""
    return not any(m.is_variable or m.kind == "struct" for m in command.members)


def _cmd_struct(command):
    id_type = "ReturnWireCmd" if command.is_return else "ClientCommandId"
    out = [f"struct {command.cmd_type} {{",
           f"    static constexpr {id_type} kId = {command.id_enum};", ""]
    for member in command.members:
        if member.kind == "object" and member.name == "self":
            out.append(f"    {member.c_type} self = nullptr;")
            out.append("    // Kept beside the resolved object by the receiver.")
            out.append("    ObjectId selfId = 0;")
            continue
        init = "{}" if member.kind in ("value", "plain_id", "handle", "struct") else "nullptr"
        out.append(f"    {member.c_type} {member.name} = {init};")
    if is_fixed(command):
        out += [
            "",
            "    // The exact size of the serialised command, head included.",
            f"    size_t GetRequiredSize() const {{ return sizeof(detail::{command.transfer}); }}",
            "    template <typename Provider>",
            "    WireResult Serialize(size_t commandSize, SerializeBuffer* buffer,",
            "                         const Provider& provider) const;",
            "    WireResult Serialize(size_t commandSize, SerializeBuffer* buffer) const {",
            "        return Serialize(commandSize, buffer, ErrorObjectIdProvider());",
            "    }",
            "    template <typename Resolver>",
            "    WireResult Deserialize(DeserializeBuffer* buffer, DeserializeAllocator* allocator,",
            "                           const Resolver& resolver);",
            "    WireResult Deserialize(DeserializeBuffer* buffer, DeserializeAllocator* allocator) {",
            "        return Deserialize(buffer, allocator, ErrorObjectIdResolver());",
            "    }",
            "};",
            "",
        ]
        return out
    out += [
        "",
        "    // The exact size of the serialised command, head included; extra blocks are not"
        " counted.",
        "    size_t GetRequiredSize() const;",
        "    WireResult Serialize(size_t commandSize, SerializeBuffer* buffer,",
        "                         const ObjectIdProvider& provider) const;",
        "    WireResult Serialize(size_t commandSize, SerializeBuffer* buffer) const;",
        "    WireResult Deserialize(DeserializeBuffer* buffer, DeserializeAllocator* allocator,",
        "                           const ObjectIdResolver& resolver);",
        "    WireResult Deserialize(DeserializeBuffer* buffer, DeserializeAllocator* allocator);",
        "};",
        "",
    ]
    return out


def _fixed_command_functions(emitter, command):
    """The inline templates of a command with nothing after its record."""
    name = command.cmd_type
    transfer = f"detail::{command.transfer}"
    out = ["template <typename Provider>",
           f"inline WireResult {name}::Serialize(size_t commandSize, SerializeBuffer* buffer,",
           "                                     const Provider& provider) const {",
           "    char* record;",
           f"    WIRE_TRY(buffer->Next(sizeof({transfer}), &record));",
           f"    WriteField<uint64_t>(record + offsetof({transfer}, commandSize), commandSize);",
           f"    WriteField<uint32_t>(record + offsetof({transfer}, commandId), "
           f"static_cast<uint32_t>({command.id_enum}));"]
    emitter.fill(transfer, command.members, "this->", "record", out)
    out += ["    return WireResult::Success;", "}", ""]
    out += ["template <typename Resolver>",
            f"inline WireResult {name}::Deserialize(DeserializeBuffer* buffer, "
            "DeserializeAllocator* allocator,",
            "                                       const Resolver& resolver) {",
            "    const char* bytes;",
            f"    WIRE_TRY(buffer->Read(sizeof({transfer}), &bytes));"]
    # Each field is read where it arrived: a copy of the record would cost a round trip through
    # the stack for every command.
    types = dict(command.record_fields(emitter.model))
    emitter.deserialize(
        command.members, "record", "this->", out,
        field_of=lambda name: f"ReadField<{types[name]}>(bytes + offsetof({transfer}, {name}))")
    out += ["    return WireResult::Success;", "}", ""]
    return out


def write_cmd_h(model):
    out = [
        GENERATED,
        "// The wire's command records and the numbers and kinds they carry.",
        "",
        "#ifndef VORN_WIRE_WIRE_CMD_AUTOGEN_H_",
        "#define VORN_WIRE_WIRE_CMD_AUTOGEN_H_",
        "",
        "#include <cstddef>",
        "#include <cstdint>",
        "",
        '#include "vorn/wire/deserialize_allocator.h"',
        '#include "vorn/wire/deserialize_buffer.h"',
        '#include "vorn/wire/object_handle.h"',
        '#include "vorn/wire/record_io.h"',
        '#include "vorn/wire/serialize_buffer.h"',
        '#include "vorn/wire/wire_result.h"',
        '#include "webgpu/webgpu.h"',
        "",
        "namespace vorn::wire {",
        "",
        "// The object kinds that cross the wire, numbered in byte-wise order of their names.",
        "enum class ObjectType : uint32_t {",
    ]
    for index, name in enumerate(model.object_names):
        out.append(f"    {name} = {index},")
    out += [
        "};",
        f"inline constexpr uint32_t kObjectTypeCount = {len(model.object_names)};",
        "const char* ObjectTypeName(ObjectType type);",
        "",
        "// Client-to-server commands, numbered in byte-wise order of their names.",
        "enum class ClientCommandId : uint32_t {",
    ]
    for command in model.commands:
        out.append(f"    {command.name} = {command.id},")
    out += [
        "};",
        f"inline constexpr uint32_t kClientCommandCount = {len(model.commands)};",
        "const char* ClientCommandName(ClientCommandId id);",
        "",
        "// Server-to-client commands, numbered in byte-wise order of their names.",
        "enum class ReturnWireCmd : uint32_t {",
    ]
    for command in model.return_commands:
        out.append(f"    {command.name} = {command.id},")
    out += [
        "};",
        f"inline constexpr uint32_t kReturnWireCmdCount = {len(model.return_commands)};",
        "const char* ReturnWireCmdName(ReturnWireCmd id);",
        "",
    ]
    out += _provider_interfaces(model)
    fixed = [c for c in model.commands + model.return_commands if is_fixed(c)]
    out.append("namespace detail {")
    out.append("")
    out.append("// The records of the commands with nothing after them.")
    for command in fixed:
        out += _transfer_struct(command.transfer, command.record_fields(model))
    out += ["", "}  // namespace detail", ""]
    out.append("// Client-to-server commands.")
    out.append("")
    for command in model.commands:
        out += _cmd_struct(command)
    out.append("// Server-to-client commands.")
    out.append("")
    for command in model.return_commands:
        out += _cmd_struct(command)
    emitter = Emitter(model)
    for command in fixed:
        out += _fixed_command_functions(emitter, command)
    out += ["}  // namespace vorn::wire", "", "#endif  // VORN_WIRE_WIRE_CMD_AUTOGEN_H_"]
    return "\n".join(out) + "\n"


def _filled_structures(model):
    """The structures whose records are written field by field somewhere: every one but those
    only ever copied whole inside arrays."""
    filled = {c.name for c in model.chains_in + model.chains_out}
    for owner in model.commands + model.return_commands + model.structures:
        for member in owner.members:
            if member.kind in ("struct", "struct_ptr"):
                filled.add(member.type.name)
            elif member.kind == "struct_array" and not member.structure.byte_copyable:
                filled.add(member.type.name)
    return filled


def _structure_prototypes(structure, filled):
    name = structure.name
    c_type = structure.c_type
    out = []
    if name in filled:
        out.append(f"WireResult Fill{name}(const {c_type}& value, char* record, "
                   "const ObjectIdProvider& provider);")
    if has_parts(structure):
        out.append(f"size_t {name}PartsSize(const {c_type}& value, uint32_t depth);")
        out.append(f"WireResult Serialize{name}Parts(const {c_type}& value, SerializeBuffer* "
                   "buffer, const ObjectIdProvider& provider, uint32_t depth);")
    out.append(f"WireResult Deserialize{name}({c_type}* out, const {structure.transfer}& record, "
               "DeserializeBuffer* buffer, DeserializeAllocator* allocator, const "
               "ObjectIdResolver& resolver, uint32_t depth);")
    return out


def _structure_functions(emitter, structure, filled):
    name = structure.name
    c_type = structure.c_type
    extensible = structure.extensible
    out = []
    if name in filled:
        out.append(f"WireResult Fill{name}(const {c_type}& value, char* record, "
                   "const ObjectIdProvider& provider) {")
        emitter.fill(structure.transfer, structure.members, "value.", "record", out,
                     extensible=extensible)
        out += ["    return WireResult::Success;", "}", ""]
    if has_parts(structure):
        out.append(f"size_t {name}PartsSize(const {c_type}& value, uint32_t depth) {{")
        out.append("    size_t size = 0;")
        emitter.parts_size(structure.members, "value.", out, extensible=extensible)
        out += ["    return size;", "}", ""]
        out.append(f"WireResult Serialize{name}Parts(const {c_type}& value, SerializeBuffer* "
                   "buffer, const ObjectIdProvider& provider, uint32_t depth) {")
        emitter.serialize_parts(structure.members, "value.", out, extensible=extensible)
        out += ["    return WireResult::Success;", "}", ""]
    out.append(f"WireResult Deserialize{name}({c_type}* out, const {structure.transfer}& record, "
               "DeserializeBuffer* buffer, DeserializeAllocator* allocator, const "
               "ObjectIdResolver& resolver, uint32_t depth) {")
    emitter.deserialize(structure.members, "record", "out->", out, extensible=extensible)
    out += ["    return WireResult::Success;", "}", ""]
    return out


class _ChainKind:
    """What input and output chains differ in: their C type, the chained structures they carry,
    the id maps their records may use and the nesting they allow."""

    def __init__(self, model, output):
        self.output = output
        self.suffix = "Out" if output else ""
        self.chain = "WGPUChainedStructOut" if output else "WGPUChainedStruct"
        self.structures = model.chains_out if output else model.chains_in
        self.stype_values = model.stype_values
        # Output chains nest nothing, and their records hold no ids.
        self.depth = "" if output else ", uint32_t depth"
        self.provider = "" if output else ", const ObjectIdProvider& provider"
        self.resolver = "" if output else ", const ObjectIdResolver& resolver"


def _chain_kind_functions(kind):
    suffix = kind.suffix
    const = "" if kind.output else "const "
    out = [f"size_t Chain{suffix}Size(const {kind.chain}* chain{kind.depth}) {{",
           "    size_t size = 0;"]
    if not kind.output:
        out += ["    if (depth >= kMaxChainDepth) {", "        return size;", "    }"]
    out += ["    for (; chain != nullptr; chain = chain->next) {",
            "        switch (chain->sType) {"]
    for chain in kind.structures:
        out.append(f"            case {chain.stype}: {{")
        out.append(f"                size = AddSize(size, AlignToWire(sizeof({chain.transfer})));")
        if has_parts(chain):
            out.append(f"                size = AddSize(size, {chain.name}PartsSize("
                       f"*reinterpret_cast<const {chain.c_type}*>(chain), depth + 1));")
        out += ["                break;", "            }"]
    out += [
        "            default:",
        "                size = AddSize(size, sizeof(ChainedStructTransfer));",
        "                break;",
        "        }",
        "    }",
        "    return size;",
        "}",
        "",
        f"WireResult SerializeChain{suffix}(const {kind.chain}* chain, SerializeBuffer* buffer"
        f"{kind.provider}{kind.depth}) {{",
    ]
    if kind.output:
        out.append("    ErrorObjectIdProvider provider;")
    else:
        out += ["    if (depth >= kMaxChainDepth) {", "        return WireResult::FatalError;",
                "    }"]
    out += ["    for (; chain != nullptr; chain = chain->next) {",
            "        uint8_t hasNext = chain->next != nullptr;",
            "        switch (chain->sType) {"]
    for chain in kind.structures:
        out += [
            f"            case {chain.stype}: {{",
            f"                const auto& value = "
            f"*reinterpret_cast<const {chain.c_type}*>(chain);",
            "                char* record;",
            f"                WIRE_TRY(buffer->Next(sizeof({chain.transfer}), &record));",
            f"                WriteChainHeader(record, {kind.stype_values[chain.name]}, hasNext);",
            f"                WIRE_TRY(Fill{chain.name}(value, record, provider));",
        ]
        if has_parts(chain):
            out.append(f"                WIRE_TRY(Serialize{chain.name}Parts(value, buffer, "
                       "provider, depth + 1));")
        out += ["                break;", "            }"]
    out += [
        "            default: {",
        "                if (chain->sType != WGPUSType_Invalid) {",
        "                    WarningLog() << \"Unknown sType \" << "
        "static_cast<int32_t>(chain->sType) << \" discarded.\";",
        "                }",
        "                char* record;",
        "                WIRE_TRY(buffer->Next(sizeof(ChainedStructTransfer), &record));",
        "                WriteChainHeader(record, 0, hasNext);",
        "                break;",
        "            }",
        "        }",
        "    }",
        "    return WireResult::Success;",
        "}",
        "",
        f"WireResult DeserializeChain{suffix}({const}{kind.chain}** out, DeserializeBuffer* buffer,",
        f"    DeserializeAllocator* allocator{kind.resolver}{kind.depth}) {{",
        "    *out = nullptr;",
    ]
    if kind.output:
        out += ["    ErrorObjectIdResolver resolver;", "    constexpr uint32_t depth = 0;"]
    else:
        out += ["    if (depth >= kMaxChainDepth) {", "        return WireResult::FatalError;",
                "    }"]
    out += [
        f"    {const}{kind.chain}** link = out;",
        "    while (true) {",
        "        if (buffer->BytesLeft() < sizeof(ChainedStructTransfer)) {",
        "            return WireResult::FatalError;",
        "        }",
        "        ChainedStructTransfer header;",
        "        ReadRecord(buffer->Current(), &header);",
        f"        {kind.chain}* decodedChain = nullptr;",
        "        switch (header.sType) {",
    ]
    for chain in kind.structures:
        out += [
            f"            case {kind.stype_values[chain.name]}: {{",
            "                const char* record;",
            f"                WIRE_TRY(buffer->Read(sizeof({chain.transfer}), &record));",
            f"                {chain.transfer} transfer;",
            "                ReadRecord(record, &transfer);",
            f"                {chain.c_type}* decoded;",
            "                WIRE_TRY(AllocateArray(allocator, 1, &decoded));",
            f"                decoded->chain.sType = {chain.stype};",
            "                decoded->chain.next = nullptr;",
            f"                WIRE_TRY(Deserialize{chain.name}(decoded, transfer, buffer, "
            "allocator, resolver, depth + 1));",
            "                decodedChain = &decoded->chain;",
            "                break;",
            "            }",
        ]
    out += [
        "            default: {",
        "                if (header.sType != 0) {",
        "                    WarningLog() << \"Unknown sType \" << "
        "static_cast<int32_t>(header.sType) << \" discarded.\";",
        "                }",
        "                const char* record;",
        "                WIRE_TRY(buffer->Read(sizeof(ChainedStructTransfer), &record));",
        "                WIRE_TRY(AllocateArray(allocator, 1, &decodedChain));",
        "                decodedChain->sType = WGPUSType_Invalid;",
        "                decodedChain->next = nullptr;",
        "                break;",
        "            }",
        "        }",
        "        *link = decodedChain;",
        "        link = &decodedChain->next;",
        "        if (header.hasNext == 0) {",
        "            return WireResult::Success;",
        "        }",
        "    }",
        "}",
        "",
    ]
    return out


def _chain_functions(model):
    return (_chain_kind_functions(_ChainKind(model, output=False)) +
            _chain_kind_functions(_ChainKind(model, output=True)))


def _command_functions(emitter, command):
    name = command.cmd_type
    transfer = command.transfer
    out = [f"size_t {name}::GetRequiredSize() const {{",
           f"    static_assert(sizeof({transfer}) % kWireAlignment == 0);",
           f"    size_t size = sizeof({transfer});"]
    if any(m.is_variable for m in command.members):
        out.append("    [[maybe_unused]] constexpr uint32_t depth = 0;")
    emitter.parts_size(command.members, "this->", out)
    out += ["    return size;", "}", ""]

    out.append(f"WireResult {name}::Serialize(size_t commandSize, SerializeBuffer* buffer,")
    out.append("                              const ObjectIdProvider& provider) const {")
    if any(m.is_variable for m in command.members):
        out.append("    [[maybe_unused]] constexpr uint32_t depth = 0;")
    out.append("    char* record;")
    out.append(f"    WIRE_TRY(buffer->Next(sizeof({transfer}), &record));")
    out.append(f"    WriteField<uint64_t>(record + offsetof({transfer}, commandSize), "
               "commandSize);")
    out.append(f"    WriteField<uint32_t>(record + offsetof({transfer}, commandId), "
               f"static_cast<uint32_t>({command.id_enum}));")
    emitter.fill(transfer, command.members, "this->", "record", out)
    emitter.serialize_parts(command.members, "this->", out)
    out += ["    return WireResult::Success;", "}", ""]
    out.append(f"WireResult {name}::Serialize(size_t commandSize, SerializeBuffer* buffer) const {{")
    out.append("    return Serialize(commandSize, buffer, ErrorObjectIdProvider());")
    out += ["}", ""]

    out.append(f"WireResult {name}::Deserialize(DeserializeBuffer* buffer, "
               "DeserializeAllocator* allocator,")
    out.append("                                const ObjectIdResolver& resolver) {")
    out.append("    [[maybe_unused]] constexpr uint32_t depth = 0;")
    out.append("    const char* bytes;")
    out.append(f"    WIRE_TRY(buffer->Read(sizeof({transfer}), &bytes));")
    out.append(f"    {transfer} record;")
    out.append("    ReadRecord(bytes, &record);")
    emitter.deserialize(command.members, "record", "this->", out)
    out += ["    return WireResult::Success;", "}", ""]
    out.append(f"WireResult {name}::Deserialize(DeserializeBuffer* buffer, "
               "DeserializeAllocator* allocator) {")
    out.append("    return Deserialize(buffer, allocator, ErrorObjectIdResolver());")
    out += ["}", ""]
    return out


def _names_function(function, enum, names):
    out = [f"const char* {function}({enum} id) {{",
           f"    static constexpr const char* kNames[] = {{"]
    for name in names:
        out.append(f'        "{name}",')
    out += [
        "    };",
        "    auto index = static_cast<uint32_t>(id);",
        '    return index < std::size(kNames) ? kNames[index] : "";',
        "}",
        "",
    ]
    return out


def write_cmd_cc(model):
    emitter = Emitter(model)
    out = [
        GENERATED,
        "",
        '#include "vorn/wire/wire_cmd_autogen.h"',
        "",
        "#include <cstddef>",
        "#include <cstring>",
        "#include <iterator>",
        "",
        '#include "vorn/common/log.h"',
        '#include "vorn/wire/record_io.h"',
        "",
        "namespace vorn::wire {",
        "",
    ]
    out += _names_function("ObjectTypeName", "ObjectType", model.object_names)
    out += _names_function("ClientCommandName", "ClientCommandId",
                           [c.name for c in model.commands])
    out += _names_function("ReturnWireCmdName", "ReturnWireCmd",
                           [c.name for c in model.return_commands])
    out += [
        "namespace {",
        "",
        "// The head of a chained record: its sType and whether another record of the chain",
        "// follows.",
        "struct ChainedStructTransfer {",
        "    uint32_t sType;",
        "    uint8_t hasNext;",
        "};",
        "static_assert(sizeof(ChainedStructTransfer) == 8);",
        "",
        "void WriteChainHeader(char* record, uint32_t sType, uint8_t hasNext) {",
        "    WriteField<uint32_t>(record + offsetof(ChainedStructTransfer, sType), sType);",
        "    WriteField<uint8_t>(record + offsetof(ChainedStructTransfer, hasNext), hasNext);",
        "}",
        "",
        "// Records of the structures.",
        "",
    ]
    for structure in model.structures:
        out += _transfer_struct(structure.transfer, structure.record_fields())
        out.append("")
    out.append("// Records of the commands with parts after them.")
    out.append("")
    for command in model.commands + model.return_commands:
        if not is_fixed(command):
            out += _transfer_struct(command.transfer, command.record_fields(model))
            out.append("")
    out += [
        "size_t ChainSize(const WGPUChainedStruct* chain, uint32_t depth);",
        "WireResult SerializeChain(const WGPUChainedStruct* chain, SerializeBuffer* buffer,",
        "                          const ObjectIdProvider& provider, uint32_t depth);",
        "WireResult DeserializeChain(const WGPUChainedStruct** out, DeserializeBuffer* buffer,",
        "                            DeserializeAllocator* allocator, const ObjectIdResolver& "
        "resolver,",
        "                            uint32_t depth);",
        "size_t ChainOutSize(const WGPUChainedStructOut* chain);",
        "WireResult SerializeChainOut(const WGPUChainedStructOut* chain, SerializeBuffer* buffer);",
        "WireResult DeserializeChainOut(WGPUChainedStructOut** out, DeserializeBuffer* buffer,",
        "                               DeserializeAllocator* allocator);",
        "",
    ]
    filled = _filled_structures(model)
    for structure in model.structures:
        out += _structure_prototypes(structure, filled)
    out.append("")
    for structure in model.structures:
        out += _structure_functions(emitter, structure, filled)
    out += _chain_functions(model)
    out += ["}  // namespace", ""]
    for command in model.commands + model.return_commands:
        if not is_fixed(command):
            out += _command_functions(emitter, command)
    out += ["}  // namespace vorn::wire"]
    return "\n".join(out) + "\n"
