/*
 * Opens an .xlsx archive and gathers what is needed to find its sheets and show their cells.
 * openWorkbook follows the relationships from the package to the workbook part, and from there to
 * the sheets, styles and shared strings. It records the names of the last two parts, which
 * readStyles and SharedStrings::read load later on request. The parts go through readPart, which
 * calls back for each start element and settles which error text is reported. The resulting tables
 * are indexed by the numbers that cells carry, so their order must match the file.
 */
#include "datasource/readers/xlsxworkbook.h"

#include "datasource/readers/biffcelltext.h"
#include "datasource/readers/biffcompound.h"
#include "datasource/readers/rowreader.h"
#include "datasource/readers/valuetext.h"
#include "datasource/readers/xlsxxml.h"

#include <QUrl>

using namespace Qt::StringLiterals;

namespace lumacard::readers::xlsx {

namespace {

// Escapes make a stored string up to seven times as long as its text.
constexpr qsizetype kMaxStoredValueLength = 7 * kMaxValueLength + 7;
constexpr qint64 kStringCost = 32; // bytes a held string costs besides its characters

struct Relationship
{
    QString type; // the last part of the type URI: "worksheet", "styles", ...
    // A part name as the archive uses it, already resolved by resolveTarget.
    QString target;
};

QString folderOf(const QString& part)
{
    // The slash is kept, so a name can be appended directly: "xl/workbook.xml" gives "xl/", and a
    // part at the root gives an empty text.
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.first(slash + 1);
}

// The part a relationship's target names, relative to the part the relationships are of.
QString resolveTarget(const QString& sourcePart, const QString& target)
{
    // From "xl/workbook.xml", the target "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml", while "/xl/styles.xml" starts at the root and becomes
    // "xl/styles.xml".
    const QString decoded = QUrl::fromPercentEncoding(target.toUtf8());
    const QString joined =
        decoded.startsWith(u'/') ? decoded.sliced(1) : folderOf(sourcePart) + decoded;
    QStringList parts;
    for (const QString& piece : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u"..") {
            // A ".." beyond the root is ignored, so the result stays a name inside the archive.
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != u".") {
            parts.append(piece);
        }
    }
    return parts.join(u'/');
}

QString relationshipsPartOf(const QString& part)
{
    // "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". An empty part stands for the package
    // itself and gives "_rels/.rels".
    const qsizetype slash = part.lastIndexOf(u'/');
    return folderOf(part) + u"_rels/"_s + part.sliced(slash + 1) + u".rels"_s;
}

// Calls element(xml) for every start element of the part; false with the reason when
// the part is missing or damaged, or when element returns false (then with its reason).
template <typename Element>
bool readPart(ZipArchive& zip, const QString& part, qint64 maxBytes, QString* error,
              Element element)
{
    const std::unique_ptr<QIODevice> entry = zip.openEntry(part, maxBytes, error);
    if (!entry)
        return false;
    // The XmlPart reads from entry, so entry is declared first and outlives it.
    XmlPart xml(*entry, part);
    for (auto token = xml.next(); token != QXmlStreamReader::EndDocument; token = xml.next()) {
        if (token == QXmlStreamReader::Invalid) {
            *error = xml.error();
            return false;
        }
        if (token == QXmlStreamReader::StartElement && !element(xml)) {
            // A reason set by element wins; without one the failure is put down to the XML reader.
            // For this to work, error must be empty when readPart is called.
            if (error->isEmpty())
                *error = xml.error();
            return false;
        }
    }
    return true;
}

// The relationships of `part` by id; targets resolved to part names, external ones left out.
bool readRelationships(ZipArchive& zip, const QString& part, QHash<QString, Relationship>* out,
                       QString* error)
{
    const QString rels = relationshipsPartOf(part);
    // A part need not have relationships; out is then left as it was.
    if (!zip.contains(rels))
        return true;
    return readPart(zip, rels, kMaxSmallPartBytes, error, [&](XmlPart& xml) {
        if (xml.xml().name() != u"Relationship" || xml.attribute(u"TargetMode") == u"External")
            return true;
        const QString type = xml.attribute(u"Type");
        // The type is cut after its last slash; without a slash lastIndexOf gives -1 and the whole
        // text is kept. A repeated id replaces the earlier entry.
        out->insert(xml.attribute(u"Id"),
                    Relationship{type.sliced(type.lastIndexOf(u'/') + 1),
                                 resolveTarget(part, xml.attribute(u"Target"))});
        return true;
    });
}

bool isTrue(QStringView value)
{
    return value == u"1" || value == u"true";
}

// The file is a compound file: an encrypted .xlsx (its package in a stream of its own),
// or an .xls workbook under another name.
QString compoundFileReason(QIODevice& device)
{
    const biff::CompoundStream encrypted =
        biff::openCompoundStream(device, {u"EncryptedPackage"_s});
    if (encrypted.status == biff::CompoundStatus::Ok)
        return u"工作簿已加密，请先在Excel中去掉密码。"_s;
    return u"这是Excel 97-2003工作簿，不是.xlsx工作簿。请把文件的扩展名改为.xls后再选择它。"_s;
}

} // namespace

