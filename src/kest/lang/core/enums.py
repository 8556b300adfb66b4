#!/usr/bin/env python3
"""Generates the enumerations of the shader language from enums.def.

For every header stem of the requested area it writes <stem>_autogen.h (the enumerations, their
function declarations, suggestion lists and inline predicates) and <stem>_autogen.cc (the name
tables, ToString and the parsers, which branch on the length of the text first).

    enums.py --description enums.def --area kest/lang/core --list
        prints the stems of the area, one a line
    enums.py --description enums.def --area kest/lang/core --out <dir>
        writes the files under <dir>, leaving a file alone when its text is unchanged
"""

import argparse
import os
import re
import shlex
import sys
import textwrap

UNKNOWN = "<unknown>"


class DescriptionError(Exception):
    pass


class Value:
    def __init__(self, text, enumerator, parsed, only, comment):
        self.text = text
        self.enumerator = enumerator
        self.parsed = parsed
        self.only = only
        self.comment = comment


class Block:
    """One `enum` block of the description, which may make several enumerations."""

    def __init__(self, line_number):
        self.line_number = line_number
        self.doc = []
        self.targets = []  # [(qualified name, stem)]
        self.underlying = None
        self.options = set()
        self.parse_function = None
        self.fallback = None
        self.list_name = None
        self.predicates = []  # [(name, [texts])]
        self.values = []


class Enum:
    """One enumeration as it is written out."""

    def __init__(self, block, qualified_name, stem):
        self.block = block
        parts = qualified_name.split("::")
        self.namespace = "::".join(parts[:-1])
        self.name = parts[-1]
        self.qualified_name = qualified_name
        self.stem = stem
        self.values = [v for v in block.values if v.only is None or v.only == qualified_name]
        self.index = {v.text: i for i, v in enumerate(self.values)}

    @property
    def underlying(self):
        return self.block.underlying

    @property
    def unsigned(self):
        return "uint8_t" if self.underlying == "uint8_t" else "uint32_t"

    def parsed_values(self):
        return [(i, v) for i, v in enumerate(self.values) if v.parsed]


def camel_case(text, split_digits):
    words = [w for w in text.split("_") if w]
    if split_digits:
        words = [part for w in words for part in re.split(r"(?<=[0-9])(?=[a-z])", w)]
    name = "".join(w[0].upper() + w[1:] for w in words)
    if not re.fullmatch(r"[A-Za-z0-9]+", name):
        raise DescriptionError(f'"{text}" needs an explicit enumerator')
    return "k" + name


def split_comment(line):
    """Splits off a trailing `/// comment` that lies outside quotes."""
    quoted = False
    for i, c in enumerate(line):
        if c == '"':
            quoted = not quoted
        elif not quoted and line.startswith("///", i):
            return line[:i], line[i + 3:].strip()
    return line, None


def read_description(path):
    blocks = []
    doc = []
    logical = []  # [(line number, indent, text)] with continuation lines joined
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            stripped = line.strip()
            if stripped.startswith("///") and not line.startswith(" "):
                logical.append((number, 0, stripped))
                continue
            if not stripped or stripped.startswith("#"):
                continue
            indent = len(line) - len(line.lstrip(" "))
            if logical and indent > 2 and logical[-1][1] == 2:
                n, i, text = logical[-1]
                logical[-1] = (n, i, text + " " + stripped)
            else:
                logical.append((number, indent, stripped))

    block = None
    for number, indent, text in logical:
        try:
            if text.startswith("///"):
                doc.append(text[3:].strip())
                continue
            body, comment = split_comment(text)
            words = shlex.split(body)
            if indent == 0:
                if words[0] != "enum":
                    raise DescriptionError("expected `enum`")
                m = re.fullmatch(r"enum (\S+) : (uint8_t|int32_t) in (\S+)", body.strip())
                if not m:
                    raise DescriptionError("expected `enum <name> : <type> in <stem>`")
                block = Block(number)
                block.doc = doc
                doc = []
                block.targets.append((m.group(1), m.group(3)))
                block.underlying = m.group(2)
                blocks.append(block)
                continue
            if block is None:
                raise DescriptionError("line outside an enum block")
            if body.lstrip().startswith('"'):
                read_value(block, words, comment)
            elif words[0] == "also" and len(words) == 4 and words[2] == "in":
                block.targets.append((words[1], words[3]))
            elif words[0] == "option" and len(words) == 2:
                block.options.add(words[1])
            elif words[0] == "parse" and len(words) == 4 and words[2] == "fallback":
                block.parse_function = words[1]
                block.fallback = words[3]
            elif words[0] == "list" and len(words) == 2:
                block.list_name = words[1]
            elif words[0] == "predicate" and len(words) >= 3:
                block.predicates.append((words[1], words[2:]))
            else:
                raise DescriptionError(f"unknown directive `{words[0]}`")
        except (DescriptionError, ValueError, IndexError) as e:
            raise DescriptionError(f"{path}:{number}: {e}")
    for block in blocks:
        check_block(path, block)
    return blocks


