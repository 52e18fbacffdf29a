#!/usr/bin/env python3
"""Generates the type classes and registration blocks of the web-service units.

Each unit is described once, in services/<Unit>.svc, with the notation of the
contract tables (one line per type, one line per operation), so a reader can
check a description against its table line by line. This script turns every
description into <Unit>.h / <Unit>.cpp and writes ServiceUnits.cpp, which
registers the units at load and removes them at unload, in the given order.

Description lines (# starts a comment; a trailing backslash continues a line):
  unit NAME
  namespace ALIAS = "URI" | dc:Dotted.Name | arrays | message
  types-ns ALIAS                          namespace of the types that follow
  defaults optional | wcf | required      member flags when a line gives none
  interface NAME ns=ALIAS encoding="..." action="...%operationName%" [style=document]
                 [records=wcf] [guid={...}] [operations=N]
  op NAME | PARAM TYPE [inout|out]; ... | RESULT | (none)
  type NAME [extends BASE]: MEMBER TYPE [flags]; ...     (flags: required,
       nillable, optional, unqualified, unbounded, reference, items ITEM)
  type NAME: (no members)
  array NAME: ITEM
  enum NAME: LITERAL, LITERAL, ...
  alias NAME                               a named text type
  element NAME                             the element class of type NAME
A TYPE is text, int, long, boolean, double, unsignedByte, short, dateTime,
decimal, base64, xml, a type of the unit by XML name, `element:NAME` for an
element class, or `class:NAME` for a class by its C++ name. In action and
namespace texts, ${ALIAS} stands for a namespace.
"""
import re
import sys
import uuid
from pathlib import Path

DC = "http://schemas.datacontract.org/2004/07/"
ARRAYS = "http://schemas.microsoft.com/2003/10/Serialization/Arrays"
MESSAGE = "http://schemas.microsoft.com/Message"

SIMPLE = {
    "text": ("String", "QString", '""'),
    "string": ("String", "QString", '""'),
    "int": ("Int", "int", "0"),
    "long": ("Int64", "qint64", "0"),
    "boolean": ("Bool", "bool", "false"),
    "double": ("Double", "double", "0"),
    "unsignedByte": ("UByte", "quint8", "0"),
    "short": ("Short", "qint16", "0"),
    "base64": ("Bytes", "QByteArray", None),
    "xml": ("XmlDocument", "QString", None),
    "dateTime": ("DateTime", None, None),
    "decimal": ("Decimal", None, None),
}
CPP_KEYWORDS = {"int", "long", "short", "double", "bool", "class", "struct", "delete", "new",
                "default", "register", "return", "this", "template", "union", "namespace",
                "operator", "private", "public", "protected", "switch", "case", "char", "float",
                "signed", "unsigned", "void", "auto", "const", "static", "using", "typename",
                "virtual", "friend", "inline", "explicit", "export", "goto", "do", "while",
                "for", "if", "else", "try", "catch", "throw", "true", "false", "enum", "and",
                "or", "not", "xor", "info", "members_"}


class Error(Exception):
    pass


class Type:
    def __init__(self, kind, xml, ns, line):
        self.kind = kind  # class, element, array, enum, alias
        self.xml = xml
        self.ns = ns
        self.line = line
        self.cls = None
        self.members = []  # (name, typetoken, flags list, items)
        self.base = None
        self.item = None
        self.literals = []
        self.of = None  # element: the type class


class Unit:
    def __init__(self, path):
        self.path = path
        self.name = None
        self.namespaces = {}
        self.types = []  # registration order
        self.interfaces = []  # dicts
        self.defaults = "optional"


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


