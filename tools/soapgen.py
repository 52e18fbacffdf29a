#!/usr/bin/env python3
"""Generates the type classes and registration blocks of the web-service units.

Each unit is described once, in services/<Unit>.svc, with the notation of the
contract tables (one line per type, one line per operation), so a reader can
check a description against its table line by line. This script turns every
description into <Unit>.h / <Unit>.cpp and writes ServiceUnits.cpp, which
registers the units at load and removes them at unload, in the given order.

Description lines (# starts a comment; a trailing backslash continues a line):
  unit NAME
  uses UNIT [UNIT...]       the types (and interfaces) of units described before
                            this one may be named here; the unit registers the
                            ones its interfaces reach, under its own name
  namespace ALIAS = "URI" | dc:Dotted.Name | arrays | message
                            ALIAS may hold dots: `namespace WebService.Carga =
                            dc:Dominio.ObjetosDeValor.WebService.Carga`
  types-ns ALIAS            namespace of the types that follow
  defaults MODE             member flags of the types that follow, when a
                            member gives none (each type keeps the mode in
                            force at its line):
      optional      optional with a specified flag; nillable only where marked
      required      required (no flag, always written); nillable where marked
      wcf           optional; text, object, array and anyType members nillable;
                    value members nillable only where marked nullable
      wcf-required  required; text, object, array and anyType members
                    nillable; value members only where marked nullable
  interface NAME ns=ALIAS encoding="..." action="...%operationName%"
                 [style=document] [records=wcf|listed] [guid={...}]
                 [operations=N] [from=UNIT]
      records=wcf     the operation and parameter records of the WCF-style
                      services, worked out from the types (result element
                      NAME+Result; complex and array parameters qualified
                      with their type's namespace, arrays with their items,
                      message stream in its namespace; text and nullable
                      values nillable)
      records=listed  only the records the op lines spell out (below)
      (neither)       no records: element names are the parameter names
      from=UNIT       the same interface as UNIT's (same identifier, same
                      operations and records), registered again by this unit
  op NAME | PARAM TYPE [MODE] [WORDS]; ... | RESULT [WORDS] | (none)
      MODE: inout | out (in when absent)
      parameter WORDS (records=listed): unqualified, nillable, optional,
      items=ITEM, ns=ALIAS; `nullable` (or TYPE?) makes a value (a number,
      Boolean, enumeration, decimal or date-time) nillable
      result WORDS: return=ELEMENT, optional, nillable, unqualified, items=ITEM
  type NAME [extends BASE]: MEMBER TYPE [flags]; ...
      flags: required, optional, nillable, nullable (a value that may be
      nil), unqualified, unbounded, reference, items ITEM
  type NAME: (no members)
  type NAME: (open)         members not listed: its content is kept as the
                            service sent it (every type keeps the elements it
                            does not declare, in order, and writes them back)
  array NAME: ITEM
  enum NAME: LITERAL, LITERAL, ...   (literals in UTF-8, as published)
  alias NAME                a named text type
  element NAME              the element class of type NAME
  A `[ALIAS]` after NAME in a type, array, enum, alias or element line puts
  that one line in another namespace.

A TYPE is one of
  text (or string), int, long, boolean, double, unsignedByte, short,
  dateTime, decimal, base64, xml (an embedded document), anyType (any value,
  written with its xsi:type);
  NAME          a type of this unit or of a used one by its XML name; when the
                name exists in more than one namespace it must be qualified
                (the build stops naming the candidates);
  NAME@ALIAS    the type of that XML name in that namespace;
  NAME[]        a list of NAME with no array type of its own (a member
                written as repeated elements: `fields fieldTO[] unbounded`);
  element:NAME[@ALIAS]  an element class;
  class:CLASS   a type by its C++ class name (the second declaration of a
                name in one namespace: `class:ArrayOfAnomalia2`).
In action and namespace texts, ${ALIAS} stands for a namespace.
"""
import re
import sys
import uuid
from pathlib import Path

DC = "http://schemas.datacontract.org/2004/07/"
ARRAYS = "http://schemas.microsoft.com/2003/10/Serialization/Arrays"
MESSAGE = "http://schemas.microsoft.com/Message"

# token: (Kind, C++ value type or None, initializer, XML Schema name)
SIMPLE = {
    "text": ("String", "QString", None, "string"),
    "string": ("String", "QString", None, "string"),
    "int": ("Int", "int", "0", "int"),
    "long": ("Int64", "qint64", "0", "long"),
    "boolean": ("Bool", "bool", "false", "boolean"),
    "double": ("Double", "double", "0", "double"),
    "unsignedByte": ("UByte", "quint8", "0", "unsignedByte"),
    "short": ("Short", "qint16", "0", "short"),
    "base64": ("Bytes", "QByteArray", None, "base64Binary"),
    "xml": ("XmlDocument", "QString", None, "schema"),
    "dateTime": ("DateTime", None, None, "dateTime"),
    "decimal": ("Decimal", None, None, "decimal"),
    "anyType": ("Variant", "soap::TVariant", None, "anyType"),
}
# Value kinds a nil needs std::optional for.
NULLABLE_KINDS = {"Int", "Int64", "Bool", "Double", "UByte", "Short"}
# Members that are values in the flag rules (numbers, Booleans, decimals,
# date-times; enumerations too).
VALUE_TOKENS = {"int", "long", "boolean", "double", "unsignedByte", "short", "dateTime", "decimal"}
MODES = {"optional", "required", "wcf", "wcf-required"}
CPP_KEYWORDS = {"int", "long", "short", "double", "bool", "class", "struct", "delete", "new",
                "default", "register", "return", "this", "template", "union", "namespace",
                "operator", "private", "public", "protected", "switch", "case", "char", "float",
                "signed", "unsigned", "void", "auto", "const", "static", "using", "typename",
                "virtual", "friend", "inline", "explicit", "export", "goto", "do", "while",
                "for", "if", "else", "try", "catch", "throw", "true", "false", "enum", "and",
                "or", "not", "xor", "info", "members_"}
ALIAS_RE = r"[A-Za-z_][\w.\-]*"


class Error(Exception):
    pass


