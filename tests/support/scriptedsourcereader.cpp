#include "scriptedsourcereader.h"

using namespace lumacard;

void ScriptedSourceReader::expectTables(const Outcome<QStringList>& answer)
{
    const QMutexLocker lock(&m_mutex);
    m_script.append({Call::Tables, answer});
}

void ScriptedSourceReader::expectFieldNames(const Outcome<QStringList>& answer)
{
    const QMutexLocker lock(&m_mutex);
    m_script.append({Call::FieldNames, answer});
}

QList<ScriptedSourceReader::Call> ScriptedSourceReader::calls() const
{
    const QMutexLocker lock(&m_mutex);
    return m_calls;
}

bool ScriptedSourceReader::allAnswered() const
{
    const QMutexLocker lock(&m_mutex);
    return m_script.isEmpty();
}

Outcome<QStringList> ScriptedSourceReader::tables(const Source& source, const ReadingControl&) const
{
    return answer({Call::Tables, source, {}});
}

Outcome<QStringList> ScriptedSourceReader::fieldNames(const Source& source, const TableRef& table,
                                                      const ReadingControl&) const
{
    return answer({Call::FieldNames, source, table});
}

Outcome<QStringList> ScriptedSourceReader::answer(const Call& call) const
{
    const QMutexLocker lock(&m_mutex);
    m_calls.append(call);
    if (m_script.isEmpty() || m_script.front().kind != call.kind)
        return Outcome<QStringList>::failure(QStringLiteral("not scripted"));
    return m_script.takeFirst().answer;
}
