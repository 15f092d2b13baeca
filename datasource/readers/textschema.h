#pragma once

#include "datasource/readers/textcodepage.h"

#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumacard::readers {

// How the Jet Text driver reads one file: its defaults, changed by the
// file's section of a schema.ini in the same folder.
struct TextFormat
{
    bool fixedLength = false;
    QChar delimiter = u',';
    std::optional<QChar> qualifier = QChar(u'"');
    bool firstRowHasNames = true;
    int codePage = kAnsiCodePage;
    bool codePageNamed = false; // by the schema.ini's CharacterSet; else the file's start tells it
    int markBytes = 0;          // the byte-order mark of codePage that the text starts after
    QStringList columnNames;    // Col1, Col2, ... as far as they are numbered without a gap
};

// The format of folder/fileName: the driver defaults unless the folder has a
// schema.ini with a [fileName] section (section names compared without
// regard to letter case).
TextFormat textFormatFor(const QString& folder, const QString& fileName);

// The format that the bytes of a schema.ini (its first MiB counts) give
// fileName.
TextFormat textFormatFromSchema(QByteArrayView schemaIni, const QString& fileName);

} // namespace lumacard::readers