class Type:
    def __init__(self, kind, xml, ns, line, unit, mode):
        self.kind = kind  # class, element, array, enum, alias
        self.xml = xml
        self.ns = ns  # namespace URI
        self.line = line
        self.unit = unit
        self.mode = mode
        self.cls = None
        self.members = []  # (name, typetoken, flags list, items)
        self.base = None
        self.item = None
        self.literals = []
        self.of = None  # element: the type class
        self.open = False

    def cpp(self):
        return f"::zelta::services::{self.unit.name}::{self.cls}"

    def label(self):
        return f"{self.xml}@{self.unit.alias_of(self.ns)}"


class Unit:
    def __init__(self, path):
        self.path = path
        self.name = None
        self.uses = []  # Unit objects
        self.namespaces = {}
        self.types = []  # declaration order
        self.anonymous = []  # NAME[] lists: described, never registered
        self.interfaces = []  # dicts

    def alias_of(self, uri):
        for a, u in self.namespaces.items():
            if u == uri:
                return a
        return uri


def strip_comment(raw):
    # A # outside quotes starts a comment; one inside a quoted URI does not.
    inside = False
    for i, ch in enumerate(raw):
        if ch == '"':
            inside = not inside
        elif ch == "#" and not inside and (i == 0 or raw[i - 1].isspace()):
            return raw[:i].rstrip()
    return raw.rstrip()


def split_top(text, sep):
    return [p.strip() for p in text.split(sep) if p.strip()]


def parse(path, known):
    u = Unit(path)
    types_ns = None
    mode = "optional"
    current = None
    lines = []
    buf = ""
    for n, raw in enumerate(Path(path).read_text(encoding="utf-8").splitlines(), 1):
        line = strip_comment(raw)
        if line.endswith("\\"):
            buf += line[:-1] + " "
            continue
        line = (buf + line).strip()
        buf = ""
        if line:
            lines.append((n, line))
    for n, line in lines:
        where = f"{path}:{n}"
        word, _, rest = line.partition(" ")
        rest = rest.strip()
        if word == "unit":
            u.name = rest
        elif word == "uses":
            for name in rest.split():
                if name not in known:
                    raise Error(f"{where}: unit {name} is not described before this one")
                u.uses.append(known[name])
        elif word == "namespace":
            alias, _, value = rest.partition("=")
            alias = alias.strip()
            if not re.fullmatch(ALIAS_RE, alias):
                raise Error(f"{where}: bad namespace alias '{alias}'")
            u.namespaces[alias] = resolve_ns_literal(value.strip(), u, where)
        elif word == "types-ns":
            if rest not in u.namespaces:
                raise Error(f"{where}: unknown namespace {rest}")
            types_ns = rest
        elif word == "defaults":
            if rest not in MODES:
                raise Error(f"{where}: unknown defaults '{rest}' (one of {sorted(MODES)})")
            mode = rest
        elif word == "interface":
            name, _, opts = rest.partition(" ")
            attrs = dict(re.findall(r'(\w+)=("[^"]*"|\S+)', opts))
            attrs = {k: v.strip('"') for k, v in attrs.items()}
            current = {"name": name, "attrs": attrs, "ops": [], "line": where, "from": None}
            if "from" in attrs:
                src = next((x for x in u.uses if x.name == attrs["from"]), None)
                if src is None:
                    raise Error(f"{where}: from={attrs['from']} needs `uses {attrs['from']}`")
                orig = next((i for i in src.interfaces if i["name"] == name), None)
                if orig is None:
                    raise Error(f"{where}: {attrs['from']} declares no interface {name}")
                current["from"] = (src, orig)
            u.interfaces.append(current)
        elif word == "op":
            if current is None:
                raise Error(f"{where}: op outside an interface")
            if current["from"]:
                raise Error(f"{where}: an interface taken from another unit lists no operations")
            current["ops"].append(parse_op(rest, u, where))
        elif word in ("type", "array", "enum", "alias", "element"):
            head, _, body = rest.partition(":")
            head = head.strip()
            base = None
            m = re.match(r"(\S+)\s+extends\s+(\S+)$", head)
            if m:
                head, base = m.group(1), m.group(2)
            ns = types_ns
            m = re.match(r"(\S+)\s+\[(\S+)\]$", head)
            if m:
                head, ns = m.group(1), m.group(2)
            if ns is None or ns not in u.namespaces:
                raise Error(f"{where}: no namespace for {head}")
            t = Type("class" if word == "type" else word, head, u.namespaces[ns], where, u, mode)
            t.base = base
            body = body.strip().rstrip(".")
            if word == "type":
                if body == "(open)":
                    t.open = True
                elif body != "(no members)":
                    for mdesc in split_top(body, ";"):
                        toks = mdesc.replace(",", " ").split()
                        if len(toks) < 2:
                            raise Error(f"{where}: bad member '{mdesc}'")
                        flags = toks[2:]
                        items = None
                        if "items" in flags:
                            i = flags.index("items")
                            items = flags[i + 1]
                            flags = flags[:i] + flags[i + 2:]
                        t.members.append((toks[0], toks[1], flags, items))
            elif word == "array":
                t.item = body
            elif word == "enum":
                t.literals = split_top(body, ",")
            u.types.append(t)
            current = None
        else:
            raise Error(f"{where}: unknown line '{word}'")
    if not u.name:
        raise Error(f"{path}: no unit line")
    # An interface line may state its operation count, as the tables do; a
    # description that lost or doubled a line then fails to build.
    for itf in u.interfaces:
        if itf["from"]:
            continue
        want = itf["attrs"].get("operations")
        if want is not None and int(want) != len(itf["ops"]):
            raise Error(f"{itf['line']}: {itf['name']} has {len(itf['ops'])} operations, "
                        f"the table says {want}")
        names = [op["name"] for op in itf["ops"]]
        if len(set(names)) != len(names):
            raise Error(f"{itf['line']}: {itf['name']} declares an operation twice")
    return u


PARAM_WORDS = {"unqualified", "nillable", "optional", "nullable"}


