#!/usr/bin/env python3
"""Turns the protocol's schema files into C++ types and field lists.

    generate.py OUTPUT_HEADER SCHEMA...

Schema syntax (all files share one name space for records and enums):

    # comment to end of line
    record Name { field: type [secret], ... }          fields separated by newlines or commas
    enum Name { A, B }                                  field-less variants, numbered from 0
    enum Name { A { x: u8 }, B(u16), C }                variants with named fields or one unnamed value
    message Set INDEX Name { fields }                   one variant of a message enumeration
    message Set INDEX Name(type)                        a variant holding one unnamed value

Types: bool u8 i8 u16 i16 u32 i32 u64 i64 text bytes bytes[N] optional<T> list<T> enum<N>, and record
or enum names declared anywhere. `secret` masks a field's value in the printed form; a secret text
is held in a wiped-on-release string.

Every problem is reported as FILE:LINE: message and fails the run, so a bad schema fails the build.
"""
import os
import re
import sys

EXPECTED_SET_SIZES = {"ServerMessage": 103, "ClientMessage": 99}
SET_NAMESPACES = {"ServerMessage": "server", "ClientMessage": "client"}

PRIMITIVES = {
    "bool": "bool",
    "u8": "std::uint8_t",
    "i8": "std::int8_t",
    "u16": "std::uint16_t",
    "i16": "std::int16_t",
    "u32": "std::uint32_t",
    "i32": "std::int32_t",
    "u64": "std::uint64_t",
    "i64": "std::int64_t",
    "text": "std::string",
    "bytes": "std::vector<std::uint8_t>",
}

CPP_KEYWORDS = set("""
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t char32_t
class compl concept const consteval constexpr constinit const_cast continue co_await co_return
co_yield decltype default delete do double dynamic_cast else enum explicit export extern false float
for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr operator or
or_eq private protected public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true try typedef typeid
typename union unsigned using virtual void volatile wchar_t while xor xor_eq
""".split())


# Names the generated types share a namespace with.
RESERVED_NAMES = {
    "Kind", "Schema", "FieldList", "EnumIndex", "Described", "SecretString", "SecretBytes",
    "WipingAllocator", "ServerMessage", "ClientMessage", "server", "client", "variants", "codec",
    "wire", "format",
}


class SchemaError(Exception):
    pass


def cpp_ident(name):
    return name + "_" if name in CPP_KEYWORDS else name


# ---------------------------------------------------------------------------------------------
# Lexer and parser


class Tok:
    def __init__(self, kind, text, file, line):
        self.kind, self.text, self.file, self.line = kind, text, file, line

    def where(self):
        return f"{self.file}:{self.line}"


TOKEN_RE = re.compile(r"\s+|#[^\n]*|(?P<id>[A-Za-z_][A-Za-z0-9_]*)|(?P<num>[0-9]+)|(?P<p>[{}()<>\[\]:,])")


def lex(path, text):
    toks, pos, line = [], 0, 1
    while pos < len(text):
        m = TOKEN_RE.match(text, pos)
        if not m:
            raise SchemaError(f"{path}:{line}: unexpected character {text[pos]!r}")
        if m.group("id"):
            toks.append(Tok("id", m.group("id"), path, line))
        elif m.group("num"):
            toks.append(Tok("num", m.group("num"), path, line))
        elif m.group("p"):
            toks.append(Tok("p", m.group("p"), path, line))
        line += m.group(0).count("\n")
        pos = m.end()
    toks.append(Tok("eof", "", path, line))
    return toks


class Type:
    """kind: prim | array | optional | list | anon | named"""

    def __init__(self, kind, arg=None, where=""):
        self.kind, self.arg, self.where = kind, arg, where

    def __str__(self):
        if self.kind == "prim":
            return self.arg
        if self.kind == "array":
            return f"bytes[{self.arg}]"
        if self.kind == "anon":
            return f"enum<{self.arg}>"
        if self.kind == "named":
            return self.arg
        return f"{self.kind}<{self.arg}>"


class Field:
    def __init__(self, name, type_, secret, where):
        self.name, self.type, self.secret, self.where = name, type_, secret, where


class Shape:
    """A record, an enum variant or a message variant: named fields, or one unnamed value."""

    def __init__(self, name, fields, unnamed, where):
        self.name, self.fields, self.unnamed, self.where = name, fields, unnamed, where


