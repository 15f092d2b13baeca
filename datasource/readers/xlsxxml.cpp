/*
 * Reads a workbook part through QXmlStreamReader in blocks of at most 64 KB, each checked as raw
 * bytes before the parser gets it. next() drives the work: when the parser runs out of input, it
 * calls feed(), which reads the entry, passes the block through checkChunk() and adds it.
 * readText() is built on next(), and attribute() looks at the token next() stopped on. A failure
 * is kept in m_error, after which next() returns Invalid without asking the parser again.
 */
#include "datasource/readers/xlsxxml.h"

using namespace Qt::StringLiterals;

namespace lumacard::readers::xlsx {

namespace {

constexpr qint64 kChunkBytes = qint64(64) * 1024;
constexpr qsizetype kMaxPrologBytes = qsizetype(64) * 1024;

} // namespace

XmlPart::XmlPart(QIODevice& entry, const QString& partName) : m_entry(entry), m_part(partName)
{
    // name() then gives the local name without its prefix, which readText() and attribute()
    // compare against.
    m_xml.setNamespaceProcessing(true);
}

QXmlStreamReader::TokenType XmlPart::fail(const QString& reason)
{
    m_error = reason;
    return QXmlStreamReader::Invalid;
}

bool XmlPart::checkChunk(QByteArrayView chunk)
{
    if (m_inProlog) {
        if (m_prolog.isEmpty() && !chunk.isEmpty()) {
            // The scan below reads bytes as ASCII: UTF-16 and UTF-32 parts are refused.
            const bool wide = chunk.startsWith("\xFE\xFF") || chunk.startsWith("\xFF\xFE") ||
                              chunk[0] == 0 || (chunk.size() > 1 && chunk[1] == 0);
            // Without a byte order mark the zero byte gives the encoding away: '<' is 3C 00 in
            // UTF-16LE and 00 3C in UTF-16BE.
            if (wide) {
                fail(u"无法读取工作簿中的 %1：它不是UTF-8编码的XML。"_s.arg(m_part));
                return false;
            }
        }
        // The prolog is gathered across blocks, so a "<!DOCTYPE" split between two reads is still
        // found. The scan stops one byte early because it needs the byte after '<'; a '<' at the
        // very end is decided with the next block.
        m_prolog.append(chunk);
        qsizetype root = -1;
        for (qsizetype i = 0; i + 1 < m_prolog.size() && root < 0; ++i) {
            if (m_prolog[i] == '<' && m_prolog[i + 1] != '?' && m_prolog[i + 1] != '!')
                root = i;
        }
        const QByteArrayView prolog =
            root < 0 ? QByteArrayView(m_prolog) : QByteArrayView(m_prolog).first(root);
        if (prolog.contains("<!DOCTYPE")) {
            fail(u"无法读取工作簿中的 %1：其中有文档类型定义（DTD），正常的工作簿没有。"_s.arg(
                m_part));
            return false;
        }
        if (root >= 0) {
            m_inProlog = false;
            m_prolog.clear();
        } else if (m_prolog.size() > kMaxPrologBytes) {
            fail(u"文件已损坏：工作簿中的 %1 开头不是XML元素。"_s.arg(m_part));
            return false;
        }
    }
    // Counts the bytes since the last '<', carried over from block to block. With 10 counted
    // before, the block "ab<c" brings the count to 12, resets it at the '<' and leaves 1 for the
    // next block.
    for (qsizetype at = 0; at < chunk.size();) {
        const qsizetype markup = chunk.indexOf('<', at);
        m_sinceMarkup += (markup < 0 ? chunk.size() : markup) - at;
        if (m_sinceMarkup > kMaxTokenBytes) {
            fail(u"文件已损坏：工作簿中的 %1 有一段超过 %2 MB 的文本。"_s.arg(m_part).arg(
                kMaxTokenBytes >> 20));
            return false;
        }
        if (markup < 0)
            break;
        m_sinceMarkup = 0;
        at = markup + 1;
    }
    return true;
}

bool XmlPart::feed()
{
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    const qint64 got = m_entry.read(chunk.data(), chunk.size());
    if (got < 0) {
        fail(m_entry.errorString().isEmpty() ? u"文件已损坏：无法解压工作簿中的 %1。"_s.arg(m_part)
                                             : m_entry.errorString());
        return false;
    }
    // Zero bytes mean the end of the entry, not an error. m_ended lets next() tell a part that is
    // cut short from one that only needs more input.
    if (got == 0) {
        m_ended = true;
        return true;
    }
    chunk.truncate(got);
    if (!checkChunk(chunk))
        return false;
    m_xml.addData(chunk);
    return true;
}

QXmlStreamReader::TokenType XmlPart::next()
{
    if (!m_error.isEmpty())
        return QXmlStreamReader::Invalid;
    for (;;) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            // Running out of input is the one parser error that can be recovered from: after
            // addData() the parser goes on where it stopped. The first call comes through here
            // too, as nothing has been fed yet.
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !m_ended) {
                if (!feed())
                    return QXmlStreamReader::Invalid;
                continue;
            }
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                return fail(u"文件已损坏：工作簿中的 %1 不完整。"_s.arg(m_part));
            return fail(u"文件已损坏：工作簿中的 %1 不是有效的XML（第 %2 行：%3）。"_s.arg(m_part)
                            .arg(m_xml.lineNumber())
                            .arg(m_xml.errorString()));
        }
        if (token == QXmlStreamReader::EndDocument) {
            // The entry is read to its end, so that its size and checksum are checked.
            while (!m_ended) {
                if (!feed())
                    return QXmlStreamReader::Invalid;
            }
        }
        // Backs up the byte scan, which ends at the first '<' that looks like an element, even one
        // inside a prolog comment.
        if (token == QXmlStreamReader::DTD)
            return fail(
                u"无法读取工作簿中的 %1：其中有文档类型定义（DTD），正常的工作簿没有。"_s.arg(
                    m_part));
        return token;
    }
}

