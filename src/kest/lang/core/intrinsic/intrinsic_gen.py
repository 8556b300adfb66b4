#!/usr/bin/env python3
"""Generates the constant overload table of a shader dialect from its description.

    intrinsic_gen.py --description wgsl.def --out <file.cc> --namespace kest::wgsl::intrinsic
                     --table WgslTable --header kest/lang/wgsl/intrinsic/table.h
                     --builtin-enum kest::wgsl::BuiltinFn --builtin-header kest/lang/wgsl/builtin_fn.h

The description (see the head of wgsl.def) lists the pattern tables, the builtin functions in
enumeration order, and every overload as its candidate list prints it. The generator lays the
overloads out in the table's storage order, shares identical runs of records and pattern
sequences, numbers the constant-evaluation functions in their order of first use, and checks the
counts that the description expects; any difference stops the build.
"""

import argparse
import os
import re
import shlex
import sys


class DescriptionError(Exception):
    pass


# The usual flags of each kind of overload (bits of OverloadFlagBit).
FUNCTION, OPERATOR, CONSTRUCTOR, CONVERSION = 0x1, 0x2, 0x4, 0x8
VERTEX, FRAGMENT, COMPUTE = 0x10, 0x20, 0x40
MUST_USE = 0x80
STAGE_BITS = {"vertex": VERTEX, "fragment": FRAGMENT, "compute": COMPUTE}

# The binary operators in the order of the table's operator fields, then the unary ones.
BINARY_FIELDS = [
    ("+", "op_add"), ("-", "op_subtract"), ("*", "op_multiply"), ("/", "op_divide"),
    ("%", "op_modulo"), ("^", "op_xor"), ("&", "op_and"), ("|", "op_or"),
    ("&&", "op_logical_and"), ("||", "op_logical_or"), ("==", "op_equal"),
    ("!=", "op_not_equal"), ("<", "op_less_than"), (">", "op_greater_than"),
    ("<=", "op_less_than_equal"), (">=", "op_greater_than_equal"), ("<<", "op_shift_left"),
    (">>", "op_shift_right"),
]
UNARY_FIELDS = [("!", "op_not"), ("~", "op_complement"), ("-", "op_negation")]

NONE8 = 0xFF
NONE16 = 0xFFFF


# ------------------------------------------------------------------------------------------------
# Reading the description
# ------------------------------------------------------------------------------------------------


def expand_loops(lines):
    """Expands `for NAMES in VALUES` ... `end` blocks (which may nest) and `{expression}`s."""

    def substitute(text, env, line_number):
        def replace(match):
            try:
                value = eval(match.group(1), {"__builtins__": {}}, env)
            except Exception as error:  # noqa: BLE001 - reported with the line
                raise DescriptionError("line %d: cannot evaluate {%s}: %s" %
                                       (line_number, match.group(1), error))
            return str(value)

        return re.sub(r"\{([^{}]*)\}", replace, text)

    def parse_value(text):
        return int(text) if re.fullmatch(r"-?\d+", text) else text

    def expand(block, env):
        out = []
        i = 0
        while i < len(block):
            number, text = block[i]
            stripped = text.strip()
            if stripped.startswith("for "):
                words = shlex.split(stripped[4:])
                if "in" not in words:
                    raise DescriptionError("line %d: for without in" % number)
                names = words[:words.index("in")]
                values = [parse_value(v) for v in words[words.index("in") + 1:]]
                if not names or len(values) % len(names) != 0:
                    raise DescriptionError("line %d: the values do not group by the names" %
                                           number)
                depth, j = 1, i + 1
                while j < len(block):
                    inner = block[j][1].strip()
                    if inner.startswith("for "):
                        depth += 1
                    elif inner == "end":
                        depth -= 1
                        if depth == 0:
                            break
                    j += 1
                if depth != 0:
                    raise DescriptionError("line %d: for without end" % number)
                body = block[i + 1:j]
                for k in range(0, len(values), len(names)):
                    inner_env = dict(env)
                    inner_env.update(zip(names, values[k:k + len(names)]))
                    out.extend(expand(body, inner_env))
                i = j + 1
                continue
            if stripped == "end":
                raise DescriptionError("line %d: end without for" % number)
            out.append((number, substitute(text, env, number) if env else text))
            i += 1
        return out

    return expand(lines, {})


class Node:
    """One pattern of a signature: its name, the pattern it stands for and its sub-patterns."""

    def __init__(self, name, children):
        self.name = name
        self.children = children

    def __repr__(self):
        if not self.children:
            return self.name
        return "%s<%s>" % (self.name, ", ".join(repr(c) for c in self.children))


