"""Reads the WebGPU API description (src/vorn/api/webgpu.json) into a checked model.

Everything the generators need is derived here once: the resolved types of every member and
argument, the slot order of the C procedure table and which procedures take the device lock.
A description that breaks one of the fixed facts of the API (slot count, object kinds, lock rule
totals) is rejected with a message instead of producing a header that quietly differs.
"""

import json

SCALARS = {
    "char", "double", "float", "int", "int32_t", "size_t", "uint16_t", "uint32_t", "uint64_t",
    "uint8_t", "void",
}
ANNOTATIONS = ("", "*", "const*", "const*const*")

# Facts of the API that the description must reproduce: the one place of these figures, which
# the generated code takes from the description. When adding a function, a method, an object
# kind, an enumeration or a bitmask to the API, raise the figures it changes here in the same
# change (a method adds one slot, an object kind two more for its Reference and Release), and
# add the new slots to the expected slot list of src/vorn/native/proc_slots_test.cc.
EXPECTED_SLOT_COUNT = 226
EXPECTED_FREE_FUNCTION_COUNT = 5
EXPECTED_OBJECT_COUNT = 26
EXPECTED_ENUM_COUNT = 48
EXPECTED_BITMASK_COUNT = 5
EXPECTED_LOCKING_SLOT_COUNT = 93


# The first line of every generated file.
GENERATED = "// Generated from src/vorn/api/webgpu.json by generator/api_generator.py."


class DescriptionError(Exception):
    pass


def lower_first(name):
    return name[:1].lower() + name[1:]


class Type:
    """A named type: scalar, bool, enum, bitmask, structure, object or callback."""

    def __init__(self, name, category, data=None):
        self.name = name
        self.category = category
        self.data = data

    def __repr__(self):
        return f"Type({self.name}, {self.category})"


class Record:
    """A structure member or a function argument."""

    def __init__(self, entry, types, where):
        if not isinstance(entry, list) or not 2 <= len(entry) <= 4:
            raise DescriptionError(f"{where}: a member is [name, type, annotation, options]")
        self.name = entry[0]
        type_name = entry[1]
        self.annotation = entry[2] if len(entry) > 2 else ""
        options = entry[3] if len(entry) > 3 else {}
        if type_name not in types:
            raise DescriptionError(f"{where}.{self.name}: unknown type {type_name}")
        if self.annotation not in ANNOTATIONS:
            raise DescriptionError(f"{where}.{self.name}: unknown annotation '{self.annotation}'")
        unknown = set(options) - {"length", "optional", "default", "by_value"}
        if unknown:
            raise DescriptionError(f"{where}.{self.name}: unknown options {sorted(unknown)}")
        self.type = types[type_name]
        self.length = options.get("length")
        self.optional = options.get("optional", False)
        self.default = options.get("default")
        self.by_value = options.get("by_value", False)

    @property
    def is_pointer(self):
        return self.annotation != ""

    @property
    def is_string(self):
        return self.type.name == "char" and self.annotation == "const*"


class Structure:
    def __init__(self, name, data):
        self.name = name
        self.data = data
        self.extensible = data.get("extensible")  # "in", "out" or None
        self.chained = data.get("chained")  # "in", "out" or None
        self.free_members = data.get("free_members")
        self.owned_members = data.get("owned_members", [])
        # The sTypes of the chained structures an extensible input structure takes.
        self.accepts = data.get("accepts", [])
        self.members = []

    @property
    def chain_header(self):
        """The C type of the chain pointer or chain header that starts the structure."""
        if self.extensible == "in" or self.chained == "in":
            return "ChainedStruct"
        if self.extensible == "out" or self.chained == "out":
            return "ChainedStructOut"
        return None


class Method:
    def __init__(self, obj, name, data, types, where):
        self.object = obj
        self.name = name
        self.args = [Record(a, types, f"{where}.{name}") for a in data.get("args", [])]
        self.returns = resolve_return(data.get("returns"), types, f"{where}.{name}")
        self.frontend_class = data.get("frontend_class", obj.frontend_class if obj else None)
        self.discards_result = data.get("discards_result")
        self.native = data.get("native")
        lock = data.get("device_lock", obj.device_lock if obj else False)
        self.takes_device_lock = bool(lock)


class Return:
    def __init__(self, type_, annotation):
        self.type = type_
        self.annotation = annotation


