#!/usr/bin/python3
"""Makes the .xlsx test workbooks of this folder, and the .xls copies they are compared with.

    /usr/bin/python3 gen_xlsx_fixtures.py   (Debian's python; needs python3-openpyxl and
                                       libreoffice-calc for soffice)

openpyxl_roster.xlsx  written by openpyxl: a roster with text, numbers, dates (built-in and
                      custom formats), booleans and errors; a shared string table of several
                      inflate blocks; a hidden and a very hidden sheet; a sheet whose first
                      row is empty; a sheet whose name needs quotes.
lo_roster.xlsx        the same workbook written by LibreOffice Calc (soffice --convert-to).
*.xls                 each of the two saved as Excel 97-2003 by LibreOffice Calc.
openpyxl_long.xlsx    one sheet of 70,000 rows below its header (more than an .xls holds).
hand_cells.xlsx       written here by hand: inline strings, rich text with phonetic runs,
                      _xHHHH_ escapes, cells and rows without positions, formula results,
                      an ISO date cell, the 1904 date system, a part named by an absolute
                      target, a chart sheet before the worksheet (not listed).
Hostile files made from hand_cells.xlsx (each must be refused with a message):
cut.xlsx              the file cut in the middle.
bomb_styles.xlsx      styles.xml inflates to 80 MiB (more than a small part may have).
bomb_gigabytes.xlsx   the sheet declares 3 GiB (local header and central directory).
lying_smaller.xlsx    the sheet's declared size (local and central) smaller than it is.
lying_larger.xlsx     the sheet's declared size larger than it is.
lying_local.xlsx      the local header's size differs from the central directory's.
dtd_entities.xlsx     workbook.xml declaring nested entities and an external one.
long_text.xlsx        a sheet with a text run of 5 MiB.
"""
import datetime
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

import openpyxl

HERE = os.path.dirname(os.path.abspath(__file__))


def roster():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "学生名单"
    ws.append(["学号", "姓名", "班级", "出生日期", "入学时间", "分数", "在校", "备注", " 空格 "])
    for i in range(1, 41):
        ws.append([20230100 + i, "学生%d" % i, "高一(%d)班" % (i % 4 + 1),
                   datetime.date(2008, 1 + i % 12, 1 + i % 28),
                   datetime.datetime(2023, 9, 1, 8, i % 60, 0),
                   round(60 + i * 0.75, 2), i % 3 != 0, "#DIV/0!" if i == 7 else None,
                   1.0 / 3 if i == 1 else -i * 100])
    for row in ws.iter_rows(min_row=2, min_col=4, max_col=4):
        row[0].number_format = "yyyy/m/d"
    for row in ws.iter_rows(min_row=2, min_col=5, max_col=5):
        row[0].number_format = "yyyy-mm-dd hh:mm"
    ws["D3"].number_format = "mm-dd-yy"  # built-in 14
    ws.cell(row=45, column=2, value="在空行之后")

    many = wb.create_sheet("字符串表")
    many.append(["编号", "说明"])
    for i in range(4000):
        many.append([i, "第%05d条：共享字符串表中的一段较长的说明文字，用来把表撑过一个解压块" % i])

    hidden = wb.create_sheet("隐藏")
    hidden.sheet_state = "hidden"
    hidden.append(["隐藏的字段", "B"])
    hidden.append(["x", 1])
    very = wb.create_sheet("Very")
    very.sheet_state = "veryHidden"
    very.append(["v1"])

    empty_first = wb.create_sheet("空首行")
    empty_first["A2"] = "第二行"
    empty_first["C3"] = 3

    quoted = wb.create_sheet("My Sheet")
    quoted.append(["a", None, "c"])
    quoted.append([True, False, 0.1])

    return wb


def long_sheet():
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "长表"
    ws.append(["序号", "组"])
    for i in range(1, 70001):
        ws.append([i, "组%d" % (i % 10)])
    return wb