def split_top(text, separator=","):
    """Splits at separators outside angle brackets."""
    parts, depth, current = [], 0, ""
    for c in text:
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        if c == separator and depth == 0:
            parts.append(current.strip())
            current = ""
        else:
            current += c
    if current.strip():
        parts.append(current.strip())
    return parts


def parse_node(text):
    text = text.strip()
    match = re.fullmatch(r"([A-Za-z_$][A-Za-z0-9_\-]*)\s*(?:<(.*)>)?", text)
    if not match:
        raise DescriptionError("cannot read type '%s'" % text)
    name, args = match.group(1), match.group(2)
    children = [parse_node(a) for a in split_top(args)] if args else []
    # vecN<T> and matCxR<T>: the vector and matrix of template width or shape.
    vec = re.fullmatch(r"vec([A-Z])", name)
    if vec:
        return Node("vecN", [Node(vec.group(1), [])] + children)
    mat = re.fullmatch(r"mat([A-Z])x([A-Z])", name)
    if mat:
        return Node("matCxR", [Node(mat.group(1), []), Node(mat.group(2), [])] + children)
    return Node(name, children)


class Pattern:
    def __init__(self, kind, index, name, sub_kinds, cpp, alias):
        self.kind = kind  # "type" or "number"
        self.index = index
        self.name = name
        self.sub_kinds = sub_kinds
        self.cpp = cpp
        self.alias = alias


class Template:
    def __init__(self, name, constraint_text):
        self.name = name
        self.constraint_text = constraint_text
        self.kind = None
        self.constraint = NONE8


class Overload:
    def __init__(self, line_number, text):
        self.line_number = line_number
        self.text = text
        self.flags = 0
        self.templates = []
        self.parameters = []  # [(usage, type bytes, number bytes)]
        self.return_type = None  # (type bytes, number bytes)
        self.const = None

    def key(self):
        return (self.flags, tuple((t.name, t.kind, t.constraint) for t in self.templates),
                tuple(self.parameters), self.return_type, self.const)


class Range:
    def __init__(self, name, order):
        self.name = name
        self.order = order  # the position of the range among those of equal size
        self.overloads = []
        self.alias = None


class Description:
    def __init__(self):
        self.patterns = {"type": [], "number": []}
        self.by_name = {"type": {}, "number": {}}
        self.constraints = {}  # alias or pattern name -> Pattern
        self.builtins = []  # [(name, expected count)]
        self.kinds = []  # [(name, expected count)]
        self.expect = {}
        self.shapes = {}
        self.functions = {}  # name -> Range
        self.binary = {}
        self.unary = {}
        self.inits = {}
        self.definition_order = []  # every overload in the order the description gives them
        self.no_operators = False


def read_description(path):
    with open(path, encoding="utf-8") as f:
        raw = f.read().split("\n")
    lines = []
    for number, text in enumerate(raw, start=1):
        text = text.split("#", 1)[0].rstrip()
        if text.strip():
            lines.append((number, text))
    lines = expand_loops(lines)

    d = Description()
    current = None  # (what, object, defaults)
    for number, text in lines:
        try:
            if text.startswith((" ", "\t")):
                if current is None:
                    raise DescriptionError("an overload outside a function, operator or kind")
                read_overload_line(d, current, number, text.strip())
                continue
            current = None
            words = text.split()
            head = words[0]
            if head == "base":
                # The description starts from another one; its expected figures describe the
                # other table, so they are dropped.
                if d.definition_order or d.patterns["type"] or d.builtins:
                    raise DescriptionError("base must come before every other declaration")
                d = read_description(os.path.join(os.path.dirname(path), words[1]))
                d.expect = {}
            elif head == "drop":
                drop_builtin(d, words[1])
            elif head == "operators" and words[1:] == ["none"]:
                # A dialect without operators: every operator range is empty.
                d.no_operators = True
            elif head in ("type", "number"):
                read_pattern(d, head, text[len(head):].strip())
            elif head == "builtins":
                for word in words[1:]:
                    name, count = word.split(":") if ":" in word else (word, None)
                    d.builtins.append((name, int(count) if count else None))
            elif head == "kinds":
                for word in words[1:]:
                    name, count = word.split(":") if ":" in word else (word, None)
                    d.kinds.append((name, int(count) if count else None))
            elif head == "expect":
                # Pairs of a figure and its value; a range's figure is "range <name>".
                rest = words[1:]
                while rest:
                    if rest[0] == "range" and len(rest) >= 3:
                        name, value, rest = "range " + rest[1], rest[2], rest[3:]
                    elif len(rest) >= 2:
                        name, value, rest = rest[0], rest[1], rest[2:]
                    else:
                        raise DescriptionError("an expected figure without its value")
                    if name in d.expect:
                        raise DescriptionError("figure %s expected twice" % name)
                    d.expect[name] = int(value)
            elif head == "shape":
                shape = []
                d.shapes[words[1]] = shape
                current = ("shape", shape, {})
            elif head == "fn":
                current = read_function_head(d, words[1:])
            elif head in ("binary", "unary"):
                table = d.binary if head == "binary" else d.unary
                symbol = words[1]
                if symbol in table:
                    raise DescriptionError("operator %s %s given twice" % (head, symbol))
                r = Range("%s %s" % (head, symbol), 0)
                table[symbol] = r
                defaults = read_options(words[2:])
                defaults["flags"] = OPERATOR | VERTEX | FRAGMENT | COMPUTE | MUST_USE
                current = ("range", r, defaults)
            elif head == "init":
                kind = words[1]
                if kind in d.inits:
                    raise DescriptionError("kind %s given twice" % kind)
                r = Range(kind, 0)
                d.inits[kind] = r
                current = ("init", r, read_options(words[2:]))
            else:
                raise DescriptionError("unknown declaration '%s'" % head)
        except DescriptionError as error:
            raise DescriptionError("%s:%d: %s" % (path, number, error))
    return d


