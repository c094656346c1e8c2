#!/usr/bin/python3
"""Prints the first worksheet of a workbook as openpyxl reads it, as JSON: for each cell with a
value its value, type ("n" number, "s" text, "b" boolean, "f" formula, "d" date), boldness and
border style; the column widths; and the formulas of the sheet as written (data_only off)."""
import json
import sys

import openpyxl


def describe(path):
    wb = openpyxl.load_workbook(path)
    ws = wb.worksheets[0]
    cells = {}
    for row in ws.iter_rows():
        for c in row:
            if c.value is None and not c.has_style:
                continue
            border = c.border.left.style if c.border and c.border.left else None
            cells[c.coordinate] = {"v": c.value if not hasattr(c.value, "isoformat") else c.value.isoformat(),
                                   "t": c.data_type, "bold": bool(c.font and c.font.b), "border": border}
    widths = {k: d.width for k, d in ws.column_dimensions.items() if d.width}
    return {"cells": cells, "widths": widths, "sheet": ws.title}


if __name__ == "__main__":
    print(json.dumps(describe(sys.argv[1])))
