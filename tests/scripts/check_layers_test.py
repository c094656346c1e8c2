"""scripts/check-layers on a small tree of its own: which includes pass, which fail and why, and
README lists it refuses to guess about.

  check_layers_test.py <scripts/check-layers>
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = None

README = """# Tool

## Layout

    app/        the top
    tools/      programs
    export/     export
    tables/     tables
    workbook/   files
    catalogue/  catalogue
    harvest/    pages
    platform/   the bottom
    tests/      tests

Layers, from the top:

    app tools
    export tables
    workbook catalogue harvest
    platform

Sideways, the only includes allowed between folders of one line (a folder, or one header):

    catalogue -> harvest                  text helpers
    export -> tables/RunWindow.h          run interface

Outside the layers, free to include any folder:

    tests

## Next section

    history/    not a folder of the layout: this block belongs to another section
"""

FOLDERS = ["app", "tools", "export", "tables", "workbook", "catalogue", "harvest", "platform", "tests"]


def make_tree(root, readme=README, files=()):
    with open(os.path.join(root, "README.md"), "w", encoding="utf-8") as f:
        f.write(readme)
    for folder in FOLDERS:
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        with open(os.path.join(root, folder, "Base.h"), "w", encoding="utf-8") as f:
            f.write("#pragma once\n")
    for path, text in files:
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(root):
    result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=30)
    return result.returncode, result.stderr


class Includes(unittest.TestCase):
    # (including file, include line, expected fault text or None when it passes)
    CASES = [
        ("app/Main.cpp", '#include "platform/Base.h"', None),
        ("app/Main.cpp", '#include "workbook/Base.h"', None),
        ("app/Main.cpp", "#include <QString>", None),
        ("app/Main.cpp", '#include "Base.h"', None),
        ("tools/run/main.cpp", '#include "export/Base.h"', None),
        ("export/Run.h", '#include "tables/RunWindow.h"', None),
        ("catalogue/Upload.cpp", '#include "harvest/Base.h"', None),
        ("workbook/Book.cpp", '#include "workbook/detail/Reader.h"', None),
        ("workbook/detail/Reader.cpp", '#include "Reader.h"', None),
        ("tests/fuzz/Fuzz.cpp", '#include "workbook/detail/Reader.h"', None),
        ("tests/app/Test.cpp", '#include "app/Base.h"', None),
        ("platform/Error.cpp", '#include "app/Base.h"', "includes app/Base.h: up the layers"),
        ("platform/Error.cpp", '  #  include <harvest/Base.h>', "includes harvest/Base.h: up the layers"),
        ("harvest/Page.cpp", '#include "catalogue/Base.h"', "sideways, which the README's sideways list"),
        ("app/Main.cpp", '#include "tools/Base.h"', "includes tools/Base.h: sideways"),
        ("export/Run.h", '#include "tables/Base.h"', "includes tables/Base.h: sideways"),
        ("tables/Run.h", '#include "export/Base.h"', "includes export/Base.h: sideways"),
        ("export/Run.h", '#include "../app/Base.h"', "includes app/Base.h: up the layers"),
        ("app/Main.cpp", '#include "tests/Base.h"', "a folder outside the layers"),
        ("export/Run.cpp", '#include "workbook/detail/Reader.h"', "private to workbook/"),
    ]

    def test_cases(self):
        for path, line, fault in self.CASES:
            with self.subTest(path=path, line=line), tempfile.TemporaryDirectory() as root:
                make_tree(root, files=[("workbook/detail/Reader.h", "#pragma once\n"),
                                       ("tables/RunWindow.h", "#pragma once\n"),
                                       (path, line + "\n")])
                code, err = run(root)
                if fault is None:
                    self.assertEqual((code, err), (0, ""))
                else:
                    self.assertEqual(code, 1, err)
                    self.assertIn(f"{path}:1: ", err)
                    self.assertIn(fault, err)

    def test_every_fault_is_reported_with_its_line(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, files=[("platform/A.cpp", '#include "platform/Base.h"\n#include "app/Base.h"\n'),
                                   ("harvest/B.h", '// #include "app/Base.h"\n#include "export/Base.h"\n')])
            code, err = run(root)
            self.assertEqual(code, 1)
            self.assertIn("platform/A.cpp:2: includes app/Base.h", err)
            self.assertIn("harvest/B.h:2: includes export/Base.h", err)
            self.assertNotIn("harvest/B.h:1", err)
            self.assertIn("2 include(s)", err)

    def test_a_folder_with_sources_left_out_of_the_lists_fails(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, files=[("history/Store.cpp", '#include "platform/Base.h"\n')])
            code, err = run(root)
            self.assertEqual(code, 1)
            self.assertIn("history/: a folder with sources that the README's layer lists leave out", err)

    def test_a_build_folder_is_not_a_source_folder(self):
        with tempfile.TemporaryDirectory() as root:
            make_tree(root, files=[("build/app/moc_Main.cpp", '#include "../../app/Base.h"\n'),
                                   ("build-tsan/x.cpp", "\n")])
            self.assertEqual(run(root), (0, ""))


class Lists(unittest.TestCase):
    # (what the README says instead, expected complaint): unreadable lists stop the check with 2.
    CASES = [
        (("Layers, from the top:", "Layers:"), 'no paragraph beginning "Layers, from the top"'),
        (("    app tools\n", "    app tools app\n"), "app stands twice in the layer list"),
        (("    catalogue -> harvest ", "    catalogue -> export  "), "joins two different lines"),
        (("    catalogue -> harvest ", "    catalogue => harvest "), "is not \"folder -> folder\""),
        (("    catalogue -> harvest ", "    catalogue -> history "), "names history, which is not in"),
        (("    tests/      tests\n", ""), "tests/ is in the layer lists but not described"),
        (("    tools/      programs\n", ""), "tools/ is in the layer lists but not described"),
        (("## Layout", "## Folders"), "no Layout section"),
    ]

    def test_cases(self):
        for (old, new), complaint in self.CASES:
            with self.subTest(change=old), tempfile.TemporaryDirectory() as root:
                self.assertIn(old, README)
                make_tree(root, readme=README.replace(old, new, 1))
                code, err = run(root)
                self.assertEqual(code, 2, err)
                self.assertIn(complaint, err)


if __name__ == "__main__":
    CHECK = sys.argv.pop(1)
    unittest.main()