def parse(path):
    u = Unit(path)
    types_ns = None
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
        elif word == "namespace":
            alias, _, value = rest.partition("=")
            u.namespaces[alias.strip()] = resolve_ns_literal(value.strip(), u, where)
        elif word == "types-ns":
            if rest not in u.namespaces:
                raise Error(f"{where}: unknown namespace {rest}")
            types_ns = rest
        elif word == "defaults":
            u.defaults = rest
        elif word == "interface":
            name, _, opts = rest.partition(" ")
            attrs = dict(re.findall(r'(\w+)=("[^"]*"|\S+)', opts))
            attrs = {k: v.strip('"') for k, v in attrs.items()}
            current = {"name": name, "attrs": attrs, "ops": [], "line": where}
            u.interfaces.append(current)
        elif word == "op":
            if current is None:
                raise Error(f"{where}: op outside an interface")
            parts = [p.strip() for p in rest.split("|")]
            if len(parts) != 3:
                raise Error(f"{where}: op needs NAME | PARAMS | RESULT")
            params = []
            nullable = set()
            for p in split_top(parts[1], ";"):
                toks = p.split()
                mode = "In"
                if toks[-1] in ("inout", "out"):
                    mode = {"inout": "InOut", "out": "Out"}[toks[-1]]
                    toks = toks[:-1]
                if len(toks) != 2:
                    raise Error(f"{where}: bad parameter '{p}'")
                # TYPE? marks a nullable value (nillable on the wire).
                if toks[1].endswith("?"):
                    nullable.add(toks[0])
                    toks[1] = toks[1][:-1]
                params.append((toks[0], toks[1], mode))
            result = None if parts[2] in ("(none)", "") else parts[2]
            current["ops"].append({"name": parts[0], "params": params, "result": result,
                                   "nullable": nullable})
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
            t = Type("class" if word == "type" else word, head, ns, where)
            t.base = base
            body = body.strip().rstrip(".")
            if word == "type":
                if body != "(no members)":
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
        want = itf["attrs"].get("operations")
        if want is not None and int(want) != len(itf["ops"]):
            raise Error(f"{itf['line']}: {itf['name']} has {len(itf['ops'])} operations, "
                        f"the table says {want}")
        names = [op["name"] for op in itf["ops"]]
        if len(set(names)) != len(names):
            raise Error(f"{itf['line']}: {itf['name']} declares an operation twice")
    return u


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
    return re.sub(r"\$\{(\w+)\}", lambda m: u.namespaces[m.group(1)], text)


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
    def __init__(self, u):
        self.u = u
        self.by_cls = {t.cls: t for t in u.types}
        self.by_xml = {}
        for t in u.types:
            if t.kind != "element":
                self.by_xml.setdefault(t.xml, t)
        self.elements = {t.xml: t for t in u.types if t.kind == "element"}

    def type(self, token, where):
        if token in SIMPLE:
            return ("simple", token)
        if token.startswith("element:"):
            t = self.elements.get(token[8:])
        elif token.startswith("class:"):
            t = self.by_cls.get(token[6:])
        else:
            t = self.by_xml.get(token)
        if t is None:
            raise Error(f"{where}: unknown type {token}")
        return ("unit", t)


def typeref(res, r):
    if r[0] == "simple":
        kind = SIMPLE[r[1]][0]
        return f"{{soap::Kind::{kind}, nullptr}}"
    t = r[1]
    if t.kind in ("class", "element"):
        return f"{{soap::Kind::Object, &{t.cls}::info}}"
    if t.kind == "array":
        return f"{{soap::Kind::Array, &{t.cls}_info}}"
    if t.kind == "enum":
        return f"{{soap::Kind::Enum, &{t.cls}_info}}"
    return "{soap::Kind::String, nullptr}"


def storage(res, r, ns):
    """C++ storage type, getter type, default initializer."""
    if r[0] == "simple":
        kind, cpp, init = SIMPLE[r[1]]
        if kind in ("DateTime", "Decimal"):
            wrap = "soap::TXSDateTime" if kind == "DateTime" else "soap::TXSDecimal"
            return ("soap::TRemotable*", f"{wrap}*", "nullptr", "owned", wrap)
        if cpp == "QString" or cpp == "QByteArray":
            return (cpp, cpp, None, "value", None)
        return (cpp, cpp, init, "value", None)
    t = r[1]
    if t.kind in ("class", "element"):
        return ("soap::TRemotable*", f"{ns}::{t.cls}*", "nullptr", "owned", f"{ns}::{t.cls}")
    if t.kind == "array":
        item = res.type(t.item, t.line)
        if item[0] == "simple":
            k = SIMPLE[item[1]][0]
            cpp = {"String": "QStringList", "Int": "QList<int>", "Int64": "QList<qint64>",
                   "Bytes": "QByteArray", "UByte": "QByteArray"}.get(k)
            if cpp is None:
                raise Error(f"{t.line}: arrays of {item[1]} are not supported")
            return (cpp, cpp, None, "value", None)
        return ("soap::ObjectArray", "soap::ObjectArray", None, "array", None)
    if t.kind == "enum":
        return ("int", f"{ns}::{t.cls}", "0", "enum", None)
    return ("QString", "QString", None, "value", None)