def parse_op(rest, u, where):
    parts = [p.strip() for p in rest.split("|")]
    if len(parts) != 3:
        raise Error(f"{where}: op needs NAME | PARAMS | RESULT")
    params = []
    for p in split_top(parts[1], ";"):
        toks = p.split()
        if len(toks) < 2:
            raise Error(f"{where}: bad parameter '{p}'")
        name, ptype, words = toks[0], toks[1], toks[2:]
        mode = "In"
        rec = {"flags": [], "items": None, "ns": None}
        nullable = False
        if ptype.endswith("?"):
            nullable, ptype = True, ptype[:-1]
        for w in words:
            if w in ("inout", "out"):
                mode = {"inout": "InOut", "out": "Out"}[w]
            elif w == "nullable":
                nullable = True
            elif w in PARAM_WORDS:
                rec["flags"].append(w)
            elif w.startswith("items="):
                rec["items"] = w[6:]
            elif w.startswith("ns="):
                if w[3:] not in u.namespaces:
                    raise Error(f"{where}: unknown namespace {w[3:]}")
                rec["ns"] = u.namespaces[w[3:]]
            else:
                raise Error(f"{where}: unknown word '{w}' for parameter {name}")
        params.append({"name": name, "type": ptype, "mode": mode, "nullable": nullable,
                       "rec": rec})
    result, rrec = None, None
    if parts[2] not in ("(none)", ""):
        toks = parts[2].split()
        result = toks[0]
        rrec = {"flags": [], "items": None, "return": None}
        for w in toks[1:]:
            if w.startswith("return="):
                rrec["return"] = w[7:]
            elif w.startswith("items="):
                rrec["items"] = w[6:]
            elif w in ("optional", "nillable", "unqualified"):
                rrec["flags"].append(w)
            else:
                raise Error(f"{where}: unknown word '{w}' for the result")
    return {"name": parts[0], "params": params, "result": result, "rrec": rrec}


def resolve_ns_literal(value, u, where):
    if value.startswith('"'):
        return expand(value.strip('"'), u)
    if value.startswith("dc:"):
        return DC + value[3:]
    if value == "arrays":
        return ARRAYS
    if value == "message":
        return MESSAGE
    raise Error(f"{where}: bad namespace value {value}")


def expand(text, u):
    def sub(m):
        if m.group(1) not in u.namespaces:
            raise Error(f"{u.path}: unknown namespace ${{{m.group(1)}}}")
        return u.namespaces[m.group(1)]
    return re.sub(r"\$\{(" + ALIAS_RE + r")\}", sub, text)


def assign_class_names(u):
    taken = set()

    def claim(name):
        if name not in taken:
            taken.add(name)
            return name
        k = 2
        while f"{name}{k}" in taken:
            k += 1
        taken.add(f"{name}{k}")
        return f"{name}{k}"

    # Element classes take the plain names first; a type class whose name is
    # taken gets the next free numeric suffix.
    by_xml = {}
    for t in u.types:
        if t.kind != "element":
            by_xml.setdefault(t.xml, []).append(t)
    for t in u.types:
        if t.kind == "element":
            t.cls = claim(safe(t.xml))
            cands = [c for c in by_xml.get(t.xml, []) if c.kind == "class"]
            if not cands:
                raise Error(f"{t.line}: element {t.xml} without a type")
            t.of = next((c for c in cands if c.ns == t.ns), cands[0])
    for t in u.types:
        if t.kind != "element":
            t.cls = claim(safe(t.xml))


def safe(name):
    return name + "_" if name in CPP_KEYWORDS else name


class Resolver:
    """Finds the type a reference names, among the unit's own types and
    those of the units it uses."""

    def __init__(self, u):
        self.u = u
        self.visible = list(u.types)
        for v in u.uses:
            self.visible += v.types
        self.by_cls = {}
        for t in self.visible:
            self.by_cls.setdefault(t.cls, t)

    def type(self, token, where):
        if token in SIMPLE:
            return ("simple", token)
        if token.endswith("[]"):
            found = next((t for t in self.u.anonymous if t.item == token[:-2]), None)
            if found is None:
                self.type(token[:-2], where)
                found = Type("array", token, "", where, self.u, "optional")
                found.item = token[:-2]
                found.cls = "ListOf_" + re.sub(r"\W", "_", token[:-2])
                self.u.anonymous.append(found)
            return ("unit", found)
        if token.startswith("class:"):
            t = next((x for x in self.u.types if x.cls == token[6:]), None) or \
                self.by_cls.get(token[6:])
            if t is None:
                raise Error(f"{where}: unknown class {token[6:]}")
            return ("unit", t)
        element = token.startswith("element:")
        if element:
            token = token[8:]
        name, _, alias = token.partition("@")
        cands = [t for t in self.visible
                 if t.xml == name and (t.kind == "element") == element]
        if alias:
            if alias not in self.u.namespaces:
                raise Error(f"{where}: unknown namespace {alias} in {token}")
            uri = self.u.namespaces[alias]
            cands = [t for t in cands if t.ns == uri]
        if not cands:
            raise Error(f"{where}: unknown type {token}")
        uris = []
        for t in cands:
            if t.ns not in uris:
                uris.append(t.ns)
        if len(uris) > 1:
            names = " or ".join(f"{t.xml}@{self.u.alias_of(t.ns)} ({t.line})"
                                for t in [next(c for c in cands if c.ns == x) for x in uris])
            raise Error(f"{where}: {name} is ambiguous: {names}; name its namespace")
        # A name declared twice in one namespace means the first; class:
        # names the other.
        return ("unit", cands[0])


def kind_of(r):
    if r[0] == "simple":
        return SIMPLE[r[1]][0]
    return {"class": "Object", "element": "Object", "array": "Array", "enum": "Enum",
            "alias": "String"}[r[1].kind]


def typeref(r, nullable=False):
    tail = ", true" if nullable else ""
    if r[0] == "simple":
        return f"{{soap::Kind::{SIMPLE[r[1]][0]}, nullptr{tail}}}"
    t = r[1]
    if t.kind in ("class", "element"):
        return f"{{soap::Kind::Object, &{t.cpp()}::info}}"
    if t.kind == "array":
        return f"{{soap::Kind::Array, &{t.cpp()}_info}}"
    if t.kind == "enum":
        return f"{{soap::Kind::Enum, &{t.cpp()}_info{tail}}}"
    return f"{{soap::Kind::String, &{t.cpp()}_info}}"


