#!/usr/bin/env python3
"""Writes the roster fixtures of the row readers and the photo name check, byte by byte.

text/gen_roster_gbk.csv  GBK, CR LF, a header line; a photo name that occurs twice in one
                         folder, once more in another letter case and once in full-width
                         letters; empty names, folders and search values; names and
                         folders that Windows refuses; a quoted cell with a comma, one with
                         doubled quotes, one across two lines; a blank line.
dbf/gen_roster.dbf       dBASE III, language driver 0x4D (GBK), GBK field names; the same
                         kinds of rows, two deleted records (one of them would collide),
                         numeric, date and logical fields.
text/gen_rounded_ids.csv GBK, CR LF: identity card numbers as a spreadsheet saves a column of
                         numbers: rounded to what the cell showed (1.10101E+17), to the 15
                         digits it keeps (1.10101200001011E+17), and one kept as text.

Run from this folder: python3 gen_rows_fixtures.py
"""
import struct

ROSTER = [
    # number, name, class, note
    ("20230101", "张三", "初一1班", ""),
    ("20230102", "李四", "初一1班", "说明, 带逗号"),
    ("20230103", "张三", "初一1班", ""),
    ("20230104", "", "初一2班", ""),
    ("20230105", "王五", "3/2", ""),
    ("20230106", '赵"六"', "初一:1", ""),
    None,  # a blank line
    ("20230107", "CON", "初一2班", "两行\r\n备注"),
    ("20230108", "zhang", "初一2班", ""),
    ("20230109", "ZHANG", "初一2班", ""),
    ("20230110", "ｚｈａｎｇ", "初一2班", ""),
    ("", "孙七", "初一2班", ""),
    ("20230112", "吴九", "初一2班.", ""),
    ("20230113", "郑十", "", ""),
]


def csv_cell(text):
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def write_csv(path):
    lines = ["学号,姓名,班级,备注"]
    for row in ROSTER:
        lines.append("" if row is None else ",".join(csv_cell(c) for c in row))
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("gbk"))


def write_dbf(path):
    fields = [  # name, type, length, decimals
        ("学号", b"C", 10, 0),
        ("姓名", b"C", 20, 0),
        ("班级", b"C", 12, 0),
        ("生日", b"D", 8, 0),
        ("在校", b"L", 1, 0),
        ("身高", b"N", 6, 2),
    ]
    records = [  # deleted, values
        (False, ["20230101", "张三", "初一1班", "20100105", "T", "  1.50"]),
        (False, ["20230102", "李四", "初一1班", "20100230", "F", "  1.62"]),
        (True, ["20230199", "李四", "初一1班", "20100101", "T", "  1.40"]),
        (False, ["20230103", "张三", "初一1班", "", "?", ""]),
        (False, ["20230104", "", "初一2班", "20091231", "Y", "  1.55"]),
        (False, ["20230105", "王五", "3/2", "20100101", "N", " 12.00"]),
        (True, ["20230106", "删除", "初一2班", "", " ", ""]),
        (False, ["", "CON.jpg", "初一2班.", "", " ", ""]),
    ]
    record_length = 1 + sum(f[2] for f in fields)
    header_length = 32 + 32 * len(fields) + 1
    head = struct.pack("<B3BIHH", 0x03, 124, 1, 1, len(records), header_length, record_length)
    head += bytes(17) + bytes([0x4D]) + bytes(2)
    assert len(head) == 32
    descriptors = b""
    for name, kind, length, decimals in fields:
        encoded = name.encode("gbk")
        descriptors += encoded + bytes(11 - len(encoded)) + kind + bytes(4)
        descriptors += bytes([length, decimals]) + bytes(14)
    body = b""
    for deleted, values in records:
        body += b"*" if deleted else b" "
        for (name, kind, length, decimals), value in zip(fields, values):
            encoded = value.encode("gbk")
            assert len(encoded) <= length
            if kind == b"N":
                body += encoded.rjust(length, b" ")
            else:
                body += encoded.ljust(length, b" ")
    with open(path, "wb") as f:
        f.write(head + descriptors + b"\r" + body + b"\x1a")


def write_rounded_csv(path):
    lines = [
        "学号,姓名,身份证号",
        "20230101,张三,1.10101E+17",
        "20230102,李四,110101200001011234",
        "20230103,王五,1.10101200001011E+17",
    ]
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("gbk"))


write_csv("text/gen_roster_gbk.csv")
write_rounded_csv("text/gen_rounded_ids.csv")
write_dbf("dbf/gen_roster.dbf")