def drop_builtin(d, name):
    """Removes the builtin function `name`, its range and its overloads from the description."""
    if name not in [n for n, _ in d.builtins]:
        raise DescriptionError("cannot drop %s: it is not a builtin function" % name)
    for other in d.functions.values():
        if other.alias == name:
            raise DescriptionError("cannot drop %s: %s is an alias of it" % (name, other.name))
    d.builtins = [(n, count) for n, count in d.builtins if n != name]
    r = d.functions.pop(name, None)
    if r is not None:
        dropped = set(id(o) for o in r.overloads)
        d.definition_order = [o for o in d.definition_order if id(o) not in dropped]


def read_pattern(d, kind, text):
    match = re.fullmatch(r"([^()\s]+)(?:\(([^)]*)\))?\s+(.*)", text)
    if not match:
        raise DescriptionError("cannot read pattern '%s'" % text)
    name = match.group(1)
    sub_kinds = [s.strip() for s in match.group(2).split(",")] if match.group(2) else []
    for s in sub_kinds:
        if s not in ("type", "number"):
            raise DescriptionError("a sub-pattern is a type or a number, not '%s'" % s)
    rest = match.group(3)
    # The C++ name may hold a template argument list with blanks; an alias follows " as ".
    alias = None
    if " as " in rest:
        rest, alias = rest.rsplit(" as ", 1)
        alias = alias.strip()
    index = len(d.patterns[kind])
    p = Pattern(kind, index, name, sub_kinds, rest.strip(), alias)
    if name in d.by_name[kind]:
        raise DescriptionError("pattern %s given twice" % name)
    d.patterns[kind].append(p)
    d.by_name[kind][name] = p
    for key in (name, alias):
        if key and not key.startswith("$"):
            if key in d.constraints and d.constraints[key].kind != kind:
                raise DescriptionError("constraint name %s is both a type and a number" % key)
            d.constraints[key] = p


def read_options(words):
    options = {}
    for word in words:
        if word.startswith("const="):
            options["const"] = word[len("const="):]
        elif word.startswith("stages="):
            options["stages"] = word[len("stages="):].split(",")
        elif word == "discardable":
            options["discardable"] = True
        else:
            raise DescriptionError("unknown option '%s'" % word)
    return options


def read_function_head(d, words):
    name = words[0]
    if name in d.functions:
        raise DescriptionError("function %s given twice" % name)
    r = Range(name, 0)
    d.functions[name] = r
    rest = words[1:]
    if rest[:1] == ["="]:
        r.alias = rest[1]
        return None
    shape = None
    if rest[:1] == ["use"]:
        shape = rest[1]
        rest = rest[2:]
    defaults = read_options(rest)
    flags = FUNCTION | MUST_USE
    for stage in defaults.get("stages", ["vertex", "fragment", "compute"]):
        if stage not in STAGE_BITS:
            raise DescriptionError("unknown stage '%s'" % stage)
        flags |= STAGE_BITS[stage]
    if defaults.get("discardable"):
        flags &= ~MUST_USE
    defaults["flags"] = flags
    current = ("range", r, defaults)
    if shape is not None:
        if shape not in d.shapes:
            raise DescriptionError("unknown shape '%s'" % shape)
        for number, text in d.shapes[shape]:
            read_overload_line(d, current, number, text)
    return current