def can_be_nullable(r):
    return (r[0] == "simple" and SIMPLE[r[1]][0] in NULLABLE_KINDS) or \
        (r[0] == "unit" and r[1].kind == "enum")


def storage(res, r, nullable=False):
    """(storage type, accessor type, initializer, how)."""
    if r[0] == "simple":
        kind, cpp, init, _ = SIMPLE[r[1]]
        if kind in ("DateTime", "Decimal"):
            wrap = "soap::TXSDateTime" if kind == "DateTime" else "soap::TXSDecimal"
            return ("soap::TRemotable*", f"{wrap}*", "nullptr", "owned")
        if kind == "Variant":
            return (cpp, cpp, None, "variant")
        if nullable and kind in NULLABLE_KINDS:
            return (f"std::optional<{cpp}>", f"std::optional<{cpp}>", None, "value")
        if cpp in ("QString", "QByteArray"):
            return (cpp, cpp, None, "value")
        return (cpp, cpp, init, "value")
    t = r[1]
    if t.kind in ("class", "element"):
        return ("soap::TRemotable*", f"{t.cpp()}*", "nullptr", "owned")
    if t.kind == "array":
        item = res_for(t).type(t.item, t.line)
        if item[0] == "simple":
            k = SIMPLE[item[1]][0]
            cpp = {"String": "QStringList", "Int": "QList<int>", "Int64": "QList<qint64>",
                   "Bytes": "QByteArray", "UByte": "QByteArray",
                   "Variant": "QList<soap::TVariant>"}.get(k)
            if cpp is None:
                raise Error(f"{t.line}: arrays of {item[1]} are not supported")
            return (cpp, cpp, None, "value")
        if item[1].kind == "enum":
            return ("QList<int>", f"QList<{item[1].cpp()}>", None, "enumarray")
        if item[1].kind == "alias":
            return ("QStringList", "QStringList", None, "value")
        return ("soap::ObjectArray", "soap::ObjectArray", None, "array")
    if t.kind == "enum":
        if nullable:
            return ("std::optional<int>", f"std::optional<{t.cpp()}>", None, "enum")
        return ("int", t.cpp(), "0", "enum")
    return ("QString", "QString", None, "value")


_RESOLVERS = {}


def res_for(t):
    return _RESOLVERS[t.unit.name]


def is_value(r):
    return (r[0] == "simple" and r[1] in VALUE_TOKENS) or (r[0] == "unit" and r[1].kind == "enum")


def member_flags(mode, r, flags, where):
    """(flag expressions, nullable storage)."""
    words = set(flags)
    unknown = words - {"required", "nillable", "optional", "unqualified", "unbounded",
                       "reference", "nullable"}
    if unknown:
        raise Error(f"{where}: unknown flags {unknown}")
    if "required" in words and "optional" in words:
        raise Error(f"{where}: a member is required or optional, not both")
    required = "required" in words or (mode in ("required", "wcf-required")
                                       and "optional" not in words)
    nillable = "nillable" in words or "nullable" in words or \
        (mode in ("wcf", "wcf-required") and not is_value(r))
    out = []
    if not required:
        out.append("soap::Optional")
    if nillable:
        out.append("soap::Nillable")
    for w, f in (("unqualified", "Unqualified"), ("unbounded", "Unbounded"),
                 ("reference", "Reference")):
        if w in words:
            out.append(f"soap::{f}")
    return out, nillable and can_be_nullable(r)


def item_name(res, t):
    """The element name of an array type's items."""
    item = res_for(t).type(t.item, t.line)
    if item[0] == "simple":
        return SIMPLE[item[1]][3]
    return item[1].xml


def reached(u, res):
    """The types the unit's interfaces reach, in a stable order."""
    seen = set()
    order = []

    def visit(r):
        if r[0] != "unit":
            return
        t = r[1]
        if id(t) in seen:
            return
        seen.add(id(t))
        order.append(t)
        rr = res_for(t)
        if t.kind == "element":
            visit(("unit", t.of))
        if t.base:
            visit(rr.type(t.base, t.line))
        if t.kind == "array":
            visit(rr.type(t.item, t.line))
        for (mname, mtype, flags, items) in t.members:
            visit(rr.type(mtype, t.line))

    for itf in u.interfaces:
        src = itf["from"][0] if itf["from"] else u
        ops = itf["from"][1]["ops"] if itf["from"] else itf["ops"]
        r2 = _RESOLVERS[src.name]
        for op in ops:
            for p in op["params"]:
                visit(r2.type(p["type"], itf["line"]))
            if op["result"]:
                visit(r2.type(op["result"], itf["line"]))
    return seen