def resolve_return(spec, types, where):
    if spec is None:
        return None
    if isinstance(spec, list):
        type_name, annotation = spec
    else:
        type_name, annotation = spec, ""
    if type_name not in types:
        raise DescriptionError(f"{where}: unknown result type {type_name}")
    return Return(types[type_name], annotation)


class Object:
    def __init__(self, name, data):
        self.name = name
        self.frontend_class = data["frontend_class"]
        self.device_lock = data["device_lock"]
        self.external_refcount = data.get("external_refcount", False)
        self.methods = []


class Slot:
    """One entry of the C procedure table."""

    def __init__(self, index, obj, method_name, method, self_arg):
        self.index = index
        self.object = obj  # None for a free function
        self.method_name = method_name  # the operation, or the free function's name
        self.method = method  # None for Reference and Release
        # The C parameters: the object an operation is called on, then the operation's own.
        self.self_arg = self_arg
        self.args = ([self_arg] if self_arg else []) + (method.args if method else [])
        self.returns = method.returns if method else None
        self.is_reference = method is None and method_name == "Reference"
        self.is_release = method is None and method_name == "Release"

    @property
    def stem(self):
        return (self.object.name if self.object else "") + self.method_name

    @property
    def c_name(self):
        return "wgpu" + self.stem

    @property
    def member_name(self):
        return lower_first(self.stem)

    @property
    def proc_type(self):
        return "WGPUProc" + self.stem

    @property
    def takes_device_lock(self):
        return self.method is not None and self.object is not None and self.method.takes_device_lock