def read_overload_line(d, current, number, text):
    what, target, defaults = current
    if what == "shape":
        target.append((number, text))
        return
    flags = defaults.get("flags", 0)
    if what == "init":
        form, _, text = text.partition(" ")
        if form not in ("ctor", "conv"):
            raise DescriptionError("an overload of a kind begins with ctor or conv")
        flags = (CONSTRUCTOR if form == "ctor" else CONVERSION) | VERTEX | FRAGMENT | COMPUTE | \
            MUST_USE
    o = Overload(number, text)
    o.flags = flags
    o.const = defaults.get("const")
    read_signature(d, o, text)
    target.overloads.append(o)
    d.definition_order.append(o)


def read_signature(d, o, text):
    text = text.strip()
    templates_text = ""
    if text.startswith("<"):
        depth = 0
        for i, c in enumerate(text):
            depth += {"<": 1, ">": -1}.get(c, 0)
            if depth == 0:
                templates_text, text = text[1:i], text[i + 1:].strip()
                break
    if not text.startswith("("):
        raise DescriptionError("a signature begins with its parameter list: '%s'" % text)
    close = text.index(")")
    params_text, rest = text[1:close], text[close + 1:].strip()
    return_text = None
    options = []
    if rest.startswith("->"):
        rest = rest[2:].strip()
        words = rest.split()
        # The return type runs up to the first option.
        split = next((k for k, w in enumerate(words) if "=" in w), len(words))
        return_text = " ".join(words[:split])
        options = words[split:]
    else:
        options = rest.split()
    for key, value in read_options(options).items():
        if key == "const":
            o.const = value
        else:
            raise DescriptionError("only const= may follow a signature")

    by_name = {}
    for item in split_top(templates_text):
        name, _, constraint = item.partition(":")
        t = Template(name.strip(), constraint.strip() or None)
        if t.name in by_name:
            raise DescriptionError("template %s given twice" % t.name)
        by_name[t.name] = t
        o.templates.append(t)
        if t.constraint_text:
            p = d.constraints.get(t.constraint_text)
            if p is None:
                raise DescriptionError("unknown constraint '%s'" % t.constraint_text)
            if p.sub_kinds:
                raise DescriptionError("constraint %s takes sub-patterns" % t.constraint_text)
            t.kind = p.kind
            t.constraint = p.index

    parameters = []
    for item in split_top(params_text):
        usage = "none"
        match = re.fullmatch(r"([A-Za-z_]+)\s*:\s*(.*)", item)
        if match:
            usage, item = match.group(1), match.group(2)
        count = 1
        match = re.fullmatch(r"(.*)\*\s*(\d+)", item)
        if match:
            item, count = match.group(1), int(match.group(2))
        node = parse_node(item)
        parameters.extend([(usage, node)] * count)
    return_node = parse_node(return_text) if return_text else None

    # A template is a type or a number by its constraint, else by where the signature uses it.
    def assign(node, kind):
        t = by_name.get(node.name)
        if t is not None:
            if node.children:
                raise DescriptionError("template %s takes no arguments" % node.name)
            if t.kind is None:
                t.kind = kind
            elif t.kind != kind:
                raise DescriptionError("template %s used as a %s and a %s" %
                                       (node.name, t.kind, kind))
            return
        p = d.by_name[kind].get(node.name)
        if p is None:
            raise DescriptionError("unknown %s pattern '%s'" % (kind, node.name))
        if len(node.children) != len(p.sub_kinds):
            raise DescriptionError("%s takes %d sub-patterns" % (node.name, len(p.sub_kinds)))
        for child, sub_kind in zip(node.children, p.sub_kinds):
            assign(child, sub_kind)

    for _, node in parameters:
        assign(node, "type")
    if return_node:
        assign(return_node, "type")
    for t in o.templates:
        if t.kind is None:
            raise DescriptionError("template %s is neither constrained nor used" % t.name)
    types = [t for t in o.templates if t.kind == "type"]
    numbers = [t for t in o.templates if t.kind == "number"]
    if len(types) > 4 or len(numbers) > 3:
        raise DescriptionError("at most four type and three number templates")
    o.templates = types + numbers
    o.type_templates = types
    o.number_templates = numbers

    def encode(node):
        type_bytes, number_bytes = [], []

        def walk(n, kind):
            target = type_bytes if kind == "type" else number_bytes
            if n.name in by_name:
                group = types if kind == "type" else numbers
                target.append(group.index(by_name[n.name]))
                return
            p = d.by_name[kind][n.name]
            target.append(p.index)
            for child, sub_kind in zip(n.children, p.sub_kinds):
                walk(child, sub_kind)

        walk(node, "type")
        return (tuple(type_bytes), tuple(number_bytes))

    o.parameters = [(usage, encode(node)) for usage, node in parameters]
    o.return_type = encode(return_node) if return_node else None