def read_value(block, words, comment):
    text = words[0]
    enumerator = None
    parsed = True
    only = None
    rest = words[1:]
    while rest:
        word = rest.pop(0)
        if word == "=":
            enumerator = rest.pop(0)
        elif word == "noparse":
            parsed = False
        elif word == "only":
            only = rest.pop(0)
        else:
            raise DescriptionError(f"unexpected `{word}`")
    if enumerator is None:
        enumerator = camel_case(text, "split-digits" in block.options)
    block.values.append(Value(text, enumerator, parsed, only, comment))


def check_block(path, block):
    where = f"{path}:{block.line_number}"
    names = [t for t, _ in block.targets]
    for v in block.values:
        if v.only is not None and v.only not in names:
            raise DescriptionError(f"{where}: `only {v.only}` names no enumeration of the block")
    for name, stem in block.targets:
        e = Enum(block, name, stem)
        if len(e.values) != len(set(v.text for v in e.values)):
            raise DescriptionError(f"{where}: {name} repeats a text")
        if len(e.values) != len(set(v.enumerator for v in e.values)):
            raise DescriptionError(f"{where}: {name} repeats an enumerator")
        limit = 256 if block.underlying == "uint8_t" else 64
        if len(e.values) > limit:
            raise DescriptionError(f"{where}: {name} has too many values")
        if block.parse_function:
            if block.fallback not in e.index:
                raise DescriptionError(f"{where}: the fallback names no value of {name}")
            if block.fallback == "undefined":
                if e.values[0].text != "undefined":
                    raise DescriptionError(f"{where}: {name} must start with \"undefined\"")
                rest = [v.text.encode() for v in e.values[1:]]
                if rest != sorted(rest):
                    raise DescriptionError(f"{where}: {name} is not in ascending byte order")
        for predicate, members in block.predicates:
            for member in members:
                if member not in {v.text for v in block.values}:
                    raise DescriptionError(f"{where}: {predicate} names an unknown value {member}")
    if block.parse_function:
        for v in block.values:
            if v.text == block.fallback:
                v.parsed = False
    else:
        for v in block.values:
            v.parsed = False


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def guard(stem):
    return "SRC_" + re.sub(r"[^A-Za-z0-9]", "_", stem).upper() + "_AUTOGEN_H_"


def text_type(e):
    return "const char*" if "cstr" in e.block.options else "std::string_view"


def predicate_body(e, members):
    indices = sorted(e.index[m] for m in members if m in e.index)
    if not indices:
        return ["    return false;"]
    first, last = indices[0], indices[-1]
    span = last - first + 1
    lines = [
        f"    const auto offset = static_cast<{e.unsigned}>(static_cast<{e.unsigned}>(value) - "
        f"{first}u);"
    ]
    if len(indices) == span:
        lines.append(f"    return offset < {span}u;")
    else:
        mask = 0
        for i in indices:
            mask |= 1 << (i - first)
        lines.append(f"    return offset < {span}u && ((0x{mask:x}ull >> offset) & 1u) != 0;")
    return lines


def write_header(stem, enums, description_path):
    out = []
    out.append(f"// Generated by enums.py from {description_path}. Do not edit.")
    out.append("")
    out.append(f"#ifndef {guard(stem)}")
    out.append(f"#define {guard(stem)}")
    out.append("")
    out.append("#include <cstdint>")
    if any(text_type(e) == "std::string_view" or e.block.parse_function for e in enums):
        out.append("#include <string_view>")
    out.append("")
    out.append("namespace kest {")
    out.append("class StringStream;")
    out.append("}  // namespace kest")
    for e in enums:
        out.append("")
        out.append(f"namespace {e.namespace} {{")
        out.append("")
        for line in e.block.doc:
            out.append(f"/// {line}".rstrip())
        out.append(f"enum class {e.name} : {e.underlying} {{")
        for v in e.values:
            comment = f": {v.comment}" if v.comment else ""
            out.append(f"    {v.enumerator},  ///< {c_string(v.text)}{comment}")
        out.append("};")
        out.append("")
        out.append(f'/// The text of `value`; "{UNKNOWN}" for a value outside {e.name}.')
        out.append(f"{text_type(e)} ToString({e.name} value);")
        out.append("")
        out.append("/// Writes the text of `value`.")
        out.append(f"StringStream& operator<<(StringStream& out, {e.name} value);")
        if e.block.parse_function:
            fallback = e.values[e.index[e.block.fallback]].enumerator
            out.append("")
            out.append("/// The value whose text is exactly `text` (byte for byte, case-sensitive) among")
            out.append(f"/// the values that source text may name; {fallback} for any other text.")
            out.append(f"{e.name} {e.block.parse_function}(std::string_view text);")
        if e.block.list_name:
            names = [v.text for _, v in e.parsed_values()]
            out.append("")
            out.append(f"/// The names that {e.block.parse_function} accepts, in value order, for "
                       "spelling suggestions.")
            out.append(f"inline constexpr const char* {e.block.list_name}[] = {{")
            for name in names:
                out.append(f"    {c_string(name)},")
            out.append("};")
        for predicate, members in e.block.predicates:
            present = [m for m in members if m in e.index]
            out.append("")
            out.extend(textwrap.wrap(f"True for {', '.join(present)}.", width=100,
                                     initial_indent="/// ", subsequent_indent="/// "))
            out.append(f"constexpr bool {predicate}({e.name} value) {{")
            out.extend(predicate_body(e, members))
            out.append("}")
        out.append("")
        out.append(f"}}  // namespace {e.namespace}")
    out.append("")
    out.append(f"#endif  // {guard(stem)}")
    return "\n".join(out) + "\n"


