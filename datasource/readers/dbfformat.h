#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The header of a dBASE / FoxPro table, shared by the field and the row readers.
namespace lumacard::readers::dbf {

struct Field
{
    QString name;
    char type = 'C';
    int length = 0;
    int decimals = 0;
    qint64 offset = 0; // within the record, after the deletion mark
};

struct Table
{
    QString path;
    quint8 version = 0;
    bool dbase2 = false;
    bool visualFoxPro = false;
    int codePage = 0;
    qint64 recordCount = 0;
    qint64 headerLength = 0; // where the first record starts
    qint64 recordLength = 0;
    qint64 fileSize = 0;
    QList<Field> fields; // in header order
};

// The header of a table from the first bytes of a file of fileSize bytes (the first 65535
// bytes hold every header); path is left empty. nullopt with error set for a truncated
// header or an unknown version byte.
std::optional<Table> parseTable(QByteArrayView header, qint64 fileSize, QString* error);

// The header of a table: fileName with or without ".dbf", matched case-insensitively
// within folder. nullopt with error set for a missing file, a file that cannot be read, a
// truncated header or an unknown version byte.
std::optional<Table> openTable(const QString& folder, const QString& fileName, QString* error);

} // namespace lumacard::readers::dbf
