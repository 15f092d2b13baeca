#pragma once

#include "datasource/sourcereader.h"

#include <QList>
#include <QMutex>

#include <optional>

// A source reader that gives the answers of a script, in order, and records each reading
// it was asked for. A reading the script does not expect fails with "not scripted".
// It may be called from any thread.
class ScriptedSourceReader : public lumacard::SourceReader
{
public:
    struct Call
    {
        enum Kind { Tables, FieldNames };
        Kind kind = Tables;
        lumacard::Source source;
        lumacard::TableRef table; // FieldNames only
    };

    void expectTables(const lumacard::Outcome<QStringList>& answer);
    void expectFieldNames(const lumacard::Outcome<QStringList>& answer);

    QList<Call> calls() const;
    bool allAnswered() const;

    lumacard::Outcome<QStringList> tables(const lumacard::Source& source,
                                          const lumacard::ReadingControl& control) const override;
    lumacard::Outcome<QStringList>
    fieldNames(const lumacard::Source& source, const lumacard::TableRef& table,
               const lumacard::ReadingControl& control) const override;

private:
    struct Step
    {
        Call::Kind kind;
        lumacard::Outcome<QStringList> answer;
    };
    lumacard::Outcome<QStringList> answer(const Call& call) const;

    mutable QMutex m_mutex;
    mutable QList<Step> m_script;
    mutable QList<Call> m_calls;
};