bool XmlPart::readText(QString* text, qsizetype maxLength, QStringView skipped)
{
    // The start element that next() has just returned counts as depth 1, so the loop ends on its
    // own end tag. With `skipped` "rPh", <si><t>A</t><rPh><t>B</t></rPh></si> sets skipDepth to 2
    // at rPh, drops B at depth 3 and gives "A".
    int depth = 1;
    int skipDepth = 0; // depth inside a skipped element, 0 outside
    while (depth > 0) {
        switch (next()) {
        case QXmlStreamReader::Invalid:
            return false;
        case QXmlStreamReader::StartElement:
            ++depth;
            if (skipDepth == 0 && !skipped.isEmpty() && m_xml.name() == skipped)
                skipDepth = depth;
            break;
        case QXmlStreamReader::EndElement:
            // Compared before depth goes down, since skipDepth was set after it went up.
            if (depth == skipDepth)
                skipDepth = 0;
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            // maxLength includes what `text` already held: with 8 characters there and a limit of
            // 10, a run of 5 adds 2. Reading goes on past the limit, so the parser still ends up
            // behind the element.
            if (text && skipDepth == 0 && text->size() < maxLength)
                text->append(
                    m_xml.text().first(std::min(m_xml.text().size(), maxLength - text->size())));
            break;
        default:
            break;
        }
    }
    return true;
}

QString XmlPart::attribute(QStringView name) const
{
    const QXmlStreamAttributes attributes = m_xml.attributes();
    // The relationship id is matched by namespace, not by prefix, since a file may bind another
    // prefix than r. The ending "relationships" fits both the transitional and the strict
    // namespace.
    const bool relationshipId = name == u"r:id";
    for (const QXmlStreamAttribute& a : attributes) {
        if (relationshipId ? (a.name() == u"id" && a.namespaceUri().endsWith(u"relationships"))
                           : (a.name() == name && a.namespaceUri().isEmpty()))
            return a.value().toString();
    }
    return {};
}

} // namespace lumacard::readers::xlsx
