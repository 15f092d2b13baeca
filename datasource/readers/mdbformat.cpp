#include "datasource/readers/mdbformat.h"

#include "datasource/readers/textcodepage.h"
#include "settings/gbk.h"

#include <QCollator>
#include <QLocale>
#include <QStringEncoder>
#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace lumacard::readers::mdb {

namespace {

constexpr qsizetype signatureOffset = 0x04;
constexpr QByteArrayView jetSignature = "Standard Jet DB";
constexpr QByteArrayView aceSignature = "Standard ACE DB";
constexpr qsizetype versionOffset = 0x14;
constexpr qsizetype maskOffset = 0x18;
constexpr qsizetype jet3MaskLength = 126;
constexpr qsizetype jet4MaskLength = 128;
constexpr qsizetype codePageOffset = 0x3C;
constexpr qsizetype encodingKeyOffset = 0x3E;
constexpr quint32 lastAceVersion = 6; // Access 2019, the newest libmdb knows
constexpr qsizetype passwordOffset = 0x42;
constexpr qsizetype jet3PasswordBytes = 20;
constexpr qsizetype jet4PasswordBytes = 40;
constexpr qsizetype creationDateOffset = 0x72;

constexpr std::array<char, 4> headerMaskKey = {'\xC7', '\xDA', '\x39', '\x6B'};

// The 4-byte mask Jet 4 lays over the password: the integer part of the
// creation date, truncated toward zero and saturated like a Java int cast.
std::array<quint8, 4> jet4PasswordMask(double creationDate)
{
    qint32 whole = 0;
    // NaN fails both range comparisons, so it needs its own branch. The range tests come before
    // the cast because converting an out-of-range double to an integer is undefined in C++.
    if (std::isnan(creationDate))
        whole = 0;
    else if (creationDate >= double(std::numeric_limits<qint32>::max()))
        whole = std::numeric_limits<qint32>::max();
    else if (creationDate <= double(std::numeric_limits<qint32>::min()))
        whole = std::numeric_limits<qint32>::min();
    else
        whole = qint32(creationDate);
    // A date of 36526.75 becomes 36526 = 0x8EAE, giving the mask AE 8E 00 00 on a host of either
    // byte order.
    std::array<quint8, 4> mask{};
    qToLittleEndian<qint32>(whole, mask.data());
    return mask;
}

// Returns only the keystream; the caller XORs it over the data. The quint8 casts give the
// modulo-256 wrap the algorithm needs.
QByteArray rc4Keystream(QByteArrayView key, qsizetype length)
{
    std::array<quint8, 256> s{};
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    // An empty key would make key.size() a zero divisor below; the state then stays the identity
    // permutation.
    if (!key.isEmpty()) {
        quint8 j = 0;
        for (int i = 0; i < 256; ++i) {
            j = quint8(j + s[i] + quint8(key[i % key.size()]));
            std::swap(s[i], s[j]);
        }
    }
    QByteArray out(length, Qt::Uninitialized);
    quint8 i = 0;
    quint8 j = 0;
    for (qsizetype n = 0; n < length; ++n) {
        i = quint8(i + 1);
        j = quint8(j + s[i]);
        std::swap(s[i], s[j]);
        out[n] = char(s[quint8(s[i] + s[j])]);
    }
    return out;
}

QByteArray icuName(int codePage)
{
    return "CP" + QByteArray::number(codePage);
}

// Joins the bytes by hand, so neither alignment nor the host's byte order matters. An odd last
// byte is dropped.
QString decodeUtf16Le(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size() / 2);
    for (qsizetype n = 0; n + 1 < bytes.size(); n += 2)
        text.append(QChar(char16_t(quint8(bytes[n]) | (quint8(bytes[n + 1]) << 8))));
    return text;
}

// Jet 4 compressed text: after FF FE, a 0x00 byte toggles between one byte
// per character (the high byte zero) and plain UTF-16LE pairs.
QString decodeCompressedUtf16(QByteArrayView bytes)
{
    // The caller has already removed FF FE, and the text starts in compressed mode. The bytes 41
    // 42 00 2D 4E 00 43 read as A, B, a switch to pairs, U+4E2D, a switch back, C.
    QString text;
    bool compressed = true;
    qsizetype n = 0;
    while (n < bytes.size()) {
        if (bytes[n] == 0) {
            compressed = !compressed;
            ++n;
        } else if (compressed) {
            text.append(QChar(char16_t(quint8(bytes[n]))));
            ++n;
        } else if (n + 1 < bytes.size()) {
            text.append(QChar(char16_t(quint8(bytes[n]) | (quint8(bytes[n + 1]) << 8))));
            n += 2;
        } else {
            // Half a pair at the end is dropped; without this exit the loop would never advance.
            break;
        }
    }
    return text;
}

} // namespace

int compareObjectNames(const QString& a, const QString& b)
{
    // Built once, on the first call, with a fixed locale so that the order does not change with
    // the system's language settings.
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::English, QLocale::UnitedStates));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int order = collator.compare(a, b);
    if (order != 0)
        return order;
    // Names that differ only in case cannot share a database; keep the
    // order deterministic all the same.
    return QString::compare(a, b, Qt::CaseSensitive);
}