def generate(u, outdir):
    res = _RESOLVERS[u.name]
    ns = f"zelta::services::{u.name}"
    h = []
    c = []
    h.append("// Generated from the unit's description by tools/soapgen.py. Do not edit.")
    h.append("#pragma once\n")
    h.append("#include <optional>\n")
    h.append('#include "platform/soap/Proxy.h"')
    h.append('#include "platform/soap/Remotable.h"')
    for v in u.uses:
        h.append(f'#include "services/{v.name}.h"')
    h.append("")
    h.append(f"namespace {ns} {{\n")
    for v in u.uses:
        h.append(f"using namespace ::zelta::services::{v.name};")
    for t in u.types:
        if t.kind in ("class", "element"):
            h.append(f"class {t.cls};")
    h.append("")
    for t in u.types + u.anonymous:
        if t.kind == "enum":
            lits = ", ".join(safe(cpp_ident(x)) for x in t.literals)
            h.append(f"enum class {t.cls} : int {{ {lits} }};")
            h.append(f"extern const soap::EnumInfo {t.cls}_info;")
        elif t.kind == "array":
            st = storage(res, ("unit", t))
            h.append(f"using {t.cls} = {st[0]};")
            h.append(f"extern const soap::ArrayInfo {t.cls}_info;")
        elif t.kind == "alias":
            h.append(f"using {t.cls} = QString;")
            h.append(f"extern const soap::AliasInfo {t.cls}_info;")
    h.append("")

    # Classes in an order where a base precedes its descendants.
    classes = [t for t in u.types if t.kind == "class"]
    ordered, seen = [], set()

    def visit(t):
        if id(t) in seen:
            return
        if t.base:
            b = res.type(t.base, t.line)[1]
            if b.unit is u:
                visit(b)
        seen.add(id(t))
        ordered.append(t)

    for t in classes:
        visit(t)
    elements = [t for t in u.types if t.kind == "element"]

    outline = []
    for t in ordered:
        base = res.type(t.base, t.line)[1].cpp() if t.base else "soap::TRemotable"
        h.append(f"class {t.cls} : public {base} {{")
        h.append("public:")
        h.append(f"    {t.cls}() = default;")
        h.append(f"    ~{t.cls}() override;")
        h.append("    const soap::ClassInfo* classInfo() const override { return &info; }")
        h.append("    static const soap::ClassInfo info;\n")
        fields = []
        for (mname, mtype, flags, items) in t.members:
            r = res.type(mtype, t.line)
            fl, nullable = member_flags(t.mode, r, flags, t.line)
            st, gt, init, how = storage(res, r, nullable)
            optional = "soap::Optional" in fl
            acc = safe(mname)
            fname = f"F{mname}"
            marks_set = f" {fname}_Specified = true;" if optional else ""
            if how == "owned":
                # Defined with the class tables: the member's class may come
                # later in the header.
                h.append(f"    {gt} {acc}() const;")
                h.append(f"    void set{mname}({gt} v);")
                outline.append(f"{gt} {t.cls}::{acc}() const {{ return static_cast<{gt}>({fname}); }}")
                outline.append(f"void {t.cls}::set{mname}({gt} v) {{\n    soap::replaceOwned({fname}, "
                               f"static_cast<soap::TRemotable*>(v));"
                               + (f"\n    {fname}_Specified = true;" if optional else "") + "\n}")
            elif how == "array":
                h.append(f"    const soap::ObjectArray& {acc}() const {{ return {fname}; }}")
                h.append(f"    void set{mname}(soap::ObjectArray v) {{ soap::replaceOwnedArray"
                         f"({fname}, std::move(v));{marks_set} }}")
            elif how == "enum" and nullable:
                e = gt[len("std::optional<"):-1]
                h.append(f"    {gt} {acc}() const {{ return {fname} ? {gt}(static_cast<{e}>(*{fname}))"
                         f" : std::nullopt; }}")
                h.append(f"    void set{mname}({gt} v) {{ {fname} = v ? std::optional<int>("
                         f"static_cast<int>(*v)) : std::nullopt;{marks_set} }}")
            elif how == "enum":
                h.append(f"    {gt} {acc}() const {{ return static_cast<{gt}>({fname}); }}")
                h.append(f"    void set{mname}({gt} v) {{ {fname} = static_cast<int>(v);{marks_set} }}")
            elif how == "enumarray":
                e = gt[len("QList<"):-1]
                h.append(f"    {gt} {acc}() const {{ {gt} r; for (int v : {fname}) "
                         f"r.append(static_cast<{e}>(v)); return r; }}")
                h.append(f"    void set{mname}(const {gt}& v) {{ {fname}.clear(); for ({e} e : v) "
                         f"{fname}.append(static_cast<int>(e));{marks_set} }}")
            elif how == "variant":
                h.append(f"    const {gt}& {acc}() const {{ return {fname}; }}")
                h.append(f"    void set{mname}({gt} v) {{ {fname} = std::move(v);{marks_set} }}")
            else:
                ref = "const " + gt + "&" if gt in ("QString", "QByteArray", "QStringList") or \
                    gt.startswith("QList") else gt
                h.append(f"    {ref} {acc}() const {{ return {fname}; }}")
                h.append(f"    void set{mname}({ref} v) {{ {fname} = v;{marks_set} }}")
            if optional:
                h.append(f"    bool {mname}_Specified() const {{ return {fname}_Specified; }}")
            fields.append((st, fname, init, optional))
        h.append("\nprivate:")
        h.append("    static const soap::MemberInfo members_[];")
        for st, fname, init, optional in fields:
            h.append(f"    {st} {fname}" + (f" = {init};" if init else "{};"))
            if optional:
                h.append(f"    bool {fname}_Specified = false;")
        h.append("};\n")
    for t in elements:
        h.append(f"// The global element of type {t.of.xml}: same content, its own class.")
        h.append(f"class {t.cls} : public {t.of.cls} {{")
        h.append("public:")
        h.append("    const soap::ClassInfo* classInfo() const override { return &info; }")
        h.append("    static const soap::ClassInfo info;")
        h.append("};\n")

    # Interfaces and their typed proxies.
    for itf in u.interfaces:
        if itf["from"]:
            continue  # the used unit's, seen here through its namespace
        iname = itf["name"]
        h.append(f"extern const soap::InterfaceInfo {iname}_info;")
        h.append(f"class {iname} : public soap::Proxy {{")
        h.append("public:")
        h.append(f"    explicit {iname}(soap::Transport* transport, QUrl endpoint)")
        h.append(f"        : soap::Proxy({iname}_info, transport, std::move(endpoint)) {{}}")
        for op in itf["ops"]:
            h.append("    " + proxy_decl(res, op) + ";")
        h.append("};\n")
    h.append("void registerUnit();")
    h.append("void unregisterUnit();")
    h.append(f"\n}} // namespace {ns}")

    c.append("// Generated from the unit's description by tools/soapgen.py. Do not edit.")
    c.append(f'#include "services/{u.name}.h"\n')
    c.append('#include "platform/soap/Registry.h"\n')
    c.append(f"namespace {ns} {{\n")
    c.append("using soap::fieldOf;\nusing soap::flagOf;\n")
    for t in u.types + u.anonymous:
        if t.kind == "enum":
            lits = ", ".join(cstr(x) for x in t.literals)
            c.append(f"static const char* const {t.cls}_literals[] = {{{lits}}};")
            c.append(f'const soap::EnumInfo {t.cls}_info{{"{t.xml}", {t.cls}_literals, '
                     f"{len(t.literals)}}};")
        elif t.kind == "array":
            item = res.type(t.item, t.line)
            c.append(f'const soap::ArrayInfo {t.cls}_info{{"{t.xml}", {typeref(item)}}};')
        elif t.kind == "alias":
            c.append(f'const soap::AliasInfo {t.cls}_info{{"{t.xml}"}};')
    c.append("")
    for t in ordered:
        base = f"&{res.type(t.base, t.line)[1].cpp()}::info" if t.base else "nullptr"
        if t.members:
            c.append(f"const soap::MemberInfo {t.cls}::members_[] = {{")
            for (mname, mtype, flags, items) in t.members:
                r = res.type(mtype, t.line)
                fl, nullable = member_flags(t.mode, r, flags, t.line)
                flag = (f"&flagOf<{t.cls}, &{t.cls}::F{mname}_Specified>"
                        if "soap::Optional" in fl else "nullptr")
                c.append(f'    {{"{mname}", {typeref(r, nullable)}, {" | ".join(fl) or "0"}, '
                         f"&fieldOf<{t.cls}, &{t.cls}::F{mname}>, {flag}}},")
            c.append("};")
            members = f"{t.cls}::members_, {len(t.members)}"
        else:
            c.append(f"const soap::MemberInfo {t.cls}::members_[] = {{}};")
            members = "nullptr, 0"
        c.append(f'const soap::ClassInfo {t.cls}::info{{"{t.cls}", "{t.xml}", {base}, '
                 f"&soap::createOf<{t.cls}>, {members}}};")
        c.append(f"{t.cls}::~{t.cls}() {{ soap::releaseMembers(this, info); }}\n")
    c += outline
    c.append("")
    for t in elements:
        c.append(f'const soap::ClassInfo {t.cls}::info{{"{t.cls}", "{t.xml}", &{t.of.cls}::info, '
                 f"&soap::createOf<{t.cls}>, nullptr, 0}};")
    c.append("")
    for itf in u.interfaces:
        if itf["from"]:
            continue
        iname = itf["name"]
        for oi, op in enumerate(itf["ops"]):
            if op["params"]:
                c.append(f"static const soap::ParamInfo {iname}_{oi}_params[] = {{")
                for p in op["params"]:
                    r = res.type(p["type"], itf["line"])
                    # A date-time or decimal is an object that may be null,
                    # so a nullable one only needs its nillable record.
                    wrapper = r[0] == "simple" and SIMPLE[r[1]][0] in ("DateTime", "Decimal")
                    if p["nullable"] and not can_be_nullable(r) and not wrapper:
                        raise Error(f"{itf['line']}: {op['name']}.{p['name']}: only a value "
                                    "can be nullable")
                    nullable = p["nullable"] and not wrapper
                    c.append(f'    {{"{p["name"]}", {typeref(r, nullable)}, '
                             f'soap::ParamMode::{p["mode"]}}},')
                c.append("};")
        c.append(f"static const soap::OperationInfo {iname}_operations[] = {{")
        for oi, op in enumerate(itf["ops"]):
            params = f"{iname}_{oi}_params" if op["params"] else "nullptr"
            if op["result"]:
                rr = typeref(res.type(op["result"], itf["line"]))
                c.append(f'    {{"{op["name"]}", {params}, {len(op["params"])}, true, {rr}}},')
            else:
                c.append(f'    {{"{op["name"]}", {params}, {len(op["params"])}, false, {{}}}},')
        c.append("};")
        guid = itf["attrs"].get("guid") or "{" + str(uuid.uuid5(uuid.NAMESPACE_URL,
                                                               "zelta-soap:" + iname)).upper() + "}"
        c.append(f'const soap::InterfaceInfo {iname}_info{{"{iname}", "{guid}", '
                 f"{iname}_operations, {len(itf['ops'])}}};\n")
        for oi, op in enumerate(itf["ops"]):
            c.append(proxy_body(res, iname, oi, op))
    c.append(registration(u, res))
    c.append(f"}} // namespace {ns}")

    outdir.mkdir(parents=True, exist_ok=True)
    write_if_changed(outdir / f"{u.name}.h", "\n".join(h) + "\n")
    write_if_changed(outdir / f"{u.name}.cpp", "\n".join(c) + "\n")


