/*
 * Plays back a script of readings for tests. The expect functions append steps; tables() and
 * fieldNames() go through answer(), rows() does its own work, and each reading takes the front
 * step with take(), which also logs the call. Script and log are shared between threads under one
 * mutex, which is not held while a step's hook or the sink runs. So a test can look at calls()
 * while a reading is being held.
 */
#include "scriptedsourcereader.h"

#include "datasource/probeclient.h"
#include "workthreads.h"

using namespace lumacard;

ScriptedSourceReader::During ScriptedSourceReader::untilCancelled()
{
    return [](const ReadingControl& control) {
        qint64 step = 0;
        // The step is reported before the cancel is looked at, so a reading that is cancelled
        // already still reports once. When the minute runs out, the reading goes on to its
        // scripted answer.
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

void ScriptedSourceReader::expectRows(const QList<Row>& rows, const std::optional<QString>& failure,
                                      During during)
{
    const QMutexLocker lock(&m_mutex);
    m_script.append(
        {Call::Rows, Outcome<QStringList>::success({}), std::move(during), rows, failure});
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

Outcome<RowsRead> ScriptedSourceReader::rows(const Source& source, const TableRef& table,
                                             const QList<int>& positions, qint64 limit,
                                             const RowSink& sink,
                                             const ReadingControl& control) const
{
    const std::optional<Step> step = take({Call::Rows, source, table, positions, limit});
    if (!step)
        return Outcome<RowsRead>::failure(QStringLiteral("not scripted"));
    if (step->during)
        step->during(control);
    RowsRead read;
    for (const Row& row : step->rows) {
        if (control.cancelled())
            return Outcome<RowsRead>::failure(probe::cancelledText());
        // A limit of 0 or less means no limit. The check comes before the next row, so two rows
        // with limit 2 end with stopped false, and a third row makes it true.
        if (limit > 0 && read.rows == limit) {
            read.stopped = true;
            break;
        }
        QStringList values;
        for (const int position : positions)
            values.append(row.values.value(position));
        // Counted before the sink is asked, so a row the sink refuses is still in read.rows.
        ++read.rows;
        control.report({read.rows, 0});
        if (!sink(row.number, values)) {
            read.stopped = true;
            break;
        }
    }
    // The scripted failure comes after the last row, so a reading stopped by limit or sink
    // succeeds.
    if (step->failure && !read.stopped)
        return Outcome<RowsRead>::failure(*step->failure);
    return Outcome<RowsRead>::success(read);
}

std::optional<ScriptedSourceReader::Step> ScriptedSourceReader::take(const Call& call) const
{
    const QMutexLocker lock(&m_mutex);
    m_calls.append(call);
    // Only the kind is compared. A call that does not fit leaves the step in place, and
    // allAnswered() stays false.
    if (m_script.isEmpty() || m_script.front().kind != call.kind)
        return std::nullopt;
    return m_script.takeFirst();
}

Outcome<QStringList> ScriptedSourceReader::answer(const Call& call,
                                                  const ReadingControl& control) const
{
    const std::optional<Step> step = take(call);
    if (!step)
        return Outcome<QStringList>::failure(QStringLiteral("not scripted"));
    if (step->during)
        step->during(control);
    if (control.cancelled())
        return Outcome<QStringList>::failure(probe::cancelledText());
    return step->answer;
}
