#!/usr/bin/python3
"""Checks a workbook copy against its source with readers we did not write.

check_copy.py SOURCE COPY WRITTEN_JSON [--changed PART ...] [--dropped PART ...]
    WRITTEN_JSON maps cell references of the first worksheet to the values written there. Every
    other cell of every sheet must read as in SOURCE (formulas and cached values alike, with
    openpyxl), every part not named as changed or dropped must be the same bytes, dropped parts
    must be gone, and the copy must be an .xlsx without macros.
check_copy.py SOURCE COPY WRITTEN_JSON --cells-only
    Only the cells, for a copy of a converted workbook (SOURCE then holds the same cells).
check_copy.py --libreoffice COPY ...
    LibreOffice (headless, own profile) must convert every copy to CSV without complaint.
Prints what differs and exits 1 when anything does."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

SHEET_MAIN = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"


def parts_problems(source, copy, changed, dropped):
    problems = []
    with zipfile.ZipFile(source) as s, zipfile.ZipFile(copy) as c:
        bad = c.testzip()
        if bad:
            problems.append("part %s of the copy fails its checksum" % bad)
        expected = [n for n in s.namelist() if n not in dropped]
        if c.namelist() != expected:
            problems.append("parts %s, expected %s" % (c.namelist(), expected))
        for name in expected:
            if name not in changed and name in c.namelist() and s.read(name) != c.read(name):
                problems.append("part %s changed" % name)
        types = c.read("[Content_Types].xml").decode("utf-8")
        if SHEET_MAIN not in types or "macroEnabled" in types or "vbaProject" in types:
            problems.append("content types are not those of an .xlsx: " + types)
        if any("vbaProject" in n for n in c.namelist()):
            problems.append("macros left in the copy")
    return problems


def same(a, b):
    if isinstance(a, float) or isinstance(b, float):
        try:
            return float(a) == float(b)
        except (TypeError, ValueError):
            return False
    return a == b


def cell_problems(source, copy, written):
    import openpyxl
    problems = []
    for data_only in (False, True):
        src = openpyxl.load_workbook(source, data_only=data_only)
        dst = openpyxl.load_workbook(copy, data_only=data_only)
        if src.sheetnames != dst.sheetnames:
            problems.append("sheets %s, expected %s" % (dst.sheetnames, src.sheetnames))
            continue
        first = src.worksheets[0].title
        for ws in src.worksheets:
            out = dst[ws.title]
            coords = {c.coordinate for row in ws.iter_rows() for c in row if c.value is not None}
            coords |= {c.coordinate for row in out.iter_rows() for c in row if c.value is not None}
            if ws.title == first:
                coords |= set(written)
            for coord in sorted(coords):
                want = written[coord] if ws.title == first and coord in written else ws[coord].value
                got = out[coord].value
                if not same(want, got):
                    problems.append("%s!%s is %r, expected %r (data_only=%s)" % (ws.title, coord, got, want, data_only))
            if ws.title == first and not data_only:
                for coord in written:
                    if ws[coord].style_id != out[coord].style_id and ws[coord].has_style:
                        problems.append("%s!%s lost its style" % (ws.title, coord))
            if sorted(map(str, ws.merged_cells.ranges)) != sorted(map(str, out.merged_cells.ranges)):
                problems.append("%s: merged cells differ" % ws.title)
            for row in ws.iter_rows():
                for c in row:
                    o = out[c.coordinate]
                    if (c.comment and c.comment.text) != (o.comment and o.comment.text):
                        problems.append("%s!%s: comment differs" % (ws.title, c.coordinate))
                    if (c.hyperlink and c.hyperlink.target) != (o.hyperlink and o.hyperlink.target):
                        problems.append("%s!%s: hyperlink differs" % (ws.title, c.coordinate))
            if len(ws.data_validations.dataValidation) != len(out.data_validations.dataValidation):
                problems.append("%s: data validations differ" % ws.title)
            if len(list(ws.conditional_formatting)) != len(list(out.conditional_formatting)):
                problems.append("%s: conditional formats differ" % ws.title)
            if ws.freeze_panes != out.freeze_panes:
                problems.append("%s: frozen panes differ" % ws.title)
            for key, dim in ws.column_dimensions.items():
                if dim.width != out.column_dimensions[key].width:
                    problems.append("%s: width of column %s differs" % (ws.title, key))
        if sorted(n.name for n in src.defined_names.definedName) != sorted(n.name for n in dst.defined_names.definedName):
            problems.append("defined names differ")
    return problems


def libreoffice(copies):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not installed")
        return 77
    problems = []
    with tempfile.TemporaryDirectory() as tmp:
        profile = "file://" + os.path.join(tmp, "profile")
        run = subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--norestore",
                              "--convert-to", "csv", "--outdir", os.path.join(tmp, "out")] + copies,
                             capture_output=True, text=True, timeout=300)
        if run.returncode != 0:
            problems.append("soffice ended with %d: %s" % (run.returncode, run.stdout + run.stderr))
        for copy in copies:
            csv = os.path.join(tmp, "out", os.path.splitext(os.path.basename(copy))[0] + ".csv")
            if not os.path.exists(csv) or os.path.getsize(csv) == 0:
                problems.append("LibreOffice did not convert %s: %s" % (copy, run.stdout + run.stderr))
    for p in problems:
        print(p)
    return 1 if problems else 0


def main(argv):
    if argv[1] == "--libreoffice":
        return libreoffice(argv[2:])
    source, copy, written = argv[1], argv[2], json.loads(argv[3])
    changed, dropped, target = set(), set(), None
    if "--cells-only" in argv:
        problems = cell_problems(source, copy, written)
        for p in problems:
            print(p)
        return 1 if problems else 0
    for arg in argv[4:]:
        if arg in ("--changed", "--dropped"):
            target = changed if arg == "--changed" else dropped
        else:
            target.add(arg)
    problems = parts_problems(source, copy, changed, dropped) + cell_problems(source, copy, written)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