def cpp_ident(literal):
    """A C++ enumerator for a literal (published literals may hold letters
    outside ASCII, which are fine in identifiers but kept plain here)."""
    out = []
    for ch in literal:
        if ch.isascii() and (ch.isalnum() or ch == "_"):
            out.append(ch)
        else:
            out.append(f"_u{ord(ch):04X}_" if not ch.isalpha() else ascii_letter(ch))
    return "".join(out)


def ascii_letter(ch):
    import unicodedata
    base = unicodedata.normalize("NFD", ch)[0]
    return base if base.isascii() and base.isalpha() else f"_u{ord(ch):04X}_"


def cstr(s):
    """A C string literal holding the UTF-8 bytes of s."""
    out = []
    for b in s.encode("utf-8"):
        if b < 0x80 and chr(b) not in '"\\':
            out.append(chr(b))
        else:
            out.append(f"\\x{b:02x}\"\"")
    return '"' + "".join(out) + '"'


def param_cpp(res, p):
    r = res.type(p["type"], p["name"])
    st, gt, init, how = storage(res, r, p["nullable"])
    mode = p["mode"]
    if mode == "In":
        if how in ("owned", "enum"):
            return gt, how, st, gt
        if gt in ("int", "qint64", "bool", "double", "quint8", "qint16") or \
                gt.startswith("std::optional"):
            return gt, how, st, gt
        if how == "enumarray":
            return "const QList<int>&", "value", st, "QList<int>"
        return f"const {gt}&", how, st, gt
    if how == "enumarray":
        return "QList<int>&", "value", st, "QList<int>"
    return f"{gt}&", how, st, gt


def proxy_decl(res, op):
    args = []
    for p in op["params"]:
        cpp = param_cpp(res, p)[0]
        args.append(f"{cpp} {safe(p['name'])}")
    rt = "void"
    if op["result"]:
        st, gt, init, how = storage(res, res.type(op["result"], op["name"]))
        rt = "QList<int>" if how == "enumarray" else gt
    return f"{rt} {safe(op['name'])}({', '.join(args)})"


