#include "scriptedsourcereader.h"

#include "datasource/probeclient.h"
#include "workthreads.h"

using namespace lumacard;

ScriptedSourceReader::During ScriptedSourceReader::untilCancelled()
{
    return [](const ReadingControl& control) {
        qint64 step = 0;
        testing::waitOnWorker([&] {
            control.report({++step, 0});
            return control.cancelled();
        });
    };
}

void ScriptedSourceReader::expectTables(const Outcome<QStringList>& answer, During during)
{
    const QMutexLocker lock(&m_mutex);
    m_script.append({Call::Tables, answer, std::move(during)});
}

void ScriptedSourceReader::expectFieldNames(const Outcome<QStringList>& answer, During during)
{
    const QMutexLocker lock(&m_mutex);
    m_script.append({Call::FieldNames, answer, std::move(during)});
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

Outcome<QStringList> ScriptedSourceReader::tables(const Source& source,
                                                  const ReadingControl& control) const
{
    return answer({Call::Tables, source, {}}, control);
}

Outcome<QStringList> ScriptedSourceReader::fieldNames(const Source& source, const TableRef& table,
                                                      const ReadingControl& control) const
{
    return answer({Call::FieldNames, source, table}, control);
}

Outcome<QStringList> ScriptedSourceReader::answer(const Call& call,
                                                  const ReadingControl& control) const
{
    std::optional<Step> step;
    {
        const QMutexLocker lock(&m_mutex);
        m_calls.append(call);
        if (m_script.isEmpty() || m_script.front().kind != call.kind)
            return Outcome<QStringList>::failure(QStringLiteral("not scripted"));
        step = m_script.takeFirst();
    }
    if (step->during)
        step->during(control);
    if (control.cancelled())
        return Outcome<QStringList>::failure(probe::cancelledText());
    return step->answer;
}
