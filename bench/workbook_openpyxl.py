#!/usr/bin/python3
"""The baseline of the workbook benchmark: the same work with openpyxl. Prints its seconds."""
import sys
import time

import openpyxl

source, copy = sys.argv[1], sys.argv[2]
start = time.perf_counter()
wb = openpyxl.load_workbook(source)
ws = wb.worksheets[0]
for r in range(2, ws.max_row + 1):
    manufacturer = ws.cell(r, 2).value
    reference = ws.cell(r, 3).value
    price = ws.cell(r, 5).value
    ws.cell(r, 5).value = (r % 1000) * 1.25
wb.save(copy)
print("%.3f" % (time.perf_counter() - start))