std::optional<JetHeader> parseJetHeader(QByteArrayView start, QString* error)
{
    auto fail = [error](const QString& message) -> std::optional<JetHeader> {
        if (error)
            *error = message;
        return std::nullopt;
    };

    if (start.size() < maskOffset + jet4MaskLength)
        return fail(u"文件太短，不是Access数据库，或者已损坏。"_s);
    if (start[0] != 0)
        return fail(u"这不是Access数据库（第一页的类型不对）。"_s);
    const QByteArrayView signature = start.sliced(signatureOffset, jetSignature.size());
    const quint32 version = qFromLittleEndian<quint32>(start.data() + versionOffset);
    if (signature != jetSignature && signature != aceSignature)
        return fail(u"这不是Access数据库（文件头中没有Jet标记）。"_s);

    JetHeader header;
    if (version == 0 && signature == jetSignature) {
        header.version = JetVersion::Jet3;
        header.pageSize = 2048;
    } else if (version == 1 && signature == jetSignature) {
        header.version = JetVersion::Jet4;
        header.pageSize = 4096;
    } else if (version >= 2 && version <= lastAceVersion) {
        header.version = JetVersion::Ace;
        header.pageSize = 4096;
    } else {
        return fail(u"无法识别的Access数据库版本（版本号 %1）。"_s.arg(version));
    }
    header.versionByte = quint8(version);
    if (start.size() < header.pageSize)
        return fail(u"文件已损坏：文件比一个数据页还短。"_s);

    const qsizetype maskLength =
        header.version == JetVersion::Jet3 ? jet3MaskLength : jet4MaskLength;
    QByteArray page(start.first(header.pageSize).toByteArray());
    const QByteArray mask =
        rc4Keystream(QByteArrayView(headerMaskKey.data(), headerMaskKey.size()), maskLength);
    for (qsizetype n = 0; n < maskLength; ++n)
        page[maskOffset + n] = char(page[maskOffset + n] ^ mask[n]);

    header.codePage = qFromLittleEndian<quint16>(page.constData() + codePageOffset);

    if (header.version == JetVersion::Jet3) {
        const QByteArray field = page.mid(passwordOffset, jet3PasswordBytes);
        const qsizetype end = field.indexOf('\0');
        header.jet3Password = end < 0 ? field : field.first(end);
    } else if (header.version == JetVersion::Jet4) {
        double creationDate = 0;
        std::memcpy(&creationDate, page.constData() + creationDateOffset, sizeof creationDate);
        creationDate = qFromLittleEndian(creationDate);
        const std::array<quint8, 4> dateMask = jet4PasswordMask(creationDate);
        QByteArray field = page.mid(passwordOffset, jet4PasswordBytes);
        for (qsizetype n = 0; n < field.size(); ++n)
            field[n] = char(quint8(field[n]) ^ dateMask[n % 4]);
        QString text = decodeUtf16Le(field);
        const qsizetype end = text.indexOf(QChar(0));
        header.jet4Password = end < 0 ? text : text.first(end);
    } else if (qFromLittleEndian<quint32>(page.constData() + encodingKeyOffset) != 0) {
        // In an ACE file an encoding key means the pages are encrypted with the database
        // password by Office's own ciphers, not with the page key that libmdb decodes.
        return fail(u"这个Access数据库用密码加密了，本程序无法读取。请在Access中用密码打开它，"
                    u"在“文件”→“信息”中点“解密数据库”，保存后再选择它。"_s);
    }
    return header;
}

int jet3CodePage(const JetHeader& header)
{
    // Jet 3 keeps no reliable code page: files written on Chinese Windows say
    // 1252 and hold GBK text. Names are therefore read as GBK, the ANSI code
    // page of the machines this runs for, unless the header names another
    // code page that ICU knows.
    if (header.codePage == 0 || header.codePage == 1252 || header.codePage == kAnsiCodePage)
        return kAnsiCodePage;
    // This encoder is built only to see whether the name has a converter, so a code page returned
    // below can also be used by passwordAccepted.
    if (!QStringEncoder(icuName(header.codePage).constData()).isValid())
        return kAnsiCodePage;
    return header.codePage;
}

QString decodeJetName(const JetHeader& header, QByteArrayView stored)
{
    if (header.version == JetVersion::Jet3)
        return decodeCodePage(stored, jet3CodePage(header));
    // FF FE read as UTF-16LE is the byte order mark U+FEFF, which marks the compressed form here
    // and is not part of the name.
    if (stored.size() >= 2 && quint8(stored[0]) == 0xFF && quint8(stored[1]) == 0xFE)
        return decodeCompressedUtf16(stored.sliced(2));
    return decodeUtf16Le(stored);
}

bool passwordAccepted(const JetHeader& header, const QString& typed)
{
    if (header.version == JetVersion::Ace)
        return true;
    if (header.version == JetVersion::Jet4)
        return header.jet4Password.isEmpty() || header.jet4Password == typed;

    if (header.jet3Password.isEmpty())
        return true;
    const int codePage = jet3CodePage(header);
    if (codePage == kAnsiCodePage)
        return gbk::encode(typed) == std::optional<QByteArray>(header.jet3Password);
    QStringEncoder encoder(icuName(codePage).constData());
    const QByteArray typedBytes = encoder(typed);
    return !encoder.hasError() && typedBytes == header.jet3Password;
}

} // namespace lumacard::readers::mdb