class Parser:
    def __init__(self, toks):
        self.toks, self.i = toks, 0

    def peek(self, k=0):
        return self.toks[min(self.i + k, len(self.toks) - 1)]

    def next(self):
        t = self.toks[self.i]
        self.i += 1
        return t

    def expect(self, kind, text=None):
        t = self.next()
        if t.kind != kind or (text is not None and t.text != text):
            want = text if text is not None else kind
            raise SchemaError(f"{t.where()}: expected {want!r}, found {t.text or 'end of file'!r}")
        return t

    def at(self, text):
        t = self.peek()
        return t.kind == "p" and t.text == text

    def skip_commas(self):
        while self.at(","):
            self.next()

    def type_(self):
        t = self.expect("id")
        where = t.where()
        if t.text in ("optional", "list"):
            self.expect("p", "<")
            inner = self.type_()
            self.expect("p", ">")
            return Type(t.text, inner, where)
        if t.text == "enum":
            self.expect("p", "<")
            n = int(self.expect("num").text)
            self.expect("p", ">")
            if not 2 <= n <= 256:
                raise SchemaError(f"{where}: enum<{n}> must have 2 to 256 variants")
            return Type("anon", n, where)
        if t.text == "bytes" and self.at("["):
            self.next()
            n = int(self.expect("num").text)
            self.expect("p", "]")
            if n == 0:
                raise SchemaError(f"{where}: bytes[0] holds nothing")
            return Type("array", n, where)
        if t.text in PRIMITIVES:
            return Type("prim", t.text, where)
        return Type("named", t.text, where)

    def fields(self):
        """Parses '{ ... }' and returns the list of fields."""
        self.expect("p", "{")
        out, names = [], set()
        self.skip_commas()
        while not self.at("}"):
            name = self.expect("id")
            self.expect("p", ":")
            ty = self.type_()
            secret = False
            if self.peek().kind == "id" and self.peek().text == "secret" and not (
                self.peek(1).kind == "p" and self.peek(1).text == ":"
            ):
                self.next()
                secret = True
            if name.text in names:
                raise SchemaError(f"{name.where()}: duplicate field {name.text!r}")
            names.add(name.text)
            out.append(Field(name.text, ty, secret, name.where()))
            self.skip_commas()
        self.expect("p", "}")
        return out

    def shape_body(self, name_tok, allow_bare):
        if self.at("{"):
            return Shape(name_tok.text, self.fields(), False, name_tok.where())
        if self.at("("):
            self.next()
            ty = self.type_()
            self.expect("p", ")")
            return Shape(name_tok.text, [Field("value", ty, False, name_tok.where())], True, name_tok.where())
        if allow_bare:
            return Shape(name_tok.text, [], False, name_tok.where())
        raise SchemaError(f"{name_tok.where()}: expected '{{' or '(' after {name_tok.text!r}")


class Model:
    def __init__(self):
        self.types = {}  # name -> ("record", Shape) | ("enum", name, [Shape], where)
        self.order = []
        self.sets = {}  # set name -> {index: Shape}

    def add_type(self, name, entry, where):
        if name in RESERVED_NAMES:
            raise SchemaError(f"{where}: {name!r} is a name of the protocol library itself")
        if name in self.types:
            raise SchemaError(f"{where}: {name!r} is declared twice (first at {self.types[name][-1]})")
        self.types[name] = entry
        self.order.append(name)


def parse_file(model, path):
    with open(path, encoding="utf-8") as f:
        p = Parser(lex(path, f.read()))
    while p.peek().kind != "eof":
        kw = p.expect("id")
        if kw.text == "record":
            name = p.expect("id")
            shape = Shape(name.text, p.fields(), False, name.where())
            model.add_type(name.text, ("record", shape, name.where()), name.where())
        elif kw.text == "enum":
            name = p.expect("id")
            p.expect("p", "{")
            variants, seen = [], set()
            p.skip_commas()
            while not p.at("}"):
                vt = p.expect("id")
                if vt.text in seen:
                    raise SchemaError(f"{vt.where()}: duplicate variant {vt.text!r} in enum {name.text!r}")
                seen.add(vt.text)
                variants.append(p.shape_body(vt, True))
                p.skip_commas()
            p.expect("p", "}")
            if len(variants) < 2:
                raise SchemaError(f"{name.where()}: enum {name.text!r} needs at least 2 variants")
            if len(variants) > 256:
                raise SchemaError(f"{name.where()}: enum {name.text!r} has more than 256 variants")
            model.add_type(name.text, ("enum", name.text, variants, name.where()), name.where())
        elif kw.text == "message":
            set_name = p.expect("id")
            index_tok = p.expect("num")
            name = p.expect("id")
            shape = p.shape_body(name, False)
            shape.index = int(index_tok.text)
            variants = model.sets.setdefault(set_name.text, {})
            if shape.index in variants:
                raise SchemaError(
                    f"{index_tok.where()}: {set_name.text} index {shape.index} is used twice "
                    f"({variants[shape.index].name} at {variants[shape.index].where})"
                )
            for other in variants.values():
                if other.name == name.text:
                    raise SchemaError(f"{name.where()}: {set_name.text} variant {name.text!r} is declared twice")
            variants[shape.index] = shape
        else:
            raise SchemaError(f"{kw.where()}: expected 'record', 'enum' or 'message', found {kw.text!r}")