# ------------------------------------------------------------------------------------------------
# Laying out the table
# ------------------------------------------------------------------------------------------------


def pack(sequences):
    """Places every sequence in one list so that each can be read at one offset, and returns the
    list with each sequence's offset.

    The sequences are taken longest first, in their given order among equal lengths. One that
    some chunk already holds is shared; otherwise it extends the chunk whose end overlaps its
    beginning the most, or starts a new chunk. The chunks follow one another in the order they
    were begun.
    """
    chunks = []
    for seq in sorted(dict.fromkeys(s for s in sequences if s), key=len, reverse=True):
        if any(find(chunk, seq) is not None for chunk in chunks):
            continue
        best, best_chunk = 0, None
        for chunk in chunks:
            for k in range(min(len(chunk), len(seq)) - 1, best, -1):
                if tuple(chunk[-k:]) == seq[:k]:
                    best, best_chunk = k, chunk
                    break
        if best_chunk is None:
            chunks.append(list(seq))
        else:
            best_chunk.extend(seq[best:])
    stream = [x for chunk in chunks for x in chunk]
    starts = {seq: find(stream, seq) for seq in sequences if seq}
    return stream, starts


def find(stream, seq):
    n = len(seq)
    for i in range(len(stream) - n + 1):
        if tuple(stream[i:i + n]) == seq:
            return i
    return None


class Table:
    pass


def lay_out(d):
    t = Table()
    # The ranges in lookup order: builtins by value, unary and binary operators in the order of
    # the operator fields, then the constructor and conversion kinds by value.
    names = [name for name, _ in d.builtins]
    if len(set(names)) != len(names):
        raise DescriptionError("a builtin function is listed twice")
    for name in d.functions:
        if name not in names:
            raise DescriptionError("function %s is not in the builtins list" % name)
    builtin_ranges = []
    for name, _ in d.builtins:
        r = d.functions.get(name)
        if r is None:
            raise DescriptionError("builtin function %s has no overloads" % name)
        seen = set()
        while r.alias is not None:
            if r.name in seen or r.alias not in d.functions:
                raise DescriptionError("function %s is an alias of nothing" % name)
            seen.add(r.name)
            r = d.functions[r.alias]
        builtin_ranges.append((name, r))
    unary_ranges = []
    for symbol, field in UNARY_FIELDS:
        if d.no_operators:
            unary_ranges.append((field, Range("unary " + symbol, 0)))
            continue
        if symbol not in d.unary:
            raise DescriptionError("unary operator %s has no overloads" % symbol)
        unary_ranges.append((field, d.unary[symbol]))
    binary_ranges = []
    for symbol, field in BINARY_FIELDS:
        if d.no_operators:
            binary_ranges.append((field, Range("binary " + symbol, 0)))
            continue
        if symbol not in d.binary:
            raise DescriptionError("binary operator %s has no overloads" % symbol)
        binary_ranges.append((field, d.binary[symbol]))
    kind_ranges = []
    for name, _ in d.kinds:
        if name not in d.inits:
            raise DescriptionError("kind %s has no overloads" % name)
        kind_ranges.append((name, d.inits[name]))
    for name in d.inits:
        if name not in [k for k, _ in d.kinds]:
            raise DescriptionError("kind %s is not in the kinds list" % name)
    for field, r in unary_ranges + binary_ranges:
        for o in r.overloads:
            o.flags = OPERATOR | VERTEX | FRAGMENT | COMPUTE | MUST_USE
    lookup_order = builtin_ranges + unary_ranges + binary_ranges + kind_ranges
    t.builtin_ranges, t.unary_ranges, t.binary_ranges, t.kind_ranges = \
        builtin_ranges, unary_ranges, binary_ranges, kind_ranges

    # Storage order: the largest ranges first; a list that is stored already is not stored again.
    stored = {}  # key of the overload list -> first record
    t.records = []
    t.range_start = {}
    for _, r in sorted(lookup_order, key=lambda item: -len(item[1].overloads)):
        if not r.overloads:
            continue
        key = tuple(o.key() for o in r.overloads)
        if id(r) in t.range_start:
            continue
        if key in stored:
            t.range_start[id(r)] = stored[key]
            continue
        stored[key] = len(t.records)
        t.range_start[id(r)] = len(t.records)
        t.records.extend(r.overloads)

    # Constant-evaluation functions, numbered in their order of first use.
    t.slots = []
    for _, r in lookup_order:
        for o in r.overloads:
            if o.const is not None and o.const not in t.slots:
                t.slots.append(o.const)

    # Template records, parameter records and pattern streams, each sharing identical runs.
    order = d.definition_order
    t.type_templates, type_template_starts = pack(
        [tuple((x.name, x.constraint) for x in o.type_templates) for o in order])
    t.number_templates, number_template_starts = pack(
        [tuple((x.name, x.constraint) for x in o.number_templates) for o in order])
    types = []
    numbers = []
    for o in order:
        for _, (type_bytes, number_bytes) in o.parameters:
            types.append(type_bytes)
            numbers.append(number_bytes)
        if o.return_type:
            types.append(o.return_type[0])
            numbers.append(o.return_type[1])
    t.type_stream, type_starts = pack(types)
    t.number_stream, number_starts = pack(numbers)

    def parameter(p):
        usage, (type_bytes, number_bytes) = p
        return (usage, type_starts[type_bytes],
                number_starts[number_bytes] if number_bytes else NONE8)

    # Parameter runs are shared in storage order, as the overload records that use them.
    t.parameters, parameter_starts = pack(
        [tuple(parameter(p) for p in o.parameters) for o in t.records])

    for o in t.records:
        key = tuple((x.name, x.constraint) for x in o.type_templates)
        o.first_type_template = type_template_starts[key] if key else NONE8
        key = tuple((x.name, x.constraint) for x in o.number_templates)
        o.first_number_template = number_template_starts[key] if key else NONE8
        key = tuple(parameter(p) for p in o.parameters)
        o.first_parameter = parameter_starts[key] if key else NONE16
        if o.return_type:
            o.return_type_offset = type_starts[o.return_type[0]]
            o.return_number_offset = number_starts[o.return_type[1]] if o.return_type[1] \
                else NONE8
        else:
            o.return_type_offset = NONE8
            o.return_number_offset = NONE8
        o.slot = t.slots.index(o.const) if o.const is not None else NONE8
    return t