QString decodeEscapes(const QString& stored)
{
    if (!stored.contains(u"_x"))
        return stored;
    QString text;
    text.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // The test i + 6 < size keeps the closing underscore within the text. If the four
        // characters are not a hex number, the underscore is copied as it is and the scan goes on
        // behind it.
        if (stored.at(i) == u'_' && i + 6 < stored.size() && stored.at(i + 1) == u'x' &&
            stored.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = stored.sliced(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                text.append(QChar(code));
                // Together with the loop's own step this passes all seven characters. Decoded text
                // is not scanned again: "_x005F_x0041_" becomes "_x0041_", not "A", which is how a
                // literal escape is stored.
                i += 6;
                continue;
            }
        }
        text.append(stored.at(i));
    }
    return text;
}

std::unique_ptr<OpenedWorkbook> openWorkbook(QIODevice& device)
{
    auto opened = std::make_unique<OpenedWorkbook>();
    char start[8] = {};
    // Tested before the zip archive is tried, so that these files get a reason of their own. A
    // file shorter than eight bytes goes on to the zip check.
    if (device.seek(0) && device.read(start, 8) == 8 &&
        QByteArrayView(start, 8) == QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) {
        opened->error = compoundFileReason(device);
        return opened;
    }
    opened->zip = std::make_unique<ZipArchive>(device);
    ZipArchive& zip = *opened->zip;
    // An alias of the result's own error, so each early return below hands back its reason with
    // opened still false.
    QString& error = opened->error;
    if (!zip.open(&error))
        return opened;

    QHash<QString, Relationship> packageRelationships;
    if (!readRelationships(zip, QString(), &packageRelationships, &error))
        return opened;
    // Used when the package relationships name no office document.
    QString workbookPart = u"xl/workbook.xml"_s;
    for (const Relationship& r : std::as_const(packageRelationships)) {
        if (r.type == u"officeDocument")
            workbookPart = r.target;
    }
    if (!zip.contains(workbookPart)) {
        error = u"这不是Excel工作簿（.xlsx）：压缩文件中没有工作簿的数据。"_s;
        return opened;
    }

    // Must be read before the workbook part, whose sheet elements name their data by relationship
    // id alone.
    QHash<QString, Relationship> relationships;
    if (!readRelationships(zip, workbookPart, &relationships, &error))
        return opened;
    Workbook& book = opened->book;
    for (const Relationship& r : std::as_const(relationships)) {
        if (r.type == u"sharedStrings")
            book.sharedStringsPart = r.target;
        else if (r.type == u"styles")
            book.stylesPart = r.target;
    }
    const bool read = readPart(zip, workbookPart, kMaxSmallPartBytes, &error, [&](XmlPart& xml) {
        const QStringView name = xml.xml().name();
        if (name == u"workbookPr") {
            book.date1904 = isTrue(xml.attribute(u"date1904"));
        } else if (name == u"sheet") {
            const auto r = relationships.constFind(xml.attribute(u"r:id"));
            if (r == relationships.constEnd()) {
                error = u"文件已损坏：找不到工作表“%1”的数据。"_s.arg(xml.attribute(u"name"));
                return false;
            }
            // Other kinds of sheet are passed over without an error. Sheet numbers therefore count
            // worksheets only: a worksheet behind a chart sheet in first place is number 1.
            if (r->type != u"worksheet")
                return true;
            const QString state = xml.attribute(u"state");
            book.worksheets.append(SheetEntry{xml.attribute(u"name"), r->target,
                                              quint8(state == u"hidden"       ? 1
                                                     : state == u"veryHidden" ? 2
                                                                              : 0)});
        }
        return true;
    });
    if (!read)
        return opened;
    // A missing part of one sheet refuses the whole workbook, even if another sheet is wanted.
    for (const SheetEntry& sheet : std::as_const(book.worksheets)) {
        if (!zip.contains(sheet.part)) {
            error = u"文件已损坏：找不到工作表“%1”的数据。"_s.arg(sheet.name);
            return opened;
        }
    }
    opened->opened = true;
    return opened;
}

