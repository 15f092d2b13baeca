#pragma once

#include "datasource/sourcereader.h"

#include <QList>
#include <QMutex>

#include <functional>
#include <optional>

// A source reader that gives the answers of a script, in order, and records each reading
// it was asked for. A reading the script does not expect fails with "not scripted".
// It may be called from any thread.
class ScriptedSourceReader : public lumacard::SourceReader
{
public:
    // Runs on the reading's thread before the answer is given, e.g. to hold the reading;
    // a reading cancelled by then fails as cancelled instead.
    using During = std::function<void(const lumacard::ReadingControl&)>;
    // Reports progress (1, 2, 3... of no known total) again and again until the
    // reading is cancelled, or for a minute at most.
    static During untilCancelled();

    struct Call
    {
        enum Kind { Tables, FieldNames, Rows };
        Kind kind = Tables;
        lumacard::Source source;
        lumacard::TableRef table;  // FieldNames, Rows
        QList<int> positions = {}; // Rows
        qint64 limit = 0;          // Rows
    };

    // A row of a table: its number, and the values of all its fields in the table's order.
    struct Row
    {
        qint64 number = 0;
        QStringList values;
    };

    void expectTables(const lumacard::Outcome<QStringList>& answer, During during = {});
    void expectFieldNames(const lumacard::Outcome<QStringList>& answer, During during = {});
    // A rows reading that hands out the rows (the values at the positions asked for, as far
    // as the limit and the sink allow), then fails with failure when one is given. A position
    // past the end of a row gives an empty value.
    void expectRows(const QList<Row>& rows, const std::optional<QString>& failure = {},
                    During during = {});

    QList<Call> calls() const;
    bool allAnswered() const;

    lumacard::Outcome<QStringList> tables(const lumacard::Source& source,
                                          const lumacard::ReadingControl& control) const override;
    lumacard::Outcome<QStringList>
    fieldNames(const lumacard::Source& source, const lumacard::TableRef& table,
               const lumacard::ReadingControl& control) const override;
    lumacard::Outcome<lumacard::RowsRead>
    rows(const lumacard::Source& source, const lumacard::TableRef& table,
         const QList<int>& positions, qint64 limit, const lumacard::RowSink& sink,
         const lumacard::ReadingControl& control) const override;

private:
    struct Step
    {
        Call::Kind kind;
        lumacard::Outcome<QStringList> answer;
        During during;
        QList<Row> rows = {};                // Rows
        std::optional<QString> failure = {}; // Rows
    };
    // The step for the call, or nullopt when the script does not expect it.
    std::optional<Step> take(const Call& call) const;
    lumacard::Outcome<QStringList> answer(const Call& call,
                                          const lumacard::ReadingControl& control) const;

    mutable QMutex m_mutex;
    mutable QList<Step> m_script;
    mutable QList<Call> m_calls;
};
