#pragma once

// How the capture program's Text driver names the columns of a text table: the one rule
// for the text reader, which reads names as the driver does, and for the .csv files the
// program writes for the driver.

#include "settings/blanks.h"
#include "settings/text.h"

#include <QString>
#include <QStringView>

namespace lumacard::textdriver {

// The driver reads at most this many columns.
inline constexpr int kMaxColumns = 255;
inline constexpr qsizetype kMaxNameLength = 64;

// The name the driver gives a column from its header cell or its schema.ini definition;
// position counts from 1. Whether Jet trims blanks, keeps duplicates or replaces characters
// other than "." is not established; this is the one place that decides it.
inline QString columnName(QStringView cell, int position)
{
    QString name = blanks::trimmed(cell, blanks::kColumnName).toString();
    name.replace(u'.', u'#');
    if (name.isEmpty())
        return QStringLiteral("F%1").arg(position);
    return cutToLength(name, kMaxNameLength);
}

} // namespace lumacard::textdriver
