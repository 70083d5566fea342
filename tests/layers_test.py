#!/usr/bin/env python3
"""Fails when a file includes a layer it must not know.

    layers_test.py SOURCE_DIR

base/ knows no other layer; protocol/, platform/ and engine/ stand on base/ only, never on each
other nor on the launcher in src/; inside engine/, the log and the ECS stand alone, the app
runs the ECS, and the window, images and interface sit on the app. Inside src/, the screens (ui/)
sit on top of the launcher's other modules, and only the entry (main/) includes them; the player's
session (session/) takes from the game side only the game library's types, so that the game side's
systems can stand on it. The check first proves itself on a small tree with one violation per rule,
then walks the real tree.
"""
import os
import re
import sys
import tempfile

FORBIDDEN = {
    "base": ("protocol", "platform", "engine", "src"),
    "protocol": ("platform", "engine", "src"),
    "platform": ("engine", "protocol", "src"),
    "engine": ("src", "platform", "protocol"),
}
# Inside the framework: the log and the ECS stand alone, the app runs the ECS, and the window,
# images and the interface sit on the app.
ENGINE_FORBIDDEN = {
    "log": ("ecs", "app", "window", "image", "ui"),
    "ecs": ("app", "window", "image", "ui"),
    "app": ("window", "image", "ui"),
    "image": ("ecs", "app", "window", "ui"),
    "window": ("ui",),
}
# Inside the launcher (src/, included without that prefix): folder to the modules it must not
# include. Every module but the entry is below the screens.
LAUNCHER_FORBIDDEN = {
    "states": ("ui", "main"),
    "core": ("ui", "main"),
    "networking": ("ui", "main"),
    "games": ("ui", "main"),
    "session": ("ui", "main"),
    "ui": ("main",),
}
# Launcher folder to the only headers it may include from a module it otherwise stands beneath.
LAUNCHER_ONLY = {
    "session": {"games": ("games/library.hpp",)},
}
SOURCES = (".hpp", ".cpp", ".h", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def launcher_modules(root):
    """Folders of src/, which the launcher includes without the src/ prefix."""
    src = os.path.join(root, "src")
    if not os.path.isdir(src):
        return set()
    return {d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d))}


def includes(root, folder):
    """(path, included name) for every quoted include of the sources below root/folder."""
    for where, _, files in os.walk(os.path.join(root, folder)):
        for name in files:
            if not name.endswith(SOURCES):
                continue
            path = os.path.join(where, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                yield os.path.relpath(path, root), target


def violations(root):
    modules = launcher_modules(root)
    found = []
    for layer, banned in FORBIDDEN.items():
        for path, target in includes(root, layer):
            top = target.split("/", 1)[0]
            reaches = "src" if top in modules or top == "src" else top
            if reaches in banned and "/" in target:
                found.append(f"{path} includes {target}")
    for part, banned in ENGINE_FORBIDDEN.items():
        for path, target in includes(root, os.path.join("engine", part)):
            pieces = target.split("/")
            if len(pieces) > 2 and pieces[0] == "engine" and pieces[1] in banned:
                found.append(f"{path} includes {target}")
    for module, banned in LAUNCHER_FORBIDDEN.items():
        for path, target in includes(root, os.path.join("src", module)):
            if target.split("/", 1)[0] in banned and "/" in target:
                found.append(f"{path} includes {target}")
    for module, allowed in LAUNCHER_ONLY.items():
        for path, target in includes(root, os.path.join("src", module)):
            top = target.split("/", 1)[0]
            if top in allowed and target not in allowed[top]:
                found.append(f"{path} includes {target}")
    return found


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def check_fixture():
    with tempfile.TemporaryDirectory() as root:
        write(root, "src/core/config.hpp", "#pragma once\n")
        write(root, "base/ok.hpp", "#include <string>\n")
        write(root, "base/bad.hpp", '#include "engine/app/app.hpp"\n')
        write(root, "protocol/bad.cpp", '#include "platform/private_file.hpp"\n')
        write(root, "platform/bad.cpp", '#include "base/utf8.hpp"\n#  include "protocol/wire.hpp"\n')
        write(root, "platform/linux/bad.cpp", '#include "engine/log/log.hpp"\n')
        write(root, "engine/bad.hpp", '#include "core/config.hpp"\n')
        write(root, "engine/ok.hpp", '#include "engine/ecs/world.hpp"\n#include "base/result.hpp"\n')
        write(root, "engine/ecs/bad.hpp", '#include "engine/log/log.hpp"\n#include "engine/app/app.hpp"\n')
        write(root, "engine/window/ok.cpp", '#include "engine/app/app.hpp"\n')
        write(root, "src/games/bad.hpp", '#include "session/session_data.hpp"\n#include "ui/login/resources.hpp"\n')
        write(root, "src/session/ok.hpp", '#include "games/library.hpp"\n#include "core/session/session_store.hpp"\n')
        write(root, "src/session/bad.cpp", '#include "games/launch.hpp"\n#include "ui/login/resources.hpp"\n')
        write(root, "src/ui/login/ok.cpp", '#include "session/session_data.hpp"\n#include "games/launch.hpp"\n')
        write(root, "src/ui/bad.cpp", '#include "main/entry.hpp"\n')
        got = sorted(violations(root))
        want = sorted([
            "base/bad.hpp includes engine/app/app.hpp",
            "protocol/bad.cpp includes platform/private_file.hpp",
            "platform/bad.cpp includes protocol/wire.hpp",
            "platform/linux/bad.cpp includes engine/log/log.hpp",
            "engine/bad.hpp includes core/config.hpp",
            "engine/ecs/bad.hpp includes engine/app/app.hpp",
            "src/games/bad.hpp includes ui/login/resources.hpp",
            "src/session/bad.cpp includes games/launch.hpp",
            "src/session/bad.cpp includes ui/login/resources.hpp",
            "src/ui/bad.cpp includes main/entry.hpp",
        ])
        if got != want:
            print("the check misjudges its fixture tree:")
            print("  found:   ", got)
            print("  expected:", want)
            return False
    return True


def main():
    if not check_fixture():
        return 1
    found = violations(sys.argv[1])
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
