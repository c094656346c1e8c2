#!/usr/bin/python3
"""Writes the fixture workbooks of the workbook tests into this folder. Run once by hand (the
results are checked in): ./make-fixtures.py. Needs python3-openpyxl, libxlsxwriter-dev, gcc and,
for the LibreOffice-written files, soffice."""
import datetime
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

import openpyxl
from openpyxl.chart import BarChart, Reference
from openpyxl.chartsheet import Chartsheet
from openpyxl.comments import Comment
from openpyxl.formatting.rule import CellIsRule
from openpyxl.styles import Font, PatternFill
from openpyxl.worksheet.datavalidation import DataValidation

HERE = os.path.dirname(os.path.abspath(__file__))
FIXED_TIME = (2024, 1, 2, 3, 4, 6)


def png(width=2, height=2):
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def price_rows(ws):
    ws.append(["artid", "manufacturer", "reference", "name", "price"])
    ws.append([1001, "BOSCH", "0 986 424 815", "Brake pad", 0])
    ws.append([1002, "FEBI", "01089", "Oil filter", 12.5])
    ws.append([1003, "MANN-FILTER", "W 712/75", "Oil filter", None])
    ws.append([])  # an empty row
    ws.append([1004, "TRW", "GDB1550", "Brake pad", "n/a"])


def openpyxl_book(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Prices"
    price_rows(ws)
    ws["AB1"] = "remark"  # a header beyond Z
    ws["AB2"] = "check"
    ws["B8"] = datetime.datetime(2024, 3, 15)
    ws["C8"] = True
    ws["E8"] = "=SUM(E2:E6)"  # openpyxl stores no cached value
    ws.merge_cells("B10:D10")
    ws["B10"] = "merged note"
    ws["C2"].comment = Comment("checked by hand", "tests")
    ws["B11"] = "site"
    ws["B11"].hyperlink = "https://parts.example/bosch"
    ws["A1"].font = Font(bold=True)
    ws["E3"].fill = PatternFill("solid", fgColor="FFFF00")
    ws.column_dimensions["B"].width = 20
    ws.freeze_panes = "A2"
    dv = DataValidation(type="decimal", operator="greaterThanOrEqual", formula1="0")
    ws.add_data_validation(dv)
    dv.add("E2:E100")
    ws.conditional_formatting.add("E2:E100", CellIsRule(operator="greaterThan", formula=["100"],
                                                        fill=PatternFill("solid", fgColor="FF0000")))
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=5, min_row=1, max_row=4), titles_from_data=True)
    ws.add_chart(chart, "H2")
    notes = wb.create_sheet("Notes")
    notes["A1"] = "second sheet"
    notes["A2"] = "=Prices!E3*2"
    wb.save(path)


