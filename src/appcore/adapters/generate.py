#!/usr/bin/env python3
"""Turns the tables of operations into headers, adapters, function tables and registrations.

Usage: generate.py INCLUDE_FOLDER OUTPUT_FOLDER. docs/versions.md describes the tables.
"""

import re
import sys
from dataclasses import dataclass, field, replace
from pathlib import Path

HERE = Path(__file__).parent
NOTICE = "// Generated from src/appcore/adapters/tables. Do not edit.\n"
DECLARATION = r"([\w:<>*& ]+?)\s*\b(\w+)\(([^;{}]*?)\)"


@dataclass(frozen=True)
class Operation:
    """A signature, and the plain function that carries it out."""
    result: str
    name: str
    parameters: tuple  # Each as declared, with its default value if it has one.
    function: str
    headers: tuple  # The published headers that the signature needs.
    source: str = ""  # The header that declares the function, unless it only forwards.

    def declare(self, defaults=False):
        parameters = self.parameters if defaults else [p.split(" =")[0] for p in self.parameters]
        return f"{self.result} {self.name}({', '.join(parameters)})"

    def override(self):
        arguments = [re.search(r"(\w+)( =.*)?$", p)[1] for p in self.parameters]
        return f"    {self.declare()} override {{ return {self.function}({', '.join(arguments)}); }}"


@dataclass
class Interface:
    """A class that is declared by hand."""
    name: str
    header: str
    version: str
    operations: dict


@dataclass
class Family:
    name: str
    latest: str
    adapters: range = range(0)
    tables: range = range(0)
    private: list = field(default_factory=list)
    forwarder: bool = False
    rows: list = field(default_factory=list)  # (name, versions, body)


def read_code(path):
    return re.sub(r"//.*", "", path.read_text())


def split_parameters(text):
    return tuple(" ".join(parameter.split()) for parameter in text.split(",") if parameter.strip())


def read_interfaces(folder):
    interfaces = {}
    for path in sorted(folder.rglob("*.h")):
        code, header = read_code(path), str(path.relative_to(folder))
        for name, body in re.findall(r"^class (I\w+)[^;{]*\{(.*?)^\};", code, re.S | re.M):
            version = re.search(rf'\b{name}_Version\[\] =\s*"(\w+)"', code)
            operations = {
                method: Operation(result, method, split_parameters(parameters),
                                  f"Forward<&{name}::{method}>", (header,))
                for result, method, parameters in re.findall(rf"virtual {DECLARATION} = 0;", body)}
            interfaces[name] = Interface(name, header, version and version[1], operations)
    return interfaces


def read_conversions():
    conversions = {}
    for path in sorted((HERE / "conversions").glob("*.h")):
        code = read_code(path)
        headers = tuple(re.findall(r'#include "(tandril/.*)"', code))
        for result, name, parameters in re.findall(rf"^(?=\w){DECLARATION};", code, re.M):
            conversions[name] = Operation(result, name, split_parameters(parameters),
                                          f"adapters::{name}", headers,
                                          f"appcore/adapters/conversions/{path.name}")
    return conversions


def read_versions(text):
    """"3", "3-7", or "3-" for every version from 3 on."""
    first, dash, last = text.partition("-")
    return range(int(first), int(last or (999 if dash else first)) + 1)


def read_families(path):
    families = []
    for line in path.read_text().splitlines():
        match line.partition("#")[0].split():
            case []: pass
            case ["@family", name]: families.append(Family(name, name))
            case ["@latest", name]: families[-1].latest = name
            case ["@adapters", versions]: families[-1].adapters = read_versions(versions)
            case ["@tables", versions]: families[-1].tables = read_versions(versions)
            case ["@private", *names]: families[-1].private = names
            case ["@forwarder"]: families[-1].forwarder = True
            case [name, versions, *body] if name[0] != "@" and len(body) < 2:
                families[-1].rows.append((name, read_versions(versions), "".join(body)))
            case _: sys.exit(f"{path}: cannot read '{line}'")
    return families


def include(headers):
    return "".join(f'#include "{header}"\n' for header in sorted(set(headers) - {""}))


def define_class(head, operations):
    return "\n".join([f"class {head} {{", "public:", *(o.override() for o in operations), "};\n\n"])


