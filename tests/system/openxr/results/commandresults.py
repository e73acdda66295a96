#!/usr/bin/env python3
"""Writes commandresults.inc: the results that the OpenXR API registry lists for each command.

    commandresults.py xr.xml > commandresults.inc

xr.xml is in the OpenXR SDK's sources (specification/registry/xr.xml), which Debian ships as the
source package openxr-sdk-source; take the version of the headers that the build uses.
"""

import sys
import xml.etree.ElementTree as ElementTree


def main(registry_path):
    registry = ElementTree.parse(registry_path).getroot()
    guards = {}
    for extension in registry.find("extensions"):
        for requirement in extension.findall("require"):
            for command in requirement.findall("command"):
                guards[command.get("name")] = extension.get("protect")

    version = registry.find("types/type[name='XR_CURRENT_API_VERSION']")
    print("// Made by commandresults.py from the OpenXR API registry of the headers' version")
    if version is not None:
        print("// (" + "".join(version.itertext()).split("XR_MAKE_VERSION")[-1].strip(" ();") + ").")
    print("// QXR_COMMAND_RESULTS(command, each result that it may return)")
    for command in registry.find("commands"):
        if command.get("alias"):
            continue
        name = command.find("proto/name").text
        results = command.get("successcodes", "").split(",") + command.get(
            "errorcodes", "").split(",")
        guard = guards.get(name)
        if guard:
            print("#if defined(%s)" % guard)
        print("QXR_COMMAND_RESULTS(%s, %s)" % (name, ", ".join(r for r in results if r)))
        if guard:
            print("#endif")


if __name__ == "__main__":
    main(sys.argv[1])
