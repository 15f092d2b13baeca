/*
 * Turns the header of a dBASE or FoxPro table into a Table: version, code page, record count and
 * sizes, and each field with its place in the record. parseTable works on bytes alone, while
 * openTable finds the file through tablePath, hands its first bytes to parseTable and then fills
 * in the path. The version byte is looked at first, because dBASE II keeps its counts and
 * descriptors at other offsets than the later formats. The code page has to be set before the
 * first addField, which decodes names with it. Failures give nullopt and a message in error, which
 * must point to a string.
 */
#include "datasource/readers/dbfformat.h"

#include "datasource/readers/textcodepage.h"
#include "datasource/readers/textfolder.h"

#include <QFile>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace lumacard::readers::dbf {

namespace {

constexpr qsizetype kMainHeader = 32;
constexpr qsizetype kDescriptor = 32;
constexpr qsizetype kNameSlot = 11;
// Visual FoxPro keeps this many bytes between the end of the descriptors and the first record;
// they hold no fields.
constexpr qsizetype kBacklink = 263;
// The header length is stored in 16 bits, so no header can be longer than this.
constexpr qsizetype kMaxHeaderLength = 0xFFFF;
// dBASE II: descriptors of 16 bytes from byte 8, at most 32 of them.
constexpr qsizetype kDbase2Start = 8;
constexpr qsizetype kDbase2Descriptor = 16;
constexpr int kDbase2MaxFields = 32;

enum class Layout { Unknown, Dbase2, Dbase, VisualFoxPro };

Layout layoutOf(quint8 version)
{
    switch (version) {
    case 0x02:
        return Layout::Dbase2;
    case 0x03: // dBASE III / IV without memo
    case 0x43: // dBASE IV SQL table
    case 0x63: // dBASE IV SQL system table
    case 0x83: // dBASE III with memo
    case 0x8B: // dBASE IV with memo
    case 0x8E: // dBASE IV with SQL table
    case 0xCB: // dBASE IV SQL table with memo
    case 0xE5: // HiPer-Six with memo
    case 0xF5: // FoxPro 2 with memo
    case 0xFB: // FoxBASE
        return Layout::Dbase;
    case 0x30: // Visual FoxPro
    case 0x31: // Visual FoxPro with autoincrement
    case 0x32: // Visual FoxPro with varchar / varbinary
        return Layout::VisualFoxPro;
    // parseTable rejects such a file, so a new version byte has to be listed above before its
    // tables can be read.
    default:
        return Layout::Unknown;
    }
}

// The code page of the language driver mark at byte 29; files without one
// were written in the machine's code page.
int codePageOf(quint8 languageDriver)
{
    switch (languageDriver) {
    case 0x4D:
    case 0x7A:
        return 936;
    case 0x4F:
    case 0x78:
        return 950;
    case 0x4E:
    case 0x79:
        return 949;
    case 0x13:
    case 0x7B:
        return 932;
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        return 437;
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
        return 850;
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87:
        return 852;
    case 0x26:
    case 0x65:
        return 866;
    case 0x08:
    case 0x17:
    case 0x66:
        return 865;
    case 0x67:
        return 861;
    case 0x24:
        return 860;
    case 0x1C:
    case 0x6C:
        return 863;
    case 0x6A:
    case 0x86:
        return 737;
    case 0x6B:
    case 0x88:
        return 857;
    case 0x7C:
        return 874;
    case 0x7D:
        return 1255;
    case 0x7E:
        return 1256;
    case 0xC8:
        return 1250;
    case 0xC9:
        return 1251;
    case 0xCA:
        return 1254;
    case 0xCB:
        return 1253;
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return 1252;
    case 0x04:
        return 10000;
    case 0x96:
        return 10007;
    case 0x97:
        return 10029;
    case 0x98:
        return 10006;
    default:
        // Mark 0 and marks not listed above are treated alike.
        return kAnsiCodePage;
    }
}

QString fieldName(QByteArrayView slot, int codePage)
{
    // A shorter name is ended by a NUL, and whatever follows it in the slot is ignored. A name
    // that fills all 11 bytes has no NUL, so the whole slot is taken.
    const qsizetype nul = slot.indexOf('\0');
    return decodeCodePage(nul < 0 ? slot : slot.first(nul), codePage);
}

bool endsDescriptors(char first)
{
    // These bytes stand where the next field name would begin: 0D is the usual end mark, and a NUL
    // means that the rest of the area is unused.
    return first == '\x0D' || first == '\x0A' || first == '\0';
}

// A field from its descriptor: name and type first, length and decimal count where given.
// Fields follow each other in the record, after the deletion mark.
void addField(Table& table, QByteArrayView descriptor, qsizetype lengthAt, qsizetype decimalsAt)
{
    // Byte 0 of a record is the deletion mark, so the first field starts at 1. With lengths 10, 8
    // and 4 the fields start at 1, 11 and 19. The descriptors must therefore be added in header
    // order, with none left out.
    const qint64 offset =
        table.fields.isEmpty() ? 1 : table.fields.back().offset + table.fields.back().length;
    // The casts keep lengths above 127 positive where char is signed: a stored C8 is 200, not -56.
    table.fields.append({fieldName(descriptor.first(kNameSlot), table.codePage), descriptor[11],
                         quint8(descriptor[lengthAt]), quint8(descriptor[decimalsAt]), offset});
}

QString tablePath(const QString& folder, const QString& fileName, QString* error)
{
    // Checked before any lookup, so that a name that is not a plain file name never reaches the
    // folder search.
    if (!isPlainFileName(fileName)) {
        *error = u"数据表的文件名无效。"_s;
        return {};
    }
    QString path;
    if (fileName.endsWith(u".dbf"_s, Qt::CaseInsensitive)) {
        path = findInFolder(folder, fileName);
    } else {
        // The name with the suffix added goes first: "sales.2020" is looked up as "sales.2020.dbf"
        // and only then as it stands. A name without a dot is not tried without the suffix.
        path = findInFolder(folder, fileName + u".dbf"_s);
        if (path.isEmpty() && fileName.contains(u'.'))
            path = findInFolder(folder, fileName);
    }
    if (path.isEmpty())
        *error = u"dBASE文件不存在。"_s;
    return path;
}

} // namespace

