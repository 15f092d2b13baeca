/*
 * Tells from a path whether the capture program can use the database file, and words the message
 * when it cannot. The kind of the file and the encoding of a text file are checked apart, by
 * captureFileFinding and captureEncodingFinding, and each answers with an empty string when there
 * is nothing to say. No state is kept between calls.
 */
#include "mapping/capturefile.h"

#include "datasource/source.h"
#include "datasource/sourcekinds.h"
#include "datasource/textcorrection.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lumacard::mapping {

bool captureProgramReads(const QString& path)
{
    return fileKindOf(path).captureProgramReads;
}

QString captureCannotReadText(const QString& path)
{
    return u"拍照程序不能读取 .%1 文件：它的驱动程序只能读取 %2 文件（Excel 工作簿只到 97-2003 "
           u"格式）。"_s.arg(kindOf(path), captureProgramExtensions().join(u"、"_s));
}

QString captureFileFinding(const QString& path)
{
    if (path.isEmpty() || captureProgramReads(path))
        return {};
    return captureCannotReadText(path) +
           u"\n请在“搜索与显示设置”页中把选中的表另存为 .csv 文件，拍照程序就能读取它了。"_s;
}

QString encodingName(readers::TextEncoding encoding)
{
    switch (encoding) {
    case readers::TextEncoding::Utf8:
        return u"UTF-8"_s;
    case readers::TextEncoding::Utf16LE:
    case readers::TextEncoding::Utf16BE:
        return u"UTF-16"_s;
    case readers::TextEncoding::Ansi:
        break;
    }
    return {};
}

QString captureEncodingFinding(const QString& path)
{
    // The kind is tested first, so encodingToConvert gets the paths of text files only.
    if (path.isEmpty() || fileKindOf(path).source != SourceKind::TextFolder)
        return {};
    const readers::TextEncoding encoding = encodingToConvert(path);
    if (encoding == readers::TextEncoding::Ansi)
        return {};
    // Both values go into one arg call, so a file name that itself contains "%2" is shown as it is
    // and not filled with the encoding name.
    return u"数据库文件“%1”是 %2 编码，拍照程序按 GBK 编码读取它，其中的中文（包括字段名）都会成为"
           u"乱码，照片名、搜索和显示都会出错。\n请在“基本设置”页再选一次这个文件，把它转换为 GBK "
           u"编码；或在制作它的程序中把它另存为 GBK 编码的文件。"_s.arg(QFileInfo(path).fileName(),
                                                                        encodingName(encoding));
}

QString unconvertedEncodingNote(readers::TextEncoding encoding, bool declined)
{
    const QString name = encodingName(encoding);
    if (declined)
        return u"这个文件是 %1 编码，你选择了不转换为 GBK 编码，拍照程序读取它会出现乱码。要转换，"
               u"请再选一次这个文件。"_s.arg(name);
    return u"这个文件是 %1 编码，没有转换为 GBK 编码，拍照程序读取它会出现乱码。"_s.arg(name);
}

} // namespace lumacard::mapping