def openpyxl_chartsheet_first(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    price_rows(ws)
    cs = wb.create_chartsheet("Chart", 0)  # the chart sheet comes first
    chart = BarChart()
    chart.add_data(Reference(ws, min_col=5, min_row=1, max_row=4), titles_from_data=True)
    cs.add_chart(chart)
    wb.save(path)


def write_zip(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            info = zipfile.ZipInfo(name, FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text)


CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">\
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>\
<Default Extension="xml" ContentType="application/xml"/>\
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>\
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>\
<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>\
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>\
{extra}</Types>"""
ROOT_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>\
</Relationships>"""
WORKBOOK_RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">\
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>\
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>\
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>\
{extra}</Relationships>"""
STYLES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">\
<numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/></numFmts>\
<fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts>\
<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>\
<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>\
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>\
<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>\
<xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/>\
<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>\
<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>\
</styleSheet>"""


def handmade_formulas(path):
    """Shared formulas, a calculation chain, rich and phonetic text, inline strings, errors."""
    sst = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="7" uniqueCount="7">\
<si><t>manufacturer</t></si><si><t>reference</t></si><si><t>price</t></si>\
<si><r><rPr><b/></rPr><t>BO</t></r><r><t xml:space="preserve">SCH </t></r><rPh sb="0" eb="1"><t>PHONETIC</t></rPh></si>\
<si><t>0 986 424 815</t></si><si><t>line_x000D_break &amp; more</t></si><si><t>total</t></si></sst>"""
    sheet = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" \
xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">\
<dimension ref="A1:E7"/><sheetViews><sheetView workbookViewId="0"/></sheetViews>\
<sheetFormatPr defaultRowHeight="15"/><cols><col min="4" max="4" width="12" style="2" customWidth="1"/></cols>\
<sheetData>\
<row r="1" spans="1:5"><c r="A1" t="s" s="1"><v>0</v></c><c r="B1" t="s" s="1"><v>1</v></c><c r="C1" t="s" s="1"><v>2</v></c></row>\
<row r="2" spans="1:5"><c r="A2" t="s"><v>3</v></c><c r="B2" t="s"><v>4</v></c><c r="C2" s="2"><v>10</v></c>\
<c r="E2"><f t="shared" ref="E2:E5" si="0">C2*2</f><v>20</v></c></row>\
<row r="3" spans="1:5"><c r="A3" t="inlineStr"><is><t>FEBI</t></is></c><c r="B3" t="s"><v>5</v></c><c r="C3" s="2"><v>12.300000000000001</v></c>\
<c r="E3"><f t="shared" si="0"/><v>24.6</v></c></row>\
<row r="4" spans="1:5"><c r="A4" t="e"><v>#N/A</v></c><c r="B4" t="b"><v>1</v></c><c r="C4"><v>1E+20</v></c>\
<c r="E4"><f t="shared" si="0"/><v>2E+20</v></c></row>\
<row r="5" spans="1:5"><c r="A5" t="str"><f>"BO"&amp;"SCH"</f><v>BOSCH</v></c><c r="C5"><v>0.1</v></c>\
<c r="E5"><f t="shared" si="0"/><v>0.2</v></c></row>\
<row r="7"><c r="A7" t="s"><v>6</v></c><c r="C7"><f>SUM(C2:C5)</f><v>1E+20</v></c>\
<c r="E7"><f t="shared" ref="E7:F7" si="1">SUM(E2:E5)</f><v>2E+20</v></c><c r="F7"><f t="shared" si="1"/><v>0</v></c></row>\
</sheetData><mergeCells count="1"><mergeCell ref="A7:B7"/></mergeCells>\
<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>"""
    workbook = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" \
xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">\
<bookViews><workbookView/></bookViews><sheets><sheet name="Prices" sheetId="1" r:id="rId1"/></sheets>\
<calcPr calcId="191029"/></workbook>"""
    calc_chain = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">\
<c r="E2" i="1"/><c r="E3"/><c r="E4"/><c r="E5"/><c r="A5"/><c r="C7"/><c r="E7"/><c r="F7"/></calcChain>"""
    write_zip(path, [
        ("[Content_Types].xml", CONTENT_TYPES.format(extra='<Override PartName="/xl/calcChain.xml" ContentType='
                                                     '"application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/>')),
        ("_rels/.rels", ROOT_RELS),
        ("xl/workbook.xml", workbook),
        ("xl/_rels/workbook.xml.rels", WORKBOOK_RELS.format(extra='<Relationship Id="rId4" Type="http://schemas.'
                                                           'openxmlformats.org/officeDocument/2006/relationships/calcChain" '
                                                           'Target="calcChain.xml"/>')),
        ("xl/worksheets/sheet1.xml", sheet),
        ("xl/sharedStrings.xml", sst),
        ("xl/styles.xml", STYLES),
        ("xl/calcChain.xml", calc_chain),
    ])


def handmade_prefixed(path):
    """Prefixed elements, no dimension element, rows and cells without references, CR LF text."""
    sst = """<?xml version="1.0" encoding="UTF-8"?>\r
<x:sst xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">\r
<x:si><x:t>manufacturer</x:t></x:si><x:si><x:t>reference</x:t></x:si><x:si><x:t>BOSCH</x:t></x:si>\r
</x:sst>"""
    sheet = """<?xml version="1.0" encoding="UTF-8"?>\r
<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main">\r
  <x:sheetData>\r
    <x:row><x:c t="s"><x:v>0</x:v></x:c><x:c t="s"><x:v>1</x:v></x:c></x:row>\r
    <x:row><x:c t="s"><x:v>2</x:v></x:c><x:c><x:v>42</x:v></x:c></x:row>\r
    <x:row r="5" customFormat="1" s="1"><x:c r="B5"><x:v>7</x:v></x:c></x:row>\r
    <x:row><x:c t="inlineStr"><x:is><x:t>after 5</x:t></x:is></x:c></x:row>\r
  </x:sheetData>\r
  <!-- a comment the copy keeps -->\r
</x:worksheet>"""
    workbook = """<?xml version="1.0" encoding="UTF-8"?>
<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" \
xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">\
<x:sheets><x:sheet name="Data" sheetId="1" r:id="rId1"/></x:sheets></x:workbook>"""
    write_zip(path, [
        ("[Content_Types].xml", CONTENT_TYPES.format(extra="")),
        ("_rels/.rels", ROOT_RELS),
        ("xl/workbook.xml", workbook),
        ("xl/_rels/workbook.xml.rels", WORKBOOK_RELS.format(extra="")),
        ("xl/worksheets/sheet1.xml", sheet),
        ("xl/sharedStrings.xml", sst),
        ("xl/styles.xml", STYLES),
    ])


def csv_files():
    bom, crlf = "\ufeff", "\r\n"
    parts = ['"artid";"manufacturer";"reference";"name";"price"',
             '1001;"BOSCH";="0 986 424 815";"Brake pad";0',
             '1002;"FEBI "BILSTEIN"";="01089";"Oil filter";0',
             '1003;"MANN-FILTER";="W 712/75";"";12,50']
    with open(os.path.join(HERE, "parts-table.csv"), "w", encoding="utf-8", newline="") as f:
        f.write(bom + crlf.join(parts) + crlf)
    comma = ('manufacturer,reference,price,note\n'
             'BOSCH,"0 986, 424",1.5,"two\nlines"\n'
             '"He said ""hi""",007,-3,\n')
    with open(os.path.join(HERE, "comma.csv"), "w", encoding="utf-8", newline="") as f:
        f.write(comma)
    with open(os.path.join(HERE, "tab.tsv"), "w", encoding="utf-8", newline="") as f:
        f.write("manufacturer\treference\tprice\nTRW\tGDB1550\t9\n")
    with open(os.path.join(HERE, "ansi.csv"), "wb") as f:
        f.write("manufacturer;reference;price\r\nCitro\u00ebn;A1;1\r\n".encode("cp1252"))


def libreoffice_files(source):
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not found: the LibreOffice fixtures are left as they are")
        return
    with tempfile.TemporaryDirectory() as tmp:
        profile = "file://" + os.path.join(tmp, "profile")
        for fmt in ("xlsx", "xls", "ods"):
            subprocess.run([soffice, "-env:UserInstallation=" + profile, "--headless", "--convert-to", fmt,
                            "--outdir", tmp, source], check=True, stdout=subprocess.DEVNULL)
            shutil.copy(os.path.join(tmp, "lo-source." + fmt), os.path.join(HERE, "libreoffice." + fmt))


def xlsxwriter_files():
    with tempfile.TemporaryDirectory() as tmp:
        program = os.path.join(tmp, "make")
        flags = subprocess.run(["pkg-config", "--cflags", "--libs", "xlsxwriter"], check=True,
                               capture_output=True, text=True).stdout.split()
        subprocess.run(["gcc", os.path.join(HERE, "make-xlsxwriter-fixtures.c"), "-o", program] + flags, check=True)
        image = os.path.join(tmp, "red.png")
        with open(image, "wb") as f:
            f.write(png())
        vba = os.path.join(tmp, "vbaProject.bin")
        with open(vba, "wb") as f:
            f.write(b"\xd0\xcf\x11\xe0 stand-in for a VBA project")
        subprocess.run([program, HERE, image, vba], check=True)


def main():
    openpyxl_book(os.path.join(HERE, "openpyxl.xlsx"))
    openpyxl_chartsheet_first(os.path.join(HERE, "openpyxl-chartsheet-first.xlsx"))
    handmade_formulas(os.path.join(HERE, "handmade-formulas.xlsx"))
    handmade_prefixed(os.path.join(HERE, "handmade-prefixed.xlsx"))
    csv_files()
    xlsxwriter_files()
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "lo-source.xlsx")
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = "Prices"
        price_rows(ws)
        ws["E8"] = "=SUM(E2:E6)"
        ws["B8"] = datetime.datetime(2024, 3, 15)
        ws.merge_cells("B10:D10")
        ws["B10"] = "merged note"
        wb.create_sheet("Notes")["A1"] = "second sheet"
        wb.save(source)
        libreoffice_files(source)


if __name__ == "__main__":
    sys.exit(main())