def member_flags(u, r, flags, where):
    words = set(flags)
    unknown = words - {"required", "nillable", "optional", "unqualified", "unbounded",
                       "reference", "nullable"}
    if unknown:
        raise Error(f"{where}: unknown flags {unknown}")
    is_value = r[0] == "simple" and r[1] not in ("text", "string", "xml", "base64") or \
        (r[0] == "unit" and r[1].kind == "enum")
    out = []
    if "required" not in words:
        out.append("soap::Optional")
    if "nillable" in words:
        out.append("soap::Nillable")
    elif u.defaults == "wcf" and "required" not in words and (not is_value or "nullable" in words):
        out.append("soap::Nillable")
    elif "nullable" in words:
        out.append("soap::Nillable")
    for w, f in (("unqualified", "Unqualified"), ("unbounded", "Unbounded"),
                 ("reference", "Reference")):
        if w in words:
            out.append(f"soap::{f}")
    return out


def generate(u, outdir):
    assign_class_names(u)
    res = Resolver(u)
    ns = f"zelta::services::{u.name}"
    qns = f"::{ns}"
    h = []
    c = []
    h.append("// Generated from the unit's description by tools/soapgen.py. Do not edit.")
    h.append("#pragma once\n")
    h.append('#include "platform/soap/Proxy.h"')
    h.append('#include "platform/soap/Remotable.h"\n')
    h.append(f"namespace {ns} {{\n")
    for t in u.types:
        if t.kind in ("class", "element"):
            h.append(f"class {t.cls};")
    h.append("")
    for t in u.types:
        if t.kind == "enum":
            lits = ", ".join(safe(x) for x in t.literals)
            h.append(f"enum class {t.cls} : int {{ {lits} }};")
            h.append(f"extern const soap::EnumInfo {t.cls}_info;")
        elif t.kind == "array":
            st = storage(res, ("unit", t), qns)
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
        if t.cls in seen:
            return
        if t.base:
            b = res.type(t.base, t.line)[1]
            visit(b)
        seen.add(t.cls)
        ordered.append(t)

    for t in classes:
        visit(t)
    elements = [t for t in u.types if t.kind == "element"]

    outline = []
    for t in ordered:
        base = f"{qns}::{res.type(t.base, t.line)[1].cls}" if t.base else "soap::TRemotable"
        h.append(f"class {t.cls} : public {base} {{")
        h.append("public:")
        h.append(f"    {t.cls}() = default;")
        h.append(f"    ~{t.cls}() override;")
        h.append("    const soap::ClassInfo* classInfo() const override { return &info; }")
        h.append("    static const soap::ClassInfo info;\n")
        fields = []
        for (mname, mtype, flags, items) in t.members:
            r = res.type(mtype, t.line)
            st, gt, init, how, wrap = storage(res, r, qns)
            fl = member_flags(u, r, flags, t.line)
            optional = "soap::Optional" in fl
            acc = safe(mname)
            fname = f"F{mname}"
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
                         f"({fname}, std::move(v));"
                         + (f" {fname}_Specified = true;" if optional else "") + " }")
            elif how == "enum":
                h.append(f"    {gt} {acc}() const {{ return static_cast<{gt}>({fname}); }}")
                h.append(f"    void set{mname}({gt} v) {{ {fname} = static_cast<int>(v);"
                         + (f" {fname}_Specified = true;" if optional else "") + " }")
            else:
                ref = "const " + gt + "&" if gt in ("QString", "QByteArray", "QStringList") or \
                    gt.startswith("QList") else gt
                h.append(f"    {ref} {acc}() const {{ return {fname}; }}")
                h.append(f"    void set{mname}({ref} v) {{ {fname} = v;"
                         + (f" {fname}_Specified = true;" if optional else "") + " }")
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
        iname = itf["name"]
        h.append(f"extern const soap::InterfaceInfo {iname}_info;")
        h.append(f"class {iname} : public soap::Proxy {{")
        h.append("public:")
        h.append(f"    explicit {iname}(soap::Transport* transport, QUrl endpoint)")
        h.append(f"        : soap::Proxy({iname}_info, transport, std::move(endpoint)) {{}}")
        for op in itf["ops"]:
            h.append("    " + proxy_decl(res, op, qns) + ";")
        h.append("};\n")
    h.append("void registerUnit();")
    h.append("void unregisterUnit();")
    h.append(f"\n}} // namespace {ns}")

    c.append("// Generated from the unit's description by tools/soapgen.py. Do not edit.")
    c.append(f'#include "services/{u.name}.h"\n')
    c.append('#include "platform/soap/Registry.h"\n')
    c.append(f"namespace {ns} {{\n")
    c.append("using soap::fieldOf;\nusing soap::flagOf;\n")
    for t in u.types:
        if t.kind == "enum":
            lits = ", ".join(f'"{x}"' for x in t.literals)
            c.append(f"static const char* const {t.cls}_literals[] = {{{lits}}};")
            c.append(f'const soap::EnumInfo {t.cls}_info{{"{t.xml}", {t.cls}_literals, '
                     f"{len(t.literals)}}};")
        elif t.kind == "array":
            item = res.type(t.item, t.line)
            c.append(f'const soap::ArrayInfo {t.cls}_info{{"{t.xml}", {typeref(res, item)}}};')
        elif t.kind == "alias":
            c.append(f'const soap::AliasInfo {t.cls}_info{{"{t.xml}"}};')
    c.append("")
    for t in ordered:
        base = f"&{res.type(t.base, t.line)[1].cls}::info" if t.base else "nullptr"
        if t.members:
            c.append(f"const soap::MemberInfo {t.cls}::members_[] = {{")
            for (mname, mtype, flags, items) in t.members:
                r = res.type(mtype, t.line)
                fl = member_flags(u, r, flags, t.line)
                flag = (f"&flagOf<{t.cls}, &{t.cls}::F{mname}_Specified>"
                        if "soap::Optional" in fl else "nullptr")
                c.append(f'    {{"{mname}", {typeref(res, r)}, {" | ".join(fl) or "0"}, '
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
        iname = itf["name"]
        for oi, op in enumerate(itf["ops"]):
            if op["params"]:
                c.append(f"static const soap::ParamInfo {iname}_{oi}_params[] = {{")
                for (pname, ptype, mode) in op["params"]:
                    r = res.type(ptype, itf["line"])
                    c.append(f'    {{"{pname}", {typeref(res, r)}, soap::ParamMode::{mode}}},')
                c.append("};")
        c.append(f"static const soap::OperationInfo {iname}_operations[] = {{")
        for oi, op in enumerate(itf["ops"]):
            params = f"{iname}_{oi}_params" if op["params"] else "nullptr"
            if op["result"]:
                rr = typeref(res, res.type(op["result"], itf["line"]))
                c.append(f'    {{"{op["name"]}", {params}, {len(op["params"])}, true, {rr}}},')
            else:
                c.append(f'    {{"{op["name"]}", {params}, {len(op["params"])}, false, {{}}}},')
        c.append("};")
        guid = itf["attrs"].get("guid") or "{" + str(uuid.uuid5(uuid.NAMESPACE_URL,
                                                               "zelta-soap:" + iname)).upper() + "}"
        c.append(f'const soap::InterfaceInfo {iname}_info{{"{iname}", "{guid}", '
                 f"{iname}_operations, {len(itf['ops'])}}};\n")
        for oi, op in enumerate(itf["ops"]):
            c.append(proxy_body(res, iname, oi, op, qns))
    c.append(registration(u, res))
    c.append(f"}} // namespace {ns}")

    outdir.mkdir(parents=True, exist_ok=True)
    write_if_changed(outdir / f"{u.name}.h", "\n".join(h) + "\n")
    write_if_changed(outdir / f"{u.name}.cpp", "\n".join(c) + "\n")


def param_cpp(res, ptype, mode, qns, where):
    r = res.type(ptype, where)
    st, gt, init, how, wrap = storage(res, r, qns)
    if mode == "In":
        if how in ("owned",):
            return f"{gt}", how, st, gt
        if how == "enum":
            return f"{gt}", how, st, gt
        if gt in ("int", "qint64", "bool", "double", "quint8", "qint16"):
            return gt, how, st, gt
        return f"const {gt}&", how, st, gt
    return f"{gt}&", how, st, gt


def proxy_decl(res, op, qns):
    args = []
    for (pname, ptype, mode) in op["params"]:
        cpp = param_cpp(res, ptype, mode, qns, op["name"])[0]
        args.append(f"{cpp} {safe(pname)}")
    rt = "void"
    if op["result"]:
        st, gt, init, how, wrap = storage(res, res.type(op["result"], op["name"]), qns)
        rt = gt
    return f"{rt} {safe(op['name'])}({', '.join(args)})"


def proxy_body(res, iname, oi, op, qns):
    lines = [proxy_decl(res, op, qns).replace(f"{safe(op['name'])}(",
                                              f"{iname}::{safe(op['name'])}(", 1) + " {"]
    addrs = []
    back = []
    for i, (pname, ptype, mode) in enumerate(op["params"]):
        cpp, how, st, gt = param_cpp(res, ptype, mode, qns, op["name"])
        p = safe(pname)
        if how == "owned":
            lines.append(f"    soap::TRemotable* a{i} = {p};")
            addrs.append(f"&a{i}")
            if mode != "In":
                back.append(f"    {p} = static_cast<{gt}>(a{i});")
        elif how == "enum":
            lines.append(f"    int a{i} = static_cast<int>({p});")
            addrs.append(f"&a{i}")
            if mode != "In":
                back.append(f"    {p} = static_cast<{gt}>(a{i});")
        else:
            addrs.append(f"const_cast<void*>(static_cast<const void*>(&{p}))")
    if addrs:
        lines.append(f"    void* args[] = {{{', '.join(addrs)}}};")
    else:
        lines.append("    void** args = nullptr;")
    if op["result"]:
        st, gt, init, how, wrap = storage(res, res.type(op["result"], op["name"]), qns)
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


def registration(u, res):
    out = []
    out.append("namespace {")
    out.append("// Load runs the block once; the unit's address names its entries, so")
    out.append("// unload removes exactly them.")
    out.append("int g_initCount = 0;")
    out.append("const char g_unit = 0;")
    out.append("} // namespace\n")
    out.append("void registerUnit() {")
    out.append("    if (g_initCount++ != 0) return;")
    out.append("    auto& inv = soap::InvRegistry::instance();")
    out.append("    [[maybe_unused]] auto& rc = soap::RemClassRegistry::instance();")
    out.append("    const soap::UnitId unit = &g_unit;")
    for itf in u.interfaces:
        iname = itf["name"]
        a = itf["attrs"]
        ns = u.namespaces[a["ns"]] if a.get("ns") in u.namespaces else expand(a.get("ns", ""), u)
        out.append(f"    inv.registerInterface(&{iname}_info, {qstr(ns)}, "
                   f"{qstr(a.get('encoding', ''))}, unit);")
        out.append(f"    inv.registerDefaultSOAPAction(&{iname}_info, "
                   f"{qstr(expand(a.get('action', ''), u))});")
        if a.get("style") == "document":
            out.append(f"    inv.registerInvokeOptions(&{iname}_info, soap::ioDocument);")
        if a.get("records") == "wcf":
            for op in itf["ops"]:
                out += wcf_records(u, res, iname, op, itf["line"])
    for t in u.types:
        ns = qstr(u.namespaces[t.ns])
        xml = qstr(t.xml) if t.xml != t.cls else "QString()"
        if t.kind in ("class", "element"):
            out.append(f"    rc.registerXSClass(&{t.cls}::info, {ns}, {qstr(t.cls)}, {xml}, unit);")
            for (mname, mtype, flags, items) in t.members:
                if items:
                    attr = qstr('[ArrayItemName="' + items + '"]')
                    out.append(f"    rc.registerExternalPropName(&{t.cls}::info, {qstr(mname)}, "
                               f"{attr}, unit);")
        elif t.kind == "array":
            out.append(f"    rc.registerXSInfo(soap::Kind::Array, &{t.cls}_info, {ns}, "
                       f"{qstr(t.cls)}, {xml}, unit);")
        elif t.kind == "enum":
            out.append(f"    rc.registerXSInfo(soap::Kind::Enum, &{t.cls}_info, {ns}, "
                       f"{qstr(t.cls)}, {xml}, unit);")
        elif t.kind == "alias":
            out.append(f"    rc.registerXSInfo(soap::Kind::String, &{t.cls}_info, {ns}, "
                       f"{qstr(t.cls)}, {xml}, unit);")
    out.append("}\n")
    out.append("void unregisterUnit() {")
    out.append("    if (g_initCount == 0 || --g_initCount != 0) return;")
    out.append("    soap::InvRegistry::instance().unregisterUnit(&g_unit);")
    out.append("    soap::RemClassRegistry::instance().unregisterUnit(&g_unit);")
    out.append("}\n")
    return "\n".join(out)


def wcf_records(u, res, iname, op, where):
    """Operation and parameter records of the WCF-style services."""
    out = []
    if op["result"]:
        attr = qstr('[ReturnName="' + op["name"] + 'Result"]')
        out.append(f"    inv.registerMethodInfo(&{iname}_info, {qstr(op['name'])}, {attr}, "
                   "soap::Optional | soap::Nillable);")
    for (pname, ptype, mode) in op["params"]:
        nullable = pname in op["nullable"]
        r = res.type(ptype, where)
        attrs, flags = None, None
        if r[0] == "unit" and r[1].kind in ("class", "element", "array"):
            t = r[1]
            attrs = f'[Namespace="{u.namespaces[t.ns]}"'
            if t.kind == "array":
                item = res.type(t.item, t.line)
                iname_ = item[1].xml if item[0] == "unit" else item[1]
                attrs += f', ArrayItemName="{iname_}"'
            attrs += "]"
            flags = "soap::Nillable"
        elif r[0] == "unit" and r[1].kind == "enum":
            attrs, flags = f'[Namespace="{u.namespaces[r[1].ns]}"]', "0"
        elif r[0] == "simple" and r[1] == "base64":
            attrs, flags = f'[Namespace="{MESSAGE}"]', "0"
        elif (r[0] == "simple" and r[1] in ("text", "string")) or nullable:
            attrs, flags = "", "soap::Nillable"
        if attrs is not None:
            out.append(f"    inv.registerParamInfo(&{iname}_info, {qstr(op['name'])}, "
                       f"{qstr(pname)}, {qstr(attrs)}, {flags});")
    if op["result"]:
        r = res.type(op["result"], where)
        if r[0] == "unit" and r[1].kind != "alias":
            attr = qstr('[Namespace="' + u.namespaces[r[1].ns] + '"]')
            out.append(f"    inv.registerParamInfo(&{iname}_info, {qstr(op['name'])}, "
                       f'QStringLiteral("return"), {attr}, soap::Nillable);')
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
    try:
        for p in argv[2:]:
            u = parse(p)
            generate(u, outdir)
            units.append(u.name)
    except Error as e:
        print(f"soapgen: {e}", file=sys.stderr)
        return 1
    if not with_units:
        return 0
    s = ["// Generated by tools/soapgen.py. Do not edit.",
         '#include "services/ServiceUnits.h"']
    s += [f'#include "services/{n}.h"' for n in units]
    s.append("\nnamespace zelta::services {\n")
    s.append("// In the order the module has always registered them.")
    s.append("void registerServiceUnits() {")
    s += [f"    {n}::registerUnit();" for n in units]
    s.append("}\n")
    s.append("void unregisterServiceUnits() {")
    s += [f"    {n}::unregisterUnit();" for n in reversed(units)]
    s.append("}\n")
    s.append("} // namespace zelta::services")
    write_if_changed(outdir / "ServiceUnits.cpp", "\n".join(s) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