def convert(source, kind, folder):
    subprocess.run(["soffice", "--headless", "--convert-to", kind, "--outdir", folder, source],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


HAND_PARTS = {
    "[Content_Types].xml": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>
</Types>""",
    "_rels/.rels": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>""",
    "xl/workbook.xml": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<workbookPr date1904="1"/>
<sheets><sheet name="Chart" sheetId="2" rel:id="rIdChart"/><sheet name="Cells" sheetId="1" rel:id="rIdSheet"/></sheets>
</workbook>""",
    "xl/_rels/workbook.xml.rels": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rIdSheet" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet1.xml"/>
<Relationship Id="rIdChart" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>
<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
<Relationship Id="rIdLink" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://example.invalid/" TargetMode="External"/>
</Relationships>""",
    "xl/styles.xml": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="1"><numFmt numFmtId="170" formatCode="[$-804]yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/></numFmts>
<cellStyleXfs count="1"><xf numFmtId="0"/></cellStyleXfs>
<cellXfs count="4"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="170"/><xf numFmtId="21"/></cellXfs>
</styleSheet>""",
    "xl/worksheets/sheet1.xml": """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<dimension ref="A1:F4"/>
<sheetData>
<row><c t="inlineStr"><is><t>编号</t></is></c><c t="inlineStr"><is><r><t>姓</t></r><r><rPr><b/></rPr><t>名</t></r><rPh sb="0" eb="1"><t>セイメイ</t></rPh></is></c><c t="inlineStr"><is><t xml:space="preserve"> 换_x000D_行 </t></is></c><c t="str"><f>"公"&amp;"式"</f><v>公式</v></c><c r="E1" t="inlineStr"><is><t>日期</t></is></c><c t="inlineStr"><is><t>a_x005F_x0041_b</t></is></c></row>
<row r="3"><c r="A3"><v>1</v></c><c r="B3" t="e"><v>#REF!</v></c><c r="C3" t="b"><v>1</v></c><c r="D3" t="e"><v>#GETTING_DATA</v></c><c r="E3" s="1"><v>0</v></c><c r="F3" s="2"><v>43000.5</v></c></row>
<row r="4"><c r="A4"><v>2.5E-3</v></c><c r="B4" t="d"><v>2024-01-15T08:30:00</v></c><c r="C4" s="3"><v>0.25</v></c><c r="E4" s="1"/><c r="F4"><f>1/0</f></c></row>
</sheetData>
</worksheet>""",
}


def write_zip(path, parts, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", method) as z:
        for name, text in parts.items():
            z.writestr(name, text.encode("utf-8") if isinstance(text, str) else text)


def entry_offsets(data, name):
    """Offsets of the local header and the central directory header of entry `name`."""
    name = name.encode()
    central = data.rfind(b"PK\x01\x02" + b"", 0)
    at = data.find(b"PK\x01\x02")
    while at >= 0:
        length = struct.unpack_from("<H", data, at + 28)[0]
        if data[at + 46:at + 46 + length] == name:
            return struct.unpack_from("<I", data, at + 42)[0], at
        at = data.find(b"PK\x01\x02", at + 4)
    raise KeyError(name)


def patch_size(data, name, size, local=True, central=True):
    data = bytearray(data)
    local_at, central_at = entry_offsets(data, name)
    if local:
        struct.pack_into("<I", data, local_at + 22, size)
    if central:
        struct.pack_into("<I", data, central_at + 24, size)
    return bytes(data)


def hostile():
    base = os.path.join(HERE, "hand_cells.xlsx")
    data = open(base, "rb").read()
    open(os.path.join(HERE, "cut.xlsx"), "wb").write(data[:len(data) // 2])

    parts = dict(HAND_PARTS)
    parts["xl/styles.xml"] = HAND_PARTS["xl/styles.xml"].replace(
        "</styleSheet>", " " * (80 << 20) + "</styleSheet>")
    write_zip(os.path.join(HERE, "bomb_styles.xlsx"), parts)

    sheet = "xl/worksheets/sheet1.xml"
    open(os.path.join(HERE, "bomb_gigabytes.xlsx"), "wb").write(patch_size(data, sheet, 3 << 30))
    real = len(HAND_PARTS[sheet].encode())
    open(os.path.join(HERE, "lying_smaller.xlsx"), "wb").write(patch_size(data, sheet, 200))
    open(os.path.join(HERE, "lying_larger.xlsx"), "wb").write(patch_size(data, sheet, real + 5000))
    open(os.path.join(HERE, "lying_local.xlsx"), "wb").write(
        patch_size(data, sheet, real + 1, central=False))

    parts = dict(HAND_PARTS)
    parts["xl/workbook.xml"] = HAND_PARTS["xl/workbook.xml"].replace(
        '<workbook ', '<!DOCTYPE workbook [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;'
        '&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">'
        '<!ENTITY x SYSTEM "file:///etc/passwd">]>\n<workbook ', 1).replace(
        'name="Cells"', 'name="&c;&x;"')
    write_zip(os.path.join(HERE, "dtd_entities.xlsx"), parts)

    parts = dict(HAND_PARTS)
    parts[sheet] = HAND_PARTS[sheet].replace("<t>编号</t>", "<t>" + "长" * (5 << 20) + "</t>")
    write_zip(os.path.join(HERE, "long_text.xlsx"), parts)


def main():
    os.chdir(HERE)
    roster().save("openpyxl_roster.xlsx")
    long_sheet().save("openpyxl_long.xlsx")
    write_zip("hand_cells.xlsx", HAND_PARTS)
    with tempfile.TemporaryDirectory() as work:
        convert("openpyxl_roster.xlsx", "xlsx:Calc MS Excel 2007 XML", work)
        shutil.move(os.path.join(work, "openpyxl_roster.xlsx"), "lo_roster.xlsx")
    for name in ("openpyxl_roster", "lo_roster"):
        convert(name + ".xlsx", "xls:MS Excel 97", HERE)
    hostile()


if __name__ == "__main__":
    main()