# ---------------------------------------------------------------------------------------------
# Checks


def all_shapes(model):
    for name in model.order:
        entry = model.types[name]
        if entry[0] == "record":
            yield entry[1]
        else:
            yield from entry[2]
    for variants in model.sets.values():
        yield from variants.values()


def check(model):
    for shape in all_shapes(model):
        for f in shape.fields:
            check_type(model, f.type)
    for set_name, variants in model.sets.items():
        n = EXPECTED_SET_SIZES.get(set_name, len(variants))
        missing = [i for i in range(n) if i not in variants]
        extra = sorted(i for i in variants if i >= n)
        if missing or extra:
            parts = []
            if missing:
                parts.append("missing indexes " + ", ".join(map(str, missing)))
            if extra:
                parts.append("indexes out of range " + ", ".join(map(str, extra)))
            raise SchemaError(f"{set_name} must have variants 0..{n - 1}: " + "; ".join(parts))
        if n > 256:
            raise SchemaError(f"{set_name} has more than 256 variants")
    for set_name in EXPECTED_SET_SIZES:
        if set_name not in model.sets:
            raise SchemaError(f"no variant of {set_name} is declared")
    # Field-by-value containment must not be circular (a value type cannot contain itself).
    state = {}

    def visit(name, chain):
        if state.get(name) == "done":
            return
        if state.get(name) == "active":
            raise SchemaError("circular type: " + " -> ".join(chain + [name]))
        state[name] = "active"
        for dep in type_deps(model, name):
            visit(dep, chain + [name])
        state[name] = "done"

    for name in model.order:
        visit(name, [])


def check_type(model, t):
    if t.kind == "named":
        if t.arg not in model.types:
            raise SchemaError(f"{t.where}: unknown type {t.arg!r}")
    elif t.kind in ("optional", "list"):
        check_type(model, t.arg)
        if t.kind == "list" and not has_streams(model, t.arg):
            # Elements that take no bytes would let a tiny payload announce an unbounded list.
            raise SchemaError(f"{t.where}: list<{t.arg}> of values that take no bytes")


def has_streams(model, t):
    if t.kind != "named":
        return True
    entry = model.types[t.arg]
    if entry[0] == "enum":
        return True
    return any(has_streams(model, f.type) for f in entry[1].fields)


def named_in(t):
    if t.kind == "named":
        yield t.arg
    elif t.kind in ("optional", "list"):
        yield from named_in(t.arg)


def type_deps(model, name):
    entry = model.types[name]
    shapes = [entry[1]] if entry[0] == "record" else entry[2]
    for s in shapes:
        for f in s.fields:
            yield from named_in(f.type)


# ---------------------------------------------------------------------------------------------
# C++ output


def cpp_type(t, secret=False):
    if t.kind == "prim":
        if t.arg == "text" and secret:
            return "::base::SecretString"
        return PRIMITIVES[t.arg]
    if t.kind == "array":
        return f"std::array<std::uint8_t, {t.arg}>"
    if t.kind == "anon":
        return f"::protocol::EnumIndex<{t.arg}>"
    if t.kind == "optional":
        return f"std::optional<{cpp_type(t.arg, secret)}>"
    if t.kind == "list":
        return f"std::vector<{cpp_type(t.arg, secret)}>"
    return f"::protocol::{t.arg}"


def struct_name(name, enclosing):
    # A member may not share the name of the class it is in.
    return name + "_" if name == enclosing else name


def emit_struct(out, cname, shape, indent):
    pad = " " * indent
    out.append(f"{pad}struct {cname} {{")
    for f in shape.fields:
        out.append(f"{pad}    {cpp_type(f.type, f.secret)} {cpp_ident(f.name)}{{}};")
    out.append(f"{pad}    bool operator==(const {cname}&) const = default;")
    out.append(f"{pad}}};")


def emit_schema(out, qualified, shape):
    names = ", ".join(f'"{f.name}"' for f in shape.fields)
    secrets = ", ".join("true" if f.secret else "false" for f in shape.fields)
    members = ", ".join(f"&{qualified}::{cpp_ident(f.name)}" for f in shape.fields)
    n = len(shape.fields)
    out.append(f"template <> struct Schema<{qualified}> {{")
    out.append("    static constexpr Kind kind = Kind::Record;")
    out.append(f'    static constexpr std::string_view name = "{shape.name}";')
    out.append(f"    static constexpr bool unnamed = {'true' if shape.unnamed else 'false'};")
    out.append(f"    static constexpr std::array<std::string_view, {n}> field_names{{{{{names}}}}};")
    out.append(f"    static constexpr std::array<bool, {n}> secret{{{{{secrets}}}}};")
    out.append(f"    using fields = FieldList<{members}>;")
    out.append("};")


