#pragma once

// Helpers of the row reader tests: fixtures, temporary files, rows as comparable lists.

#include "datasource/readers/rowreader.h"
#include "testfiles.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

using lumacard::testing::writeFile;

namespace rowstest {

using lumacard::testing::readFile;

inline QString data(const QString& relative)
{
    return QStringLiteral(LUMACARD_TEST_DATA "/") + relative;
}

// Each row as its row number followed by its values.
using Rows = QList<QStringList>;

// A sink that collects rows, and stops after limit of them when limit > 0.
struct Collector
{
    Rows rows;
    qsizetype limit = 0;

    lumacard::RowSink sink()
    {
        return [this](qint64 rowNumber, const QStringList& values) {
            rows.append(QStringList{QString::number(rowNumber)} + values);
            return limit == 0 || rows.size() < limit;
        };
    }
};

} // namespace rowstest
