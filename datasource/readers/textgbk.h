#pragma once

#include "datasource/readers/textrecords.h"
#include "datasource/readers/textschema.h"

#include <QList>
#include <QString>

#include <functional>

class QIODevice;

namespace lumacard::readers {

// A character of a text file that GBK cannot hold.
struct UnencodableCharacter
{
    QString character; // U+FFFD also for bytes that are no character of the file's encoding
    qint64 row = 0;    // as a spreadsheet numbers the file's rows, the first being 1
    QString field;     // the name the readers give its column; empty in a fixed-length file
};

struct UnencodableSearch
{
    RecordsRead read = RecordsRead::Unreadable; // Stopped: enough found, or goOn said no
    QList<UnencodableCharacter> found;          // in the order of the file
};

// The first limit characters of the file's text that GBK cannot hold. file is open for reading
// and format's encoding settled (settleEncoding); its tabs are read as commas when
// replaceTabs, as they will be. goOn is asked before each piece of the file; false stops.
UnencodableSearch findUnencodable(QIODevice& file, const TextFormat& format, bool replaceTabs,
                                  int limit, const std::function<bool()>& goOn);

// The text as the tab correction leaves it.
void tabsToCommas(QString& text);

} // namespace lumacard::readers