class Generator:
    def __init__(self, include_folder):
        self.interfaces = read_interfaces(include_folder)
        self.conversions = read_conversions()
        self.targets = set()  # The names of the interfaces that something forwards to.
        self.forwarders = []

    def target(self, name):
        self.targets.add(name)
        return self.interfaces[name]

    def resolve(self, family, name, body):
        interface, _, method = (body or f"{family.latest}::{name}").rpartition("::")
        known = self.target(interface).operations if interface else self.conversions
        return known.get(method) or sys.exit(f"{family.name}: there is no {body or name}")

    def list_operations(self, family, version):
        rows = [(name, body) for name, versions, body in family.rows if version in versions]
        return [replace(self.resolve(family, name, body),
                        name=f"RetiredSlot{slot}" if name == "-" else name)
                for slot, (name, body) in enumerate(rows)]

    def check_latest(self, family):
        latest = self.target(family.latest)
        if family.rows and family.name == family.latest:
            listed = self.list_operations(family, int(latest.version[-3:]))
            if listed != list(latest.operations.values()):
                sys.exit(f"{family.name}: the table disagrees with {latest.header}")

    def declared_interface(self, family, version):
        name = f"{family.name}_{version:03}"
        return self.target(family.name if self.interfaces[family.name].version == name else name)

    def write_header(self, families):
        text, headers = "", []
        for family in families:
            for version in family.adapters:
                name = f"{family.name}_{version:03}"
                text += f"class {name} {{\npublic:\n"
                for operation in self.list_operations(family, version):
                    text += f"    virtual {operation.declare(defaults=True)} = 0;\n"
                    headers += operation.headers
                text += f"\nprotected:\n    ~{name}() = default;\n}};\n\n"
                text += f'inline constexpr char {name}_Version[] = "{name}";\n\n'
        return f"#pragma once\n\n{include(headers)}\nnamespace vr {{\n\n{text}}} // namespace vr\n"

    def write_source(self, stem, families):
        classes, registrations, headers = "", "", ["appcore/adapters/registration.h"]
        for family in families:
            self.check_latest(family)
            headers.append(self.interfaces[family.latest].header)
            if family.forwarder:
                self.forwarders.append(self.interfaces[family.latest])
            for version in sorted({*family.adapters, *family.tables}):
                name = f"{family.name}_{version:03}"
                if version in family.adapters:
                    operations = self.list_operations(family, version)
                    adapter = "C" + name[1:]
                    classes += define_class(f"{adapter} final : public {name}", operations)
                    registrations += (f"    RegisterAdapter<{family.latest}, {name}, {adapter}>"
                                      f'("{name}");\n')
                    headers += [f"tandril/legacy/{stem}.h", *(o.source for o in operations)]
                else:
                    interface = self.declared_interface(family, version)
                    operations = interface.operations.values()
                    headers.append(interface.header)
                if version in family.tables:
                    entries = "".join(f",\n        {o.function}" for o in operations
                                      if o.name not in family.private)
                    registrations += (f"    RegisterFnTable<{family.latest}{entries}>"
                                      f'("FnTable:{name}");\n')
        return (f"{include(headers)}\nusing namespace vr;\n\nnamespace {{\n\n{classes}"
                f"}} // namespace\n\nvoid Register_{stem}() {{\n{registrations}}}\n")

    def write_forwarders(self):
        text = "#pragma once\n\n" + include(["appcore/adapters/latest.h",
                                             *(i.header for i in self.forwarders)])
        text += "\nnamespace vr {\n\ntemplate <class Interface>\nclass CLatestForwarder;\n\n"
        for interface in self.forwarders:
            text += "template <>\n" + define_class(
                f"CLatestForwarder<{interface.name}> final : public {interface.name}",
                interface.operations.values())
        return text + "} // namespace vr\n"

    def write_index(self, stems):
        targets = [self.interfaces[name] for name in sorted(self.targets)]
        text = include(["appcore/adapters/registration.h", *(i.header for i in targets)])
        text += "\n" + "".join(f"void Register_{stem}();\n" for stem in stems)
        text += "\nvoid RegisterTabulatedVersions() {\n"
        text += "".join(f"    Register_{stem}();\n" for stem in stems)
        text += "}\n\nvoid CacheLatestInterfaces() {\n"
        text += "".join(f'    CacheLatest<vr::{i.name}>("{i.version}");\n' for i in targets)
        return text + "}\n"

    def write_all(self):
        """Yields each file's path and text."""
        tables = sorted((HERE / "tables").glob("*.table"))
        for table in tables:
            families = read_families(table)
            if any(family.adapters for family in families):
                yield f"include/tandril/legacy/{table.stem}.h", self.write_header(families)
            yield f"{table.stem}.cpp", self.write_source(table.stem, families)
        yield "forwarders.h", self.write_forwarders()
        yield "index.cpp", self.write_index([table.stem for table in tables])


def main(include_folder, output_folder):
    for name, text in Generator(include_folder).write_all():
        path = output_folder / name
        # What has not changed keeps its time, and is not compiled again.
        if not path.exists() or path.read_text() != NOTICE + text:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(NOTICE + text)


if __name__ == "__main__":
    main(*map(Path, sys.argv[1:]))
