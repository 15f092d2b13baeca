#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace lumacard {

// A private-profile INI file held as its raw lines. Reading sees what the
// Windows profile API sees (GBK names, case-insensitive, first duplicate
// wins); writing edits single lines and leaves every other byte alone.
class IniDocument
{
public:
    static IniDocument fromBytes(QByteArray bytes);
    QByteArray toBytes() const;

    QString read(QStringView section, QStringView key, const QString& defaultValue) const;

    // False, and nothing changed, when a name is unusable (empty, or one that
    // would read back as another line) or a name or value has no GBK form.
    // Line breaks in the value become blanks; a value with blanks at an end or
    // outer quotes is written in a quote pair, so that it reads back as it is.
    bool write(QStringView section, QStringView key, const QString& value);

private:
    enum class LineEnd : std::uint8_t { None, CrLf, Lf, Cr };
    enum class LineKind : std::uint8_t { Blank, Header, Key, Other };
    struct Line
    {
        QByteArray text; // without the line end
        LineEnd end = LineEnd::None;
        LineKind kind = LineKind::Other;
        QString name; // trimmed section or key name
    };

    static Line parseLine(QByteArray text, LineEnd end);
    qsizetype findSection(QStringView name) const;
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype findKey(qsizetype header, QStringView name) const;

    QByteArray m_source; // owns the bytes the unedited lines point into
    std::vector<Line> m_lines;
};

} // namespace lumacard
