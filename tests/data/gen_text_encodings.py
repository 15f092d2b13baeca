#!/usr/bin/env python3
"""Writes the text fixtures of the encodings, byte by byte: the same lists in GBK and in the
Unicode forms that spreadsheet programs save, so that a conversion's result can be compared
with the GBK file.

text/gen_class_gbk.csv       GBK, CR LF; a quoted comma, a cell across two lines
text/gen_class_utf8bom.csv   the same as UTF-8 with a byte-order mark (Excel's "CSV UTF-8")
text/gen_class_utf8.csv      the same as UTF-8 without a mark (LibreOffice, WPS)
text/gen_class_ascii.csv     ASCII only
text/gen_marks_gbk.txt       GBK, tab-separated, CR LF; 三 (U+4E09) and 吉 (U+5409), whose
                             UTF-16 forms hold a 0x09 byte
text/gen_marks_utf16le.txt   the same as UTF-16 LE with a mark (Excel's "Unicode 文本")
text/gen_marks_utf16be.txt   the same as UTF-16 BE with a mark
text/gen_outside_gbk.csv     UTF-8 with a mark; six characters that GBK cannot hold, one in
                             a cell across two lines, one after a blank line
text/named/schema.ini        names the character set of the two files beside it:
text/named/gen_class_utf8.csv      UTF-8 without a mark, named ANSI
text/named/gen_marks_unicode.txt   UTF-16 LE without a mark, named Unicode

Run from this folder: python3 gen_text_encodings.py
"""
import os

CLASS = ('学号,姓名,班级,备注\r\n'
         '20230101,张三,初一1班,\r\n'
         '20230102,李吉,初一1班,"说明, 带逗号"\r\n'
         '20230103,王五,初一2班,"两行\r\n备注"\r\n')
MARKS = ('学号\t姓名\t科目\t成绩\r\n'
         '20230101\t张三\t语文\t90\r\n'
         '20230102\t李吉\t数学\t85\r\n'
         '20230103\t吉三\t英语\t优\r\n')
ASCII = 'id,name,class\r\n1,Zhang San,7A\r\n2,Li Ji,7B\r\n'
OUTSIDE = ('学号,姓名,备注\r\n'
           '20230101,张三,\r\n'
           '20230102,王\U0001F600,"两行\r\n备注\U00020000"\r\n'
           '\r\n'
           '20230103,李四,\U0001F389\r\n'
           '20230104,赵\u4DAE,\r\n'
           '20230105,钱七,\U0001F600\U0001F600\r\n')


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)


write('text/gen_class_gbk.csv', CLASS.encode('gbk'))
write('text/gen_class_utf8bom.csv', b'\xef\xbb\xbf' + CLASS.encode('utf-8'))
write('text/gen_class_utf8.csv', CLASS.encode('utf-8'))
write('text/gen_class_ascii.csv', ASCII.encode('ascii'))
write('text/gen_marks_gbk.txt', MARKS.encode('gbk'))
write('text/gen_marks_utf16le.txt', b'\xff\xfe' + MARKS.encode('utf-16-le'))
write('text/gen_marks_utf16be.txt', b'\xfe\xff' + MARKS.encode('utf-16-be'))
write('text/gen_outside_gbk.csv', b'\xef\xbb\xbf' + OUTSIDE.encode('utf-8'))
write('text/named/schema.ini',
      b'[gen_class_utf8.csv]\r\nCharacterSet=ANSI\r\n\r\n'
      b'[gen_marks_unicode.txt]\r\nCharacterSet=Unicode\r\n')
write('text/named/gen_class_utf8.csv', CLASS.encode('utf-8'))
write('text/named/gen_marks_unicode.txt', MARKS.encode('utf-16-le'))