def proxy_body(res, iname, oi, op):
    lines = [proxy_decl(res, op).replace(f"{safe(op['name'])}(",
                                         f"{iname}::{safe(op['name'])}(", 1) + " {"]
    addrs = []
    back = []
    for i, p in enumerate(op["params"]):
        cpp, how, st, gt = param_cpp(res, p)
        n = safe(p["name"])
        mode = p["mode"]
        if how == "owned":
            lines.append(f"    soap::TRemotable* a{i} = {n};")
            addrs.append(f"&a{i}")
            if mode != "In":
                back.append(f"    {n} = static_cast<{gt}>(a{i});")
        elif how == "enum" and p["nullable"]:
            lines.append(f"    std::optional<int> a{i} = {n} ? std::optional<int>("
                         f"static_cast<int>(*{n})) : std::nullopt;")
            addrs.append(f"&a{i}")
            if mode != "In":
                e = gt[len("std::optional<"):-1]
                back.append(f"    {n} = a{i} ? {gt}(static_cast<{e}>(*a{i})) : std::nullopt;")
        elif how == "enum":
            lines.append(f"    int a{i} = static_cast<int>({n});")
            addrs.append(f"&a{i}")
            if mode != "In":
                back.append(f"    {n} = static_cast<{gt}>(a{i});")
        else:
            addrs.append(f"const_cast<void*>(static_cast<const void*>(&{n}))")
    if addrs:
        lines.append(f"    void* args[] = {{{', '.join(addrs)}}};")
    else:
        lines.append("    void** args = nullptr;")
    if op["result"]:
        st, gt, init, how = storage(res, res.type(op["result"], op["name"]))
        if how == "owned":
            lines.append("    soap::TRemotable* result = nullptr;")
            lines.append(f"    invoke({oi}, &result, args);")
            lines += back
            lines.append(f"    return static_cast<{gt}>(result);")
        elif how == "enum":
            lines.append("    int result = 0;")
            lines.append(f"    invoke({oi}, &result, args);")
            lines += back
            lines.append(f"    return static_cast<{gt}>(result);")
        else:
            lines.append(f"    {st} result{{}};")
            lines.append(f"    invoke({oi}, &result, args);")
            lines += back
            lines.append("    return result;")
    else:
        lines.append(f"    invoke({oi}, nullptr, args);")
        lines += back
    lines.append("}\n")
    return "\n".join(lines)


def qstr(s):
    return 'QStringLiteral("' + s.replace("\\", "\\\\").replace('"', '\\"') + '")'


FLAG_EXPR = {"optional": "soap::Optional", "nillable": "soap::Nillable",
             "unqualified": "soap::Unqualified"}


def registration(u, res):
    out = []
    out.append("namespace {")
    out.append("// Load runs the block once; the unit names its entries, so unload")
    out.append("// removes exactly them.")
    out.append("int g_initCount = 0;")
    out.append(f'const soap::UnitInfo g_unit{{"{u.name}"}};')
    out.append("} // namespace\n")
    out.append("void registerUnit() {")
    out.append("    if (g_initCount++ != 0) return;")
    out.append("    auto& inv = soap::InvRegistry::instance();")
    out.append("    [[maybe_unused]] auto& rc = soap::RemClassRegistry::instance();")
    out.append("    const soap::UnitId unit = &g_unit;")
    for itf in u.interfaces:
        src, desc = (itf["from"][0], itf["from"][1]) if itf["from"] else (u, itf)
        sres = _RESOLVERS[src.name]
        iname = itf["name"]
        info = f"::zelta::services::{src.name}::{iname}_info"
        a = desc["attrs"]
        ns = src.namespaces[a["ns"]] if a.get("ns") in src.namespaces else \
            expand(a.get("ns", ""), src)
        out.append(f"    inv.registerInterface(&{info}, {qstr(ns)}, "
                   f"{qstr(a.get('encoding', ''))}, unit);")
        out.append(f"    inv.registerDefaultSOAPAction(&{info}, "
                   f"{qstr(expand(a.get('action', ''), src))});")
        if a.get("style") == "document":
            out.append(f"    inv.registerInvokeOptions(&{info}, soap::ioDocument);")
        records = a.get("records")
        if records not in (None, "wcf", "listed"):
            raise Error(f"{desc['line']}: unknown records={records}")
        for op in desc["ops"]:
            if records == "wcf":
                out += wcf_records(src, sres, info, op, desc["line"])
            elif records == "listed":
                out += listed_records(sres, info, op, desc["line"])
    reach = reached(u, res)
    own = [t for t in u.types]
    used = [t for v in u.uses for t in v.types if id(t) in reach]
    for t in own + used:
        nsq = qstr(t.ns)
        xml = qstr(t.xml) if t.xml != t.cls else "QString()"
        tr = res_for(t)
        if t.kind in ("class", "element"):
            out.append(f"    rc.registerXSClass(&{t.cpp()}::info, {nsq}, {qstr(t.cls)}, {xml}, "
                       "unit);")
            # Every array member names its items, after the item type
            # unless the description says otherwise.
            for (mname, mtype, flags, items) in t.members:
                r = tr.type(mtype, t.line)
                if r[0] != "unit" or r[1].kind != "array" or "unbounded" in flags:
                    continue
                iname_ = items or item_name(tr, r[1])
                attr = qstr('[ArrayItemName="' + iname_ + '"]')
                out.append(f"    rc.registerExternalPropName(&{t.cpp()}::info, {qstr(mname)}, "
                           f"{attr}, unit);")
        elif t.kind == "array":
            out.append(f"    rc.registerXSInfo(soap::Kind::Array, &{t.cpp()}_info, {nsq}, "
                       f"{qstr(t.cls)}, {xml}, unit);")
        elif t.kind == "enum":
            out.append(f"    rc.registerXSInfo(soap::Kind::Enum, &{t.cpp()}_info, {nsq}, "
                       f"{qstr(t.cls)}, {xml}, unit);")
        elif t.kind == "alias":
            out.append(f"    rc.registerXSInfo(soap::Kind::String, &{t.cpp()}_info, {nsq}, "
                       f"{qstr(t.cls)}, {xml}, unit);")
    out.append("}\n")
    out.append("void unregisterUnit() {")
    out.append("    if (g_initCount == 0 || --g_initCount != 0) return;")
    out.append("    soap::InvRegistry::instance().unregisterUnit(&g_unit);")
    out.append("    soap::RemClassRegistry::instance().unregisterUnit(&g_unit);")
    out.append("}\n")
    return "\n".join(out)