class Api:
    def __init__(self, description):
        self.constants = description["constants"]
        self.types = {name: Type(name, "scalar") for name in SCALARS}
        self.types["bool"] = Type("bool", "bool")

        self.enums = {}
        # The values an enumeration names but does not accept as input.
        self.rejected_values = {}
        for name, data in sorted(description["enums"].items()):
            self.enums[name] = self._enum_values(name, data)
            self.rejected_values[name] = set(data.get("rejected", []))
            self._add_type(name, "enum", data)
        self.bitmasks = {}
        for name, data in sorted(description["bitmasks"].items()):
            self.bitmasks[name] = data
            self._add_type(name, "bitmask", data)
        for name, data in sorted(description["callbacks"].items()):
            self._add_type(name, "callback", data)
        self.structures = {}
        for name, data in sorted(description["structures"].items()):
            self.structures[name] = Structure(name, data)
            self._add_type(name, "structure", self.structures[name])
        self.objects = {}
        for name, data in sorted(description["objects"].items()):
            self.objects[name] = Object(name, data)
            self._add_type(name, "object", self.objects[name])

        self.callbacks = {}
        for name, data in sorted(description["callbacks"].items()):
            args = [Record(a, self.types, name) for a in data["args"]]
            self.callbacks[name] = (resolve_return(data.get("returns"), self.types, name), args)
        for structure in self.structures.values():
            structure.members = [
                Record(m, self.types, structure.name) for m in structure.data["members"]
            ]
            self._check_structure(structure)

        templates = description["method_templates"]
        for obj in self.objects.values():
            for entry in description["objects"][obj.name]["methods"]:
                if isinstance(entry, str):
                    entry = {"template": entry}
                if "template" in entry:
                    template = dict(templates[entry["template"]])
                    template.setdefault("name", entry["template"])
                    template.update({k: v for k, v in entry.items() if k != "template"})
                    entry = template
                obj.methods.append(Method(obj, entry["name"], entry, self.types, obj.name))
            # Byte-wise order, as the table and the wrapper list them.
            obj.methods.sort(key=lambda m: m.name)
            names = [m.name for m in obj.methods]
            if len(set(names)) != len(names):
                raise DescriptionError(f"{obj.name}: an operation is listed twice")

        self.functions = []
        for name, data in sorted(description["functions"].items()):
            self.functions.append(Method(None, name, data, self.types, "functions"))

        self.branch_sets = description.get("branch_sets", {})
        self._check_chains()

        self.slots = self._build_slots()
        self._check_facts()

    def _add_type(self, name, category, data):
        if name in self.types:
            raise DescriptionError(f"{name} is defined twice")
        self.types[name] = Type(name, category, data)

    @staticmethod
    def _enum_values(name, data):
        values = []
        next_value = 0
        for entry in data["values"]:
            if isinstance(entry, list):
                value_name, next_value = entry
            else:
                value_name = entry
            values.append((value_name, next_value))
            next_value += 1
        seen = [v for _, v in values]
        if seen != sorted(set(seen)):
            raise DescriptionError(f"{name}: values must rise")
        for rejected in data.get("rejected", []):
            if rejected not in (n for n, _ in values):
                raise DescriptionError(f"{name}: rejected value {rejected} is not defined")
        return values

    def _check_structure(self, structure):
        names = [m.name for m in structure.members]
        for member in structure.members:
            if isinstance(member.length, str) and member.length not in names:
                raise DescriptionError(f"{structure.name}.{member.name}: no member {member.length}")
            if member.type.category == "structure" and member.annotation == "":
                if member.type.data.chained or member.type.data.extensible == "out":
                    raise DescriptionError(f"{structure.name}.{member.name}: cannot embed it")
        for owned in structure.owned_members:
            if owned not in names:
                raise DescriptionError(f"{structure.name}: owned member {owned} is not a member")
        if structure.chained and structure.name not in dict(self.enums["SType"]):
            raise DescriptionError(f"{structure.name}: chained structure without an sType")

    def _check_chains(self):
        stypes = dict(self.enums["SType"])
        for structure in self.structures.values():
            if structure.accepts and structure.extensible != "in":
                raise DescriptionError(f"{structure.name}: only input chains accept sTypes")
            if len(structure.accepts) > 32:
                # The unpacked record reports its members as the bits of one 32-bit mask.
                raise DescriptionError(f"{structure.name}: more than 32 accepted sTypes")
            if len(set(structure.accepts)) != len(structure.accepts):
                raise DescriptionError(f"{structure.name}: an accepted sType is listed twice")
            for kind in structure.accepts:
                if kind not in stypes or kind == "Invalid":
                    raise DescriptionError(f"{structure.name}: {kind} is no sType")
                chained = self.structures.get(kind)
                if chained is not None and chained.chained != "in":
                    raise DescriptionError(f"{structure.name}: {kind} is not an input extension")
        for name, data in self.branch_sets.items():
            chain = self.structures.get(data["chain"])
            if chain is None or not chain.accepts:
                raise DescriptionError(f"{name}: {data['chain']} accepts no chained structure")
            for branch in data["branches"]:
                for kind in branch:
                    if kind not in chain.accepts:
                        raise DescriptionError(f"{name}: {chain.name} does not accept {kind}")

    def _build_slots(self):
        slots = []
        for function in sorted(self.functions, key=lambda f: f.name):
            slots.append(Slot(len(slots), None, function.name, function, None))
        for obj in sorted(self.objects.values(), key=lambda o: o.name):
            self_arg = Record([lower_first(obj.name), obj.name], self.types, obj.name)
            for method in obj.methods:
                slots.append(Slot(len(slots), obj, method.name, method, self_arg))
            slots.append(Slot(len(slots), obj, "Reference", None, self_arg))
            slots.append(Slot(len(slots), obj, "Release", None, self_arg))
        return slots

    def _check_facts(self):
        facts = [
            ("procedure table slots", len(self.slots), EXPECTED_SLOT_COUNT),
            ("free functions", len(self.functions), EXPECTED_FREE_FUNCTION_COUNT),
            ("object kinds", len(self.objects), EXPECTED_OBJECT_COUNT),
            ("enumerations", len(self.enums), EXPECTED_ENUM_COUNT),
            ("bitmasks", len(self.bitmasks), EXPECTED_BITMASK_COUNT),
            ("procedures that take the device lock",
             sum(1 for s in self.slots if s.takes_device_lock), EXPECTED_LOCKING_SLOT_COUNT),
        ]
        for what, found, expected in facts:
            if found != expected:
                raise DescriptionError(f"the description has {found} {what}, not {expected}")

    @property
    def operation_slots(self):
        return [s for s in self.slots if s.object is not None]

    @property
    def free_slots(self):
        return [s for s in self.slots if s.object is None]

    def structures_in_dependency_order(self):
        """Structures ordered so that every structure follows those it embeds by value."""
        ordered = []
        placed = set()

        def place(structure, path):
            if structure.name in placed:
                return
            if structure.name in path:
                raise DescriptionError(f"{structure.name} embeds itself")
            for member in structure.members:
                if member.type.category == "structure" and member.annotation == "":
                    place(member.type.data, path + [structure.name])
            placed.add(structure.name)
            ordered.append(structure)

        for name in sorted(self.structures):
            place(self.structures[name], [])
        return ordered


def load(path):
    with open(path, encoding="utf-8") as f:
        return Api(json.load(f))