QString CellStyles::numberText(int style, double value, bool date1904) const
{
    // A cell's style is a position in xfFormats: with the ids 0, 14, 164, style 2 gives 164. A
    // style outside the list falls back to format 0.
    const int format = style >= 0 && style < xfFormats.size() ? xfFormats.at(style) : 0;
    const auto custom = formats.constFind(format);
    return biff::formattedNumberText(value, format,
                                     custom != formats.constEnd() ? &*custom : nullptr, date1904);
}

bool readStyles(ZipArchive& zip, const QString& part, CellStyles* styles, QString* error)
{
    // A workbook without styles is accepted; numberText then finds no entries and uses format 0.
    if (part.isEmpty() || !zip.contains(part))
        return true;
    // xf elements occur in both cellStyleXfs and cellXfs, but cells count through the latter
    // alone. readPart reports no end elements, so the flag holds until cellStyleXfs or dxfs
    // starts.
    bool inCellXfs = false;
    return readPart(zip, part, kMaxSmallPartBytes, error, [&](XmlPart& xml) {
        const QStringView name = xml.xml().name();
        if (name == u"numFmt") {
            styles->formats.insert(xml.attribute(u"numFmtId").toInt(),
                                   xml.attribute(u"formatCode"));
        } else if (name == u"cellXfs") {
            inCellXfs = true;
        } else if (name == u"cellStyleXfs" || name == u"dxfs") {
            inCellXfs = false;
        } else if (name == u"xf" && inCellXfs) {
            // An xf without a usable number format id must be added too, as 0, or the styles after
            // it would shift.
            styles->xfFormats.append(xml.attribute(u"numFmtId").toInt());
        }
        return true;
    });
}

bool SharedStrings::read(ZipArchive& zip, const QString& part, QString* error)
{
    m_strings.clear();
    if (part.isEmpty() || !zip.contains(part))
        return true;
    qint64 held = 0;
    return readPart(zip, part, kMaxLargePartBytes, error, [&](XmlPart& xml) {
        if (xml.xml().name() != u"si")
            return true;
        QString stored;
        // On failure error is left empty, and readPart fills in the XML reader's reason.
        if (!xml.readText(&stored, kMaxStoredValueLength, u"rPh"))
            return false;
        QString text = valuetext::cutToMaxLength(decodeEscapes(stored));
        // Counts two bytes per character: a text of 10 characters adds 32 + 20 = 52. The cut comes
        // first, so the part of a long string that is dropped does not count.
        held += kStringCost + 2 * text.size();
        if (held > kMaxSharedStringBytes) {
            *error =
                u"工作簿的共享字符串表超过了 %1 MB，无法读取。"_s.arg(kMaxSharedStringBytes >> 20);
            return false;
        }
        // Empty strings are added as well, because cells refer to strings by their position in the
        // table.
        m_strings.append(std::move(text));
        return true;
    });
}

QString SharedStrings::text(qint64 index) const
{
    return index >= 0 && index < m_strings.size() ? m_strings.at(index) : QString();
}

} // namespace lumacard::readers::xlsx