def is_byte_stream(res, r):
    if r[0] == "simple":
        return r[1] == "base64"
    if r[1].kind != "array":
        return False
    item = res_for(r[1]).type(r[1].item, r[1].line)
    return item[0] == "simple" and item[1] in ("unsignedByte", "base64")


def wcf_records(u, res, info, op, where):
    """Operation and parameter records of the WCF-style services."""
    out = []
    if op["result"]:
        attr = qstr('[ReturnName="' + op["name"] + 'Result"]')
        out.append(f"    inv.registerMethodInfo(&{info}, {qstr(op['name'])}, {attr}, "
                   "soap::Optional | soap::Nillable);")
    for p in op["params"]:
        r = res.type(p["type"], where)
        attrs, flags = None, None
        if is_byte_stream(res, r):
            # The message stream: the message namespace, never nil.
            ns = r[1].ns if r[0] == "unit" else MESSAGE
            attrs, flags = f'[Namespace="{ns}"]', "0"
        elif r[0] == "unit" and r[1].kind in ("class", "element", "array"):
            t = r[1]
            attrs = f'[Namespace="{t.ns}"'
            if t.kind == "array":
                attrs += f', ArrayItemName="{item_name(res, t)}"'
            attrs += "]"
            flags = "soap::Nillable"
        elif r[0] == "unit" and r[1].kind == "enum" and not p["nullable"]:
            attrs, flags = f'[Namespace="{r[1].ns}"]', "0"
        elif (r[0] == "simple" and SIMPLE[r[1]][0] in ("String", "Variant")) or p["nullable"] \
                or (r[0] == "unit" and r[1].kind == "alias"):
            attrs, flags = "", "soap::Nillable"
        if attrs is not None:
            out.append(f"    inv.registerParamInfo(&{info}, {qstr(op['name'])}, "
                       f"{qstr(p['name'])}, {qstr(attrs)}, {flags});")
    if op["result"]:
        r = res.type(op["result"], where)
        if r[0] == "unit" and r[1].kind != "alias":
            attr = qstr('[Namespace="' + r[1].ns + '"]')
            out.append(f"    inv.registerParamInfo(&{info}, {qstr(op['name'])}, "
                       f'QStringLiteral("return"), {attr}, soap::Nillable);')
    return out


def listed_records(res, info, op, where):
    """The records an op line spells out."""
    out = []

    def flags_of(words):
        return " | ".join(FLAG_EXPR[w] for w in words if w in FLAG_EXPR) or "0"

    def attrs_of(ns, items):
        parts = []
        if ns:
            parts.append(f'Namespace="{ns}"')
        if items:
            parts.append(f'ArrayItemName="{items}"')
        return "[" + ", ".join(parts) + "]" if parts else ""

    rrec = op["rrec"]
    if rrec and rrec["return"]:
        attr = qstr('[ReturnName="' + rrec["return"] + '"]')
        out.append(f"    inv.registerMethodInfo(&{info}, {qstr(op['name'])}, {attr}, "
                   f"{flags_of(rrec['flags'])});")
    for p in op["params"]:
        rec = p["rec"]
        if not (rec["flags"] or rec["items"] or rec["ns"]):
            continue
        out.append(f"    inv.registerParamInfo(&{info}, {qstr(op['name'])}, {qstr(p['name'])}, "
                   f"{qstr(attrs_of(rec['ns'], rec['items']))}, {flags_of(rec['flags'])});")
    if rrec and (rrec["items"] or rrec["flags"]):
        out.append(f"    inv.registerParamInfo(&{info}, {qstr(op['name'])}, "
                   f'QStringLiteral("return"), {qstr(attrs_of(None, rrec["items"]))}, '
                   f"{flags_of(rrec['flags'])});")
    return out


def write_if_changed(path, text):
    if path.exists() and path.read_text(encoding="utf-8") == text:
        return
    path.write_text(text, encoding="utf-8")


def main(argv):
    # --no-units: only the units themselves (a test's own contract), no
    # load-order file.
    with_units = "--no-units" not in argv
    argv = [a for a in argv if a != "--no-units"]
    if len(argv) < 3:
        print("usage: soapgen.py [--no-units] OUTDIR UNIT.svc...", file=sys.stderr)
        return 2
    outdir = Path(argv[1]) / "services"
    units = []
    known = {}
    try:
        for p in argv[2:]:
            u = parse(p, known)
            if u.name in known:
                raise Error(f"{p}: unit {u.name} described twice")
            known[u.name] = u
            assign_class_names(u)
            _RESOLVERS[u.name] = Resolver(u)
            units.append(u)
        for u in units:
            check(u)
        for u in units:
            generate(u, outdir)
    except Error as e:
        print(f"soapgen: {e}", file=sys.stderr)
        return 1
    if not with_units:
        return 0
    s = ["// Generated by tools/soapgen.py. Do not edit.",
         '#include "services/ServiceUnits.h"']
    s += [f'#include "services/{u.name}.h"' for u in units]
    s.append("\nnamespace zelta::services {\n")
    s.append("// In the order the module has always registered them.")
    s.append("void registerServiceUnits() {")
    s += [f"    {u.name}::registerUnit();" for u in units]
    s.append("}\n")
    s.append("void unregisterServiceUnits() {")
    s += [f"    {u.name}::unregisterUnit();" for u in reversed(units)]
    s.append("}\n")
    s.append("} // namespace zelta::services")
    write_if_changed(outdir / "ServiceUnits.cpp", "\n".join(s) + "\n")
    return 0


def check(u):
    """Resolves every reference of the unit once, so a wrong or ambiguous
    one stops the build with its line."""
    res = _RESOLVERS[u.name]
    for t in u.types:
        if t.base:
            b = res.type(t.base, t.line)
            if b[0] != "unit" or b[1].kind != "class":
                raise Error(f"{t.line}: {t.xml} extends {t.base}, which is not a type class")
        if t.kind == "array":
            res.type(t.item, t.line)
        for (mname, mtype, flags, items) in t.members:
            r = res.type(mtype, t.line)
            member_flags(t.mode, r, flags, t.line)
    for itf in u.interfaces:
        for op in itf["ops"]:
            for p in op["params"]:
                res.type(p["type"], itf["line"])
            if op["result"]:
                res.type(op["result"], itf["line"])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