def counts(d, t):
    """The figures of the laid-out table that a description may expect."""
    builtin_positions = set()
    for _, r in t.builtin_ranges:
        start = t.range_start[id(r)]
        builtin_positions.update(range(start, start + len(r.overloads)))
    figures = {
        "type_template_records": len(t.type_templates),
        "number_template_records": len(t.number_templates),
        "type_pattern_stream": len(t.type_stream),
        "number_pattern_stream": len(t.number_stream),
        "type_pattern_table": len(d.patterns["type"]),
        "number_pattern_table": len(d.patterns["number"]),
        "parameter_records": len(t.parameters),
        "overload_records": len(t.records),
        "constant_evaluators": len(t.slots),
        "conversion_ranges": len(t.kind_ranges),
        "builtin_ranges": len(t.builtin_ranges),
        "parameters": sum(len(o.parameters) for o in t.records),
        "builtin_overloads": sum(len(r.overloads) for _, r in t.builtin_ranges),
        "builtin_overload_records": len(builtin_positions),
        "operator_overloads": sum(len(r.overloads) for _, r in t.unary_ranges + t.binary_ranges),
        "conversion_overloads": sum(len(r.overloads) for _, r in t.kind_ranges),
    }
    for name, r in t.builtin_ranges + t.unary_ranges + t.binary_ranges + t.kind_ranges:
        figures["range " + name] = len(r.overloads)
    return figures


def check(d, t):
    """Every figure that the description expects must hold."""
    figures = counts(d, t)
    problems = []
    for name, expected in d.expect.items():
        if name not in figures:
            problems.append("unknown figure '%s'" % name)
        elif figures[name] != expected:
            problems.append("%s is %d, expected %d" % (name, figures[name], expected))
    for name in figures:
        if name.startswith("range op_") and d.no_operators:
            continue  # every operator range is empty by declaration
        if name.startswith("range ") and name not in d.expect:
            problems.append("no expected overload count for %s" % name)
    for kind in ("type", "number"):
        limit = 256
        if len(d.patterns[kind]) >= limit:
            problems.append("too many %s patterns" % kind)
    for what, size, limit in (("type pattern stream", len(t.type_stream), 255),
                              ("number pattern stream", len(t.number_stream), 255),
                              ("type template records", len(t.type_templates), 255),
                              ("number template records", len(t.number_templates), 255),
                              ("parameter records", len(t.parameters), 0xFFFF),
                              ("overload records", len(t.records), 0xFFFF),
                              ("constant evaluators", len(t.slots), 255)):
        if size > limit:
            problems.append("the %s do not fit their indices (%d)" % (what, size))
    for _, r in t.builtin_ranges + t.unary_ranges + t.binary_ranges + t.kind_ranges:
        if len(r.overloads) > 255:
            problems.append("range %s has more than 255 overloads" % r.name)
        for o in r.overloads:
            if len(o.parameters) > 255:
                problems.append("line %d: too many parameters" % o.line_number)
    if problems:
        raise DescriptionError("the table differs from the description's expectations:\n  " +
                               "\n  ".join(problems))


