#!/usr/bin/env python3
"""Checks the layout of every Windows DLL and EXE in an unpacked SDK folder.

    check-sdk-binaries.py SDK_FOLDER

A PE file whose sections or symbol table do not end where its headers say has
lost or gained bytes after linking. Every such file is named with what is wrong;
nothing is changed. Exit code 0 when every file is sound, 1 otherwise.
"""

import os
import struct
import sys


def layout_problem(data):
    """None when the PE layout is consistent, else what is wrong."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        return "no MZ header"
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if pe + 24 > len(data) or data[pe:pe + 4] != b"PE\0\0":
        return "no PE header"
    sections, _, symbols, symbol_count, optional_size = struct.unpack_from("<HIIIH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic != 0x20B:
        return "not a PE32+ file"
    headers = []
    for i in range(sections):
        _, virtual_size, rva, raw_size, raw_offset = struct.unpack_from(
            "<8sIIII", data, optional + optional_size + 40 * i)
        if raw_size and raw_offset + raw_size > len(data):
            return "a section runs past the end of the file"
        headers.append((rva, virtual_size, raw_offset, raw_size))
    if symbols:
        table = symbols + 18 * symbol_count
        if table + 4 > len(data):
            return "the symbol table runs past the end of the file"
        string_table = struct.unpack_from("<I", data, table)[0]
        if table + string_table != len(data):
            return "the string table does not end at the end of the file"
    # The thread-local storage directory must point into the file's own image.
    directories = struct.unpack_from("<I", data, optional + 108)[0]
    if directories > 9:
        tls_rva, tls_size = struct.unpack_from("<II", data, optional + 112 + 8 * 9)
        if tls_size:
            image_base = struct.unpack_from("<Q", data, optional + 24)[0]
            image_size = struct.unpack_from("<I", data, optional + 56)[0]
            offset = next((raw + tls_rva - rva for rva, size, raw, raw_size in headers
                           if rva <= tls_rva < rva + max(size, raw_size)), None)
            if offset is None or offset + 16 > len(data):
                return "the TLS directory lies outside the sections"
            start, end = struct.unpack_from("<QQ", data, offset)
            if not (image_base <= start <= end <= image_base + image_size):
                return "the TLS directory holds no addresses of this image"
    return None


def main():
    args = sys.argv[1:]
    if len(args) != 1:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    failed = False
    for folder, _, names in sorted(os.walk(args[0])):
        for name in sorted(names):
            if not name.lower().endswith((".dll", ".exe")):
                continue
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            problem = layout_problem(data)
            if problem is not None:
                print(f"{path}: damaged ({problem})", file=sys.stderr)
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
