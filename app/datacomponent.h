#pragma once

#include "datasource/sourcereader.h"

#include <QObject>

#include <memory>

namespace lumacard {

// One of the window's data components (the database connection, the recordset, the
// spreadsheet application and its workbook): a named part of the window that owns a share
// of the reader the window reads its databases through, and nothing else.
class DataComponent : public QObject
{
    Q_OBJECT

public:
    DataComponent(std::shared_ptr<const SourceReader> reader, QObject* parent)
        : QObject(parent), m_reader(std::move(reader))
    {
    }

    // A share: a reading may keep the reader alive while the window replaces it.
    std::shared_ptr<const SourceReader> reader() const { return m_reader; }
    void setReader(std::shared_ptr<const SourceReader> reader) { m_reader = std::move(reader); }

private:
    std::shared_ptr<const SourceReader> m_reader;
};

} // namespace lumacard
