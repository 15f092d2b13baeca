#include "datasource/probeclient.h"

#include "datasource/probeprotocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <optional>

using namespace Qt::StringLiterals;

namespace lumacard::probe {

namespace {

// Far more than the names of any real file; a longer answer is taken as a fault.
constexpr qsizetype maxAnswerBytes = 64 * 1024 * 1024;

QString& programOverride()
{
    static QString program;
    return program;
}

int& timeoutMs()
{
    static int timeout = 15000;
    return timeout;
}

const QString& failedReading()
{
    static const QString text = u"The reading process failed"_s;
    return text;
}

// The probe's standard output, or nullopt when the run did not end normally in time.
std::optional<QByteArray> runProbe(const char* command, const QStringList& arguments,
                                   const QString* password)
{
    QProcess process;
    process.setProgram(probeProgram());
    process.setArguments(QStringList{QString::fromLatin1(command)} + arguments);
    process.setStandardErrorFile(QProcess::nullDevice());

    QDeadlineTimer deadline(timeoutMs());
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(int(qMax<qint64>(deadline.remainingTime(), 0))))
        return std::nullopt;
    if (password)
        process.write(password->toUtf8());
    process.closeWriteChannel();

    QByteArray answer;
    bool failed = false;
    while (true) {
        answer += process.readAllStandardOutput();
        if (answer.size() > maxAnswerBytes || deadline.hasExpired()) {
            failed = true;
            break;
        }
        if (process.state() == QProcess::NotRunning)
            break;
        // false also once the output is closed; then only the end is left to wait for
        if (!process.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))) &&
            process.state() != QProcess::NotRunning)
            process.waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1)));
    }
    if (failed) {
        process.kill();
        process.waitForFinished(2000);
        return std::nullopt;
    }
    answer += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 ||
        process.error() == QProcess::FailedToStart)
        return std::nullopt;
    return answer;
}

template <typename Result, typename Decoder>
Result reading(const char* command, const QStringList& arguments, const QString* password,
               Decoder decode)
{
    const std::optional<QByteArray> answer = runProbe(command, arguments, password);
    if (answer) {
        if (std::optional<Result> result = decode(*answer))
            return *result;
    }
    Result result;
    result.error = failedReading();
    return result;
}

} // namespace

void setProbeProgram(const QString& program)
{
    programOverride() = program;
}

QString probeProgram()
{
    if (!programOverride().isEmpty())
        return programOverride();
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + u"/lumacard-probe.exe"_s;
#else
    return QCoreApplication::applicationDirPath() + u"/lumacard-probe"_s;
#endif
}

void setProbeTimeout(int milliseconds)
{
    timeoutMs() = qMax(milliseconds, 1);
}

int probeTimeout()
{
    return timeoutMs();
}

readers::TablesResult mdbTables(const QString& path, const QString& password)
{
    return reading<readers::TablesResult>(probeprotocol::mdbTablesCommand, {path}, &password,
                                          probeprotocol::decodeTables);
}

readers::FieldsResult mdbFields(const QString& path, const QString& table, const QString& password)
{
    return reading<readers::FieldsResult>(probeprotocol::mdbFieldsCommand, {path, table}, &password,
                                          probeprotocol::decodeFields);
}

readers::TablesResult xlsTables(const QString& path)
{
    return reading<readers::TablesResult>(probeprotocol::xlsTablesCommand, {path}, nullptr,
                                          probeprotocol::decodeTables);
}

readers::HeaderRowResult xlsHeaderRow(const QString& path, int sheetNumber)
{
    return reading<readers::HeaderRowResult>(probeprotocol::xlsHeaderRowCommand,
                                             {path, QString::number(sheetNumber)}, nullptr,
                                             probeprotocol::decodeHeaderRow);
}

readers::FieldsResult textFields(const QString& folder, const QString& fileName)
{
    return reading<readers::FieldsResult>(probeprotocol::textFieldsCommand, {folder, fileName},
                                          nullptr, probeprotocol::decodeFields);
}

readers::FieldsResult dbfFields(const QString& folder, const QString& fileName)
{
    return reading<readers::FieldsResult>(probeprotocol::dbfFieldsCommand, {folder, fileName},
                                          nullptr, probeprotocol::decodeFields);
}

} // namespace lumacard::probe