std::optional<Table> parseTable(QByteArrayView header, qint64 fileSize, QString* error)
{
    auto fail = [error](const QString& message) -> std::optional<Table> {
        *error = message;
        return std::nullopt;
    };
    Table table;
    table.fileSize = fileSize;
    header = header.first(std::min<qsizetype>(header.size(), kMaxHeaderLength));
    // From here on the fixed positions up to byte 29 can be read without further checks, in both
    // layouts.
    if (header.size() < kMainHeader)
        return fail(u"文件太短，不是dBASE文件，或者已损坏。"_s);
    table.version = quint8(header[0]);
    const Layout layout = layoutOf(table.version);
    if (layout == Layout::Unknown)
        return fail(u"这不是dBASE文件，或者是无法识别的版本（版本字节 0x%1）。"_s.arg(
            QString::number(table.version, 16).toUpper().rightJustified(2, u'0')));

    if (layout == Layout::Dbase2) {
        table.dbase2 = true;
        table.codePage = kAnsiCodePage;
        table.recordCount = qFromLittleEndian<quint16>(header.data() + 1);
        table.recordLength = qFromLittleEndian<quint16>(header.data() + 6);
        // The space for descriptors has a fixed size, so records start at 8 + 32 * 16 + 1 = 521
        // however many fields there are.
        table.headerLength = kDbase2Start + kDbase2MaxFields * kDbase2Descriptor + 1;
        for (int i = 0; i < kDbase2MaxFields; ++i) {
            const qsizetype at = kDbase2Start + i * kDbase2Descriptor;
            if (at + kDbase2Descriptor > header.size() || endsDescriptors(header[at]))
                break;
            addField(table, header.sliced(at, kDbase2Descriptor), 12, 15);
        }
        return table;
    }

    table.headerLength = qFromLittleEndian<quint16>(header.data() + 8);
    // The smallest header is the 32 bytes of the main part and one end mark.
    if (table.headerLength < kMainHeader + 1)
        return fail(u"文件已损坏：dBASE文件头的长度太小。"_s);
    // Compared with the size of the file and not with the bytes passed in, which may be only its
    // beginning.
    if (table.headerLength > table.fileSize)
        return fail(u"文件已损坏：dBASE文件头不完整。"_s);
    table.visualFoxPro = layout == Layout::VisualFoxPro;
    // The count and the record length are taken as stored. Whoever reads the records must cope
    // with a length of 0 and with a file that ends early.
    table.recordCount = qFromLittleEndian<quint32>(header.data() + 4);
    table.recordLength = qFromLittleEndian<quint16>(header.data() + 10);
    // A header too short to hold the extra block is read as having none, which also keeps end from
    // falling below the main header.
    const bool backlink = table.visualFoxPro && table.headerLength >= kMainHeader + 1 + kBacklink;
    // A Visual FoxPro header of 360 bytes gives 360 - 1 - 263 = 96, which leaves room for two
    // descriptors after the first 32 bytes.
    const qsizetype end =
        std::min<qsizetype>(table.headerLength - 1 - (backlink ? kBacklink : 0), header.size());
    table.codePage = codePageOf(quint8(header[29]));
    for (qsizetype at = kMainHeader; at + kDescriptor <= end && !endsDescriptors(header[at]);
         at += kDescriptor)
        addField(table, header.sliced(at, kDescriptor), 16, 17);
    return table;
}

std::optional<Table> openTable(const QString& folder, const QString& fileName, QString* error)
{
    // An empty path means that tablePath has already set the error.
    const QString path = tablePath(folder, fileName, error);
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"无法打开dBASE文件，请检查是否有读取它的权限。"_s;
        return std::nullopt;
    }
    std::optional<Table> table = parseTable(file.read(kMaxHeaderLength), file.size(), error);
    // The file is closed on return; the row reader uses this path to open it again and to find the
    // memo file beside it.
    if (table)
        table->path = path;
    return table;
}

} // namespace lumacard::readers::dbf