def write_parser(e):
    fallback = e.values[e.index[e.block.fallback]].enumerator
    by_length = {}
    for _, v in e.parsed_values():
        by_length.setdefault(len(v.text.encode()), []).append(v)
    out = [f"{e.name} {e.block.parse_function}(std::string_view text) {{"]
    out.append("    switch (text.size()) {")
    for length in sorted(by_length):
        out.append(f"        case {length}:")
        for v in by_length[length]:
            out.append(f"            if (std::memcmp(text.data(), {c_string(v.text)}, "
                       f"{length}) == 0) {{")
            out.append(f"                return {e.name}::{v.enumerator};")
            out.append("            }")
        out.append("            break;")
    out.append("        default:")
    out.append("            break;")
    out.append("    }")
    out.append(f"    return {e.name}::{fallback};")
    out.append("}")
    return out


def write_source(stem, enums, description_path):
    out = []
    out.append(f"// Generated by enums.py from {description_path}. Do not edit.")
    out.append("")
    out.append(f'#include "{stem}_autogen.h"')
    out.append("")
    if any(e.block.parse_function for e in enums):
        out.append("#include <cstring>")
    out.append("#include <iterator>")
    out.append("")
    out.append('#include "kest/utils/text/string_stream.h"')
    for e in enums:
        out.append("")
        out.append(f"namespace {e.namespace} {{")
        out.append("namespace {")
        out.append("")
        table = f"k{e.name}Texts"
        if text_type(e) == "const char*":
            out.append(f"constexpr const char* {table}[] = {{")
        else:
            out.append(f"constexpr std::string_view {table}[] = {{")
        for v in e.values:
            out.append(f"    {c_string(v.text)},")
        out.append("};")
        out.append("")
        out.append("}  // namespace")
        out.append("")
        out.append(f"{text_type(e)} ToString({e.name} value) {{")
        out.append(f"    const auto index = static_cast<{e.unsigned}>(value);")
        out.append(f"    if (index >= std::size({table})) {{")
        out.append(f'        return "{UNKNOWN}";')
        out.append("    }")
        out.append(f"    return {table}[index];")
        out.append("}")
        out.append("")
        out.append(f"StringStream& operator<<(StringStream& out, {e.name} value) {{")
        out.append("    return out << ToString(value);")
        out.append("}")
        if e.block.parse_function:
            out.append("")
            out.extend(write_parser(e))
        out.append("")
        out.append(f"}}  // namespace {e.namespace}")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--description", required=True)
    parser.add_argument("--area", required=True, help="stem prefix, e.g. kest/lang/core")
    parser.add_argument("--out", help="directory that the stems are relative to")
    parser.add_argument("--list", action="store_true", help="print the stems of the area")
    args = parser.parse_args()

    try:
        blocks = read_description(args.description)
    except DescriptionError as e:
        print(f"enums.py: {e}", file=sys.stderr)
        return 1

    area = args.area.rstrip("/") + "/"
    stems = {}
    for block in blocks:
        for name, stem in block.targets:
            if stem.startswith(area):
                stems.setdefault(stem, []).append(Enum(block, name, stem))

    if args.list:
        for stem in sorted(stems):
            print(stem)
        return 0
    if not args.out:
        parser.error("--out or --list is required")
    description_path = os.path.abspath(args.description).replace(os.sep, "/")
    if "/src/" in description_path:
        description_path = "src/" + description_path.rsplit("/src/", 1)[1]
    for stem, enums in sorted(stems.items()):
        base = os.path.join(args.out, stem)
        write_if_changed(base + "_autogen.h", write_header(stem, enums, description_path))
        write_if_changed(base + "_autogen.cc", write_source(stem, enums, description_path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
