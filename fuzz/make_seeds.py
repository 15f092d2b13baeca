#!/usr/bin/env python3
"""Remakes the seed corpora in fuzz/corpus/ from the test fixtures.

    python3 fuzz/make_seeds.py

fuzz_compound and fuzz_biff get the small workbooks of tests/data/xls;
fuzz_xlsxzip the small workbooks of tests/data/xlsx, fuzz_xlsxsheet their worksheet parts;
fuzz_biff also their workbook streams on their own and Excel 2.1-4.0
worksheet files; fuzz_dbfheader the headers of tests/data/dbf; fuzz_textheader
the text fixtures with and without a schema.ini, in its input form (two
bytes giving the schema's length, the schema, then the file); fuzz_inifile a
few settings files; fuzz_probeprotocol (fuzz/corpus/probeprotocol) answers of each
shape as the probe writes them, its shape in the last bytes. Only the standard library
is needed.
"""

import hashlib
import io
import os
import shutil
import struct
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
CORPUS = os.path.join(ROOT, "fuzz", "corpus")
MAX_SEED = 24 * 1024


def put(target, data, name=None):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    name = name or hashlib.sha1(data).hexdigest()[:16]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def workbook_stream(data):
    """The Workbook or Book stream of a compound file (regular sectors or the
    mini stream), or None."""
    if data[:8] != bytes.fromhex("D0CF11E0A1B11AE1"):
        return None
    shift = struct.unpack_from("<H", data, 0x1E)[0]
    size = 1 << shift

    def sector(i):
        return data[(i + 1) * size:(i + 2) * size]

    count = struct.unpack_from("<I", data, 0x2C)[0]
    fat_ids = list(struct.unpack_from("<109I", data, 0x4C))[:count]
    fat = []
    for i in fat_ids:
        s = sector(i)
        fat += struct.unpack("<%dI" % (len(s) // 4), s)

    def chain(start):
        out = []
        while start < 0xFFFFFFFA and start < len(fat) and len(out) <= len(fat):
            out.append(start)
            start = fat[start]
        return out

    directory = b"".join(sector(i) for i in chain(struct.unpack_from("<I", data, 0x30)[0]))
    root_start, root_size = struct.unpack_from("<II", directory, 0x74)
    cutoff = struct.unpack_from("<I", data, 0x38)[0]
    for at in range(0, len(directory), 128):
        entry = directory[at:at + 128]
        length = struct.unpack_from("<H", entry, 0x40)[0]
        name = entry[:max(0, length - 2)].decode("utf-16-le", "replace")
        if entry[0x42] != 2 or name.lower() not in ("workbook", "book"):
            continue
        start, stream_size = struct.unpack_from("<II", entry, 0x74)
        if stream_size >= cutoff:
            return b"".join(sector(i) for i in chain(start))[:stream_size]
        mini_fat = []
        for i in chain(struct.unpack_from("<I", data, 0x3C)[0]):
            s = sector(i)
            mini_fat += struct.unpack("<%dI" % (len(s) // 4), s)
        container = b"".join(sector(i) for i in chain(root_start))[:root_size]
        out, current = b"", start
        while len(out) < stream_size and current < len(mini_fat):
            out += container[current * 64:(current + 1) * 64]
            current = mini_fat[current]
        return out[:stream_size]
    return None


def rec(kind, body):
    return struct.pack("<HH", kind, len(body)) + body


def legacy_files():
    gbk = "学号".encode("gbk")
    yield rec(0x0009, struct.pack("<HH", 2, 0x10)) + rec(0x0042, struct.pack("<H", 936)) + \
        rec(0x001E, b"\x07General") + rec(0x001E, b"\x08yyyy/m/d") + \
        rec(0x0000, struct.pack("<HHHH", 0, 2, 0, 4)) + \
        rec(0x0004, struct.pack("<HH", 0, 0) + b"\0\0\0" + bytes([len(gbk)]) + gbk) + \
        rec(0x0003, struct.pack("<HH", 0, 1) + b"\0\x01\0" + struct.pack("<d", 45306)) + \
        rec(0x0002, struct.pack("<HH", 0, 2) + b"\0\0\0" + struct.pack("<H", 7)) + \
        rec(0x0005, struct.pack("<HH", 0, 3) + b"\0\0\0\x01\x00") + \
        rec(0x0006, struct.pack("<HH", 1, 0) + b"\0\0\0" + bytes(6) + b"\xff\xff" +
            b"\0\x03\x1e\x03\x00") + rec(0x0007, b"\x02ok") + rec(0x000A, b"")
    for version, bof, formula in ((3, 0x0209, 0x0206), (4, 0x0409, 0x0406)):
        fmt = (lambda t: rec(0x041E, b"\0\0" + bytes([len(t)]) + t)) if version == 4 else \
            (lambda t: rec(0x001E, bytes([len(t)]) + t))
        xf = 0x0443 if version == 4 else 0x0243
        yield rec(bof, struct.pack("<HHH", 0, 0x10, 0)) + rec(0x0022, b"\x01\x00") + \
            fmt(b"General") + fmt(b"h:mm") + rec(xf, b"\0\0" + bytes(10)) + \
            rec(xf, b"\0\x01" + bytes(10)) + rec(0x0200, struct.pack("<HHHHH", 0, 2, 0, 4, 0)) + \
            rec(0x0204, struct.pack("<HHHH", 0, 0, 0, 3) + b"abc") + \
            rec(0x027E, struct.pack("<HHHI", 0, 1, 1, (12 << 2) | 2)) + \
            rec(0x0205, struct.pack("<HHHBB", 0, 2, 0, 7, 1)) + \
            rec(formula, struct.pack("<HHH", 0, 3, 0) + bytes(6) + b"\xff\xff" +
                b"\0\0\x03\x00\x1e\x03\x00") + rec(0x0207, b"\x02\x00hi") + rec(0x000A, b"")


def frame(kind, payload):
    return kind + struct.pack("<I", len(payload)) + payload


def text(value):
    units = value.encode("utf-16-le", "surrogatepass")
    return struct.pack("<I", len(units) // 2) + units


def names_frame(which, opened, error, names):
    listed = names if opened else []
    return frame(b"N", struct.pack("<BB", which, opened) + text(error) +
                 struct.pack("<I", len(listed)) + b"".join(text(n) for n in listed))


def row_frame(row, values):
    return frame(b"R", struct.pack("<QH", row, len(values)) + b"".join(text(v) for v in values))


def rows_end(opened, error, rows, stopped):
    return frame(b"E", struct.pack("<B", opened) + text(error) + struct.pack("<QB", rows, stopped))


def protocol_seeds():
    """Answers of fuzz_probeprotocol's shapes; the last bytes give the shape (0 to 5, 6 for
    positions), then cuts, the sink's stop, the columns, as FuzzedDataProvider takes them."""
    progress = frame(b"P", struct.pack("<Q", 4096))
    rows = row_frame(2, ["a", "b"]) + progress + row_frame(5, ["\u00e9\n", "2024/1/15"])
    tail = lambda shape, columns: bytes([0, 0, columns, shape])
    yield "tables", names_frame(0, 1, "", ["Sheet1$", "学生"]) + tail(0, 0)
    yield "tables-failed", names_frame(0, 0, "文件已损坏", []) + tail(0, 0)
    yield "fields", progress + names_frame(1, 1, "", ["学号", "姓名", "\ud800"]) + tail(1, 0)
    yield "header-row", names_frame(2, 1, "", ["ID", "", " x "]) + tail(2, 0)
    yield "rows", rows + rows_end(1, "", 2, 0) + tail(3, 2)
    yield "rows-limit", rows + frame(b"L", b"\x01") + tail(3, 2)
    yield "rows-none", rows_end(0, "没有这个表。", 0, 0) + tail(3, 1)
    yield "preview", names_frame(1, 1, "", ["a", "b"]) + rows + rows_end(1, "", 2, 1) + tail(4, 2)
    yield "overview", (names_frame(0, 1, "", ["Sheet1$"]) + names_frame(2, 1, "", ["a", "b"]) +
                       rows + rows_end(1, "", 2, 0) + tail(5, 2))
    yield "positions", b"0,3,1" + bytes([6])


def main():
    shutil.rmtree(os.path.join(CORPUS, "probeprotocol"), ignore_errors=True)
    for name, data in protocol_seeds():
        put("probeprotocol", data, name)
    # Only the corpora made here; the probe's seeds beside them are kept as they are.
    for target in ("fuzz_compound", "fuzz_biff", "fuzz_dbfheader", "fuzz_textheader",
                   "fuzz_inifile", "fuzz_xlsxzip", "fuzz_xlsxsheet"):
        if os.path.isdir(os.path.join(CORPUS, target)):
            shutil.rmtree(os.path.join(CORPUS, target))
    xls = os.path.join(DATA, "xls")
    for name in sorted(os.listdir(xls)):
        if not name.endswith(".xls"):
            continue
        data = open(os.path.join(xls, name), "rb").read()
        if len(data) <= MAX_SEED:
            put("fuzz_compound", data)
            put("fuzz_biff", data)
        stream = workbook_stream(data)
        if stream:
            put("fuzz_biff", stream[:MAX_SEED])
    for data in legacy_files():
        put("fuzz_biff", data)
        put("fuzz_biff", data[:len(data) // 2])

    xlsx = os.path.join(DATA, "xlsx")
    for name in sorted(os.listdir(xlsx)):
        if not name.endswith(".xlsx"):
            continue
        data = open(os.path.join(xlsx, name), "rb").read()
        if len(data) <= MAX_SEED:
            put("fuzz_xlsxzip", data)
        try:
            with zipfile.ZipFile(io.BytesIO(data)) as z:
                for entry in z.namelist():
                    if entry.startswith("xl/worksheets/") and z.getinfo(entry).file_size < 1 << 24:
                        put("fuzz_xlsxsheet", z.read(entry)[:MAX_SEED])
        except (zipfile.BadZipFile, OSError):
            pass

    dbf = os.path.join(DATA, "dbf")
    for name in sorted(os.listdir(dbf)):
        if name.endswith(".dbf"):
            data = open(os.path.join(dbf, name), "rb").read()
            header = struct.unpack_from("<H", data, 8)[0] if len(data) >= 10 else len(data)
            put("fuzz_dbfheader", data[:max(header, 32) + 64] if data[0] != 2 else data[:600])

    text = os.path.join(DATA, "text")
    schemas = [
        "",
        "[data.csv]\r\nColNameHeader=False\r\n",
        "[data.csv]\nFormat=TabDelimited\nCharacterSet=ANSI\n",
        "[data.csv]\nFormat=Delimited(;)\nTextDelimiter='\n",
        "[DATA.CSV]\nColNameHeader=True\nCol1=ID Integer\nCol2=\"First Name\" Text Width 20\n",
        "[other.csv]\nColNameHeader=False\n[data.csv]\nFormat=FixedLength\nCol1=Code Text Width 4\n",
        "[data.csv]\nCharacterSet=65001\n",
    ]
    for name in sorted(os.listdir(text)):
        if name.endswith((".csv", ".txt")):
            data = open(os.path.join(text, name), "rb").read()[:4096]
            put("fuzz_textheader", b"\xff\xff" + data)
            for schema in schemas[1:]:
                encoded = schema.encode("gbk")
                put("fuzz_textheader", struct.pack("<H", len(encoded)) + encoded + data)
    put("fuzz_textheader", b"\xff\xff" + '"编号","名,字"\r\n'.encode("gbk"))

    put("fuzz_inifile", b"[lumacard]\r\nDataBase=class.mdb\r\nTable=1\r\n\r\n[other]\r\nx=1")
    put("fuzz_inifile", "; 注释\n[显示]\nTitle=\"照相\"\n[lumacard]\r\nSearchName1 = 学号\r".encode("gbk"))
    put("fuzz_inifile", b"[a]\r\n[A]\r\nk=v\r\nk=w\r\n[b]\r\n=x\r\n;c=d\r\n")


if __name__ == "__main__":
    main()