def sorted_types(model):
    done, order = set(), []

    def visit(name):
        if name in done:
            return
        done.add(name)
        for dep in type_deps(model, name):
            visit(dep)
        order.append(name)

    for name in model.order:
        visit(name)
    return order


def generate(model):
    out = [
        "// Generated from protocol/schema/*.schema by protocol/generate.py. Do not edit.",
        "#pragma once",
        "#include <array>",
        "#include <cstddef>",
        "#include <cstdint>",
        "#include <optional>",
        "#include <span>",
        "#include <string>",
        "#include <string_view>",
        "#include <variant>",
        "#include <vector>",
        "",
        '#include "protocol/schema_traits.hpp"',
        '#include "protocol/secret.hpp"',
        "",
        "namespace protocol {",
        "",
    ]
    schemas = []
    for name in sorted_types(model):
        entry = model.types[name]
        if entry[0] == "record":
            emit_struct(out, name, entry[1], 0)
            out.append("")
            emit_schema(schemas, f"::protocol::{name}", entry[1])
            continue
        variants = entry[2]
        names = ", ".join(f'"{v.name}"' for v in variants)
        if all(not v.fields for v in variants):
            out.append(f"enum class {name} : std::uint8_t {{ {', '.join(cpp_ident(v.name) for v in variants)} }};")
            out.append("")
            schemas.append(f"template <> struct Schema<::protocol::{name}> {{")
            schemas.append("    static constexpr Kind kind = Kind::Enum;")
            schemas.append(f'    static constexpr std::string_view name = "{name}";')
            schemas.append(f"    static constexpr std::size_t count = {len(variants)};")
            schemas.append(f"    static constexpr std::array<std::string_view, {len(variants)}> names{{{{{names}}}}};")
            schemas.append("};")
            continue
        # The variants are defined outside the enum's struct: a nested class with default member
        # initialisers is not default-constructible until the enclosing class is complete, which
        # std::variant needs.
        cnames = [struct_name(v.name, name) for v in variants]
        out.append("namespace variants {")
        for v, cname in zip(variants, cnames):
            emit_struct(out, f"{name}_{v.name}", v, 0)
            emit_schema(schemas, f"::protocol::variants::{name}_{v.name}", v)
        out.append("}  // namespace variants")
        out.append(f"struct {name} {{")
        for v, cname in zip(variants, cnames):
            out.append(f"    using {cname} = variants::{name}_{v.name};")
        out.append(f"    std::variant<{', '.join(cnames)}> value;")
        out.append(f"    bool operator==(const {name}&) const = default;")
        out.append("};")
        out.append("")
        schemas.append(f"template <> struct Schema<::protocol::{name}> {{")
        schemas.append("    static constexpr Kind kind = Kind::Variant;")
        schemas.append(f'    static constexpr std::string_view name = "{name}";')
        schemas.append("};")

    for set_name in sorted(model.sets):
        ns = SET_NAMESPACES.get(set_name, set_name.lower())
        variants = [model.sets[set_name][i] for i in range(len(model.sets[set_name]))]
        out.append(f"namespace {ns} {{")
        for v in variants:
            out.append(f"// {v.index}")
            emit_struct(out, v.name, v, 0)
            emit_schema(schemas, f"::protocol::{ns}::{v.name}", v)
        out.append(f"}}  // namespace {ns}")
        out.append("")
        out.append(f"using {set_name} = std::variant<")
        out.append(",\n".join(f"    {ns}::{v.name}" for v in variants))
        out.append(">;")
        out.append(f"inline constexpr std::size_t {ns}_message_count = {len(variants)};")
        out.append("")

    out.append("// Field lists and names that drive the generic codec and the printed form.")
    out.extend(schemas)
    out.append("")
    out.append("}  // namespace protocol")
    out.append("")
    out.append('#include "protocol/api.hpp"')
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) < 3:
        print("usage: generate.py OUTPUT_HEADER SCHEMA...", file=sys.stderr)
        return 2
    model = Model()
    try:
        for path in sorted(argv[2:]):
            parse_file(model, path)
        check(model)
        text = generate(model)
    except SchemaError as e:
        print(f"protocol schema error: {e}", file=sys.stderr)
        return 1
    out_path = argv[1]
    os.makedirs(os.path.dirname(out_path) or ".", exist_ok=True)
    old = None
    if os.path.exists(out_path):
        with open(out_path, encoding="utf-8") as f:
            old = f.read()
    if old != text:  # an unchanged header must not rebuild everything
        with open(out_path, "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
