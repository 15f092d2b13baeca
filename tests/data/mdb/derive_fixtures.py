#!/usr/bin/env python3
"""Makes the derived test databases of this folder from the copied ones.

designOrderV2000.mdb   delColTestV2000.mdb with the 2nd and 3rd column
                       descriptors (and their names) of Table1 swapped: the
                       design order becomes id, data, id2, data2 while the
                       column numbers (data order) still give id, id2, data, data2.
gbkNamesV1997.mdb      charsetGBK.mdb with the table renamed 学生表 and the
                       column field1 renamed 班级名, as GBK bytes (same lengths).
gbkPasswordV1997.mdb   charsetGBK.mdb with the Jet 3 database password 密码Ab
                       (GBK bytes) in the masked header.

Run from this folder: python3 derive_fixtures.py
"""
import struct


def rc4(key, length):
    s = list(range(256))
    j = 0
    for i in range(256):
        j = (j + s[i] + key[i % len(key)]) % 256
        s[i], s[j] = s[j], s[i]
    i = j = 0
    out = []
    for _ in range(length):
        i = (i + 1) % 256
        j = (j + s[i]) % 256
        s[i], s[j] = s[j], s[i]
        out.append(s[(s[i] + s[j]) % 256])
    return out


def swap_columns_jet4(data, page, first):
    """Swaps descriptors `first` and `first + 1` of a one-page Jet 4 TDEF."""
    size = 4096
    base = page * size
    pg = data[base:base + size]
    assert pg[0] == 0x02 and struct.unpack_from('<I', pg, 4)[0] == 0
    ncols = struct.unpack_from('<H', pg, 45)[0]
    nridx = struct.unpack_from('<I', pg, 51)[0]
    desc = 63 + 12 * nridx
    a, b = desc + 25 * first, desc + 25 * (first + 1)
    pg[a:a + 25], pg[b:b + 25] = pg[b:b + 25], pg[a:a + 25]
    pos = desc + 25 * ncols
    names = []
    for _ in range(ncols):
        length = struct.unpack_from('<H', pg, pos)[0]
        names.append(bytes(pg[pos:pos + 2 + length]))
        pos += 2 + length
    start = desc + 25 * ncols
    names[first], names[first + 1] = names[first + 1], names[first]
    joined = b''.join(names)
    pg[start:start + len(joined)] = joined
    data[base:base + size] = pg


def replace_all(data, old, new, count):
    assert len(old) == len(new)
    found = data.count(old)
    assert found == count, (old, found)
    return data.replace(old, new)


def main():
    data = bytearray(open('delColTestV2000.mdb', 'rb').read())
    swap_columns_jet4(data, 24, 1)
    open('designOrderV2000.mdb', 'wb').write(data)

    source = open('charsetGBK.mdb', 'rb').read()
    data = replace_all(source, b'table1', '学生表'.encode('gbk'), 1)
    data = replace_all(data, b'field1', '班级名'.encode('gbk'), 2)
    open('gbkNamesV1997.mdb', 'wb').write(data)

    data = bytearray(source)
    mask = rc4([0xC7, 0xDA, 0x39, 0x6B], 126)
    password = '密码Ab'.encode('gbk')
    for i, byte in enumerate(password):
        offset = 0x42 + i
        assert data[offset] ^ mask[offset - 0x18] == 0
        data[offset] = byte ^ mask[offset - 0x18]
    open('gbkPasswordV1997.mdb', 'wb').write(data)


if __name__ == '__main__':
    main()