# ------------------------------------------------------------------------------------------------
# Writing the table
# ------------------------------------------------------------------------------------------------


def enumerator(name):
    """The C++ enumerator of a builtin function or parameter usage ("textureLoad" is
    kTextureLoad, "_kest_materialize" kKestMaterialize, "array_index" kArrayIndex)."""
    parts = [p for p in name.split("_") if p]
    return "k" + "".join(p[0].upper() + p[1:] for p in parts)


def hex8(value):
    """An 8-bit index, with none spelled out."""
    return "0xff" if value == NONE8 else str(value)


def write_table(d, t, args):
    ns = "kest::core::intrinsic"
    out = []
    w = out.append
    w("// Generated by intrinsic_gen.py from %s. Do not edit." % args.description_name)
    w("")
    w('#include "%s"' % args.header)
    w("")
    w("#include <cstddef>")
    w("#include <iterator>")
    w("")
    w('#include "kest/lang/core/constant/eval.h"')
    w('#include "kest/lang/core/intrinsic/patterns.h"')
    w('#include "kest/lang/core/parameter_usage.h"')
    w('#include "%s"' % args.builtin_header)
    for header in args.include or []:
        w('#include "%s"' % header)
    w("")
    w("namespace %s {" % args.namespace)
    w("")
    w("namespace {")
    w("")
    w("namespace ci = %s;" % ns)
    w("using core::ParameterUsage;")
    w("")
    w("template <typename T, size_t N>")
    w("constexpr Slice<const T> SliceOf(const T (&array)[N]) {")
    w("    return {array, N, N};")
    w("}")
    w("")

    type_names = {p.index: p.name for p in d.patterns["type"]}
    number_names = {p.index: p.name for p in d.patterns["number"]}

    def templates(name, records, patterns):
        w("constexpr ci::TemplateRecord %s[] = {" % name)
        for i, (template, constraint) in enumerate(records):
            note = patterns[constraint] if constraint != NONE8 else "any"
            w('    {"%s", %s},  // [%d] %s' % (template, hex8(constraint), i, note))
        w("};")
        w("")

    templates("kTypeTemplates", t.type_templates, type_names)
    templates("kNumberTemplates", t.number_templates, number_names)

    def stream(name, data, patterns):
        w("constexpr ci::PatternIndex %s[] = {" % name)
        for i in range(0, len(data), 8):
            chunk = data[i:i + 8]
            w("    %s  // [%d] %s" % (" ".join("%d," % x for x in chunk), i,
                                       " ".join(patterns.get(x, "?") for x in chunk)))
        w("};")
        w("")

    stream("kTypeStream", t.type_stream, type_names)
    stream("kNumberStream", t.number_stream, number_names)

    for kind, name, cls in (("type", "kTypePatterns", "TypePattern"),
                            ("number", "kNumberPatterns", "NumberPattern")):
        w("constexpr ci::%s %s[] = {" % (cls, name))
        for p in d.patterns[kind]:
            # A pattern of a dialect's own is named with its namespace, from "::".
            cpp = p.cpp if p.cpp.startswith("::") else "ci::" + p.cpp
            w("    %s,  // [%d] %s" % (cpp, p.index, p.name))
        w("};")
        w("")

    w("constexpr ci::ParameterRecord kParameters[] = {")
    for i, (usage, type_offset, number_offset) in enumerate(t.parameters):
        w("    {ParameterUsage::%s, %d, %s},  // [%d]" % (enumerator(usage), type_offset,
                                                       hex8(number_offset), i))
    w("};")
    w("")

    w("// The constant-evaluation functions, in the slot order of their list.")
    w("enum EvalSlot : uint8_t {")
    w("#define KEST_EVAL_SLOT(slot, name) kEval_##name = slot,")
    w("    KEST_CONSTANT_EVAL_FUNCTIONS(KEST_EVAL_SLOT)")
    w("#undef KEST_EVAL_SLOT")
    w("};")
    w("")
    if t.slots:
        w("constexpr core::constant::Eval::Function kEvaluators[] = {")
        w("#define KEST_EVAL_FUNCTION(slot, name) &core::constant::Eval::name,")
        w("    KEST_CONSTANT_EVAL_FUNCTIONS(KEST_EVAL_FUNCTION)")
        w("#undef KEST_EVAL_FUNCTION")
        w("};")
        w("")
        w("// The table numbers the functions in their order of first use; the list must agree.")
        w("static_assert(std::size(kEvaluators) == %d);" % len(t.slots))
        for i, name in enumerate(t.slots):
            w("static_assert(kEval_%s == %d);" % (name, i))
        w("")

    range_names = {}
    for name, r in t.builtin_ranges + t.unary_ranges + t.binary_ranges + t.kind_ranges:
        if r.overloads:
            range_names.setdefault(t.range_start[id(r)], name)
    w("constexpr ci::OverloadRecord kOverloads[] = {")
    for i, o in enumerate(t.records):
        if i in range_names:
            w("    // %s" % range_names[i])
        slot = "kEval_%s" % o.const if o.const is not None else "0xff"
        w("    {%s, %d, %d, %d, %s, %s, %s, %s, %s, %s},  // [%d] %s" % (
            "0x%x" % o.flags, len(o.parameters), len(o.type_templates),
            len(o.number_templates), hex8(o.first_type_template),
            hex8(o.first_number_template),
            "0xffff" if o.first_parameter == NONE16 else str(o.first_parameter), hex8(o.return_type_offset),
            hex8(o.return_number_offset), slot, i, o.text.split("  ")[0].strip()))
    w("};")
    w("")

    def ranges(name, items):
        if not items:
            return
        w("constexpr ci::OverloadRange %s[] = {" % name)
        for label, r in items:
            if r.overloads:
                w("    {%d, %d},  // %s" % (len(r.overloads), t.range_start[id(r)], label))
            else:
                w("    {0, 0xffff},  // %s" % label)
        w("};")
        w("")

    ranges("kConversionRanges", t.kind_ranges)
    ranges("kBuiltinRanges", t.builtin_ranges)
    ranges("kOperatorRanges", t.binary_ranges + t.unary_ranges)

    w("// The builtin ranges are indexed by %s." % args.builtin_enum)
    for i, (name, _) in enumerate(t.builtin_ranges):
        w("static_assert(static_cast<size_t>(%s::%s) == %d);" % (args.builtin_enum,
                                                                enumerator(name), i))
    w("")
    w("}  // namespace")
    w("")
    fields = [field for _, field in BINARY_FIELDS] + [field for _, field in UNARY_FIELDS]
    w("constinit const ci::DialectTable %s = {" % args.table)
    w("    SliceOf(kTypeTemplates),")
    w("    SliceOf(kNumberTemplates),")
    w("    SliceOf(kTypeStream),")
    w("    SliceOf(kNumberStream),")
    w("    SliceOf(kTypePatterns),")
    w("    SliceOf(kNumberPatterns),")
    w("    SliceOf(kParameters),")
    w("    SliceOf(kOverloads),")
    w("    SliceOf(kEvaluators)," if t.slots else
      "    Slice<const core::constant::Eval::Function>{},")
    w("    SliceOf(kConversionRanges)," if t.kind_ranges else "    Slice<const ci::OverloadRange>{},")
    w("    SliceOf(kBuiltinRanges),")
    for i, field in enumerate(fields):
        w("    &kOperatorRanges[%d],  // %s" % (i, field))
    w("};")
    w("")
    w("}  // namespace %s" % args.namespace)
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--description", required=True)
    parser.add_argument("--description-name", help="the description's path as comments show it")
    parser.add_argument("--out", help="the table's source file")
    parser.add_argument("--namespace", default="kest::wgsl::intrinsic")
    parser.add_argument("--table", default="WgslTable")
    parser.add_argument("--header", default="kest/lang/wgsl/intrinsic/table.h")
    parser.add_argument("--builtin-enum", default="kest::wgsl::BuiltinFn")
    parser.add_argument("--builtin-header", default="kest/lang/wgsl/builtin_fn.h")
    parser.add_argument("--include", action="append",
                        help="a header that the description's own patterns need")
    parser.add_argument("--counts", action="store_true", help="print the table's figures")
    args = parser.parse_args()
    if not args.description_name:
        args.description_name = args.description
    try:
        d = read_description(args.description)
        t = lay_out(d)
        if args.counts:
            for name, value in counts(d, t).items():
                print(name, value)
            return 0
        check(d, t)
        if args.out:
            write_if_changed(args.out, write_table(d, t, args))
    except DescriptionError as error:
        print("intrinsic_gen.py: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
