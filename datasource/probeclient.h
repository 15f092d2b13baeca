#pragma once

#include "datasource/outcome.h"
#include "datasource/probeprotocol.h"
#include "datasource/readerresults.h"
#include "datasource/readingcontrol.h"

#include <QString>

#include <optional>

namespace lumacard::probe {

// Which probe a client runs, and for how long.
struct ProbeConfig
{
    // Empty: lumacard-probe beside the running program.
    QString program;
    // Time limit of one reading in milliseconds (at least 1). The probe is given two thirds
    // of it as its own limit, so that it can still answer for itself; at the limit itself
    // it is killed.
    int timeoutMs = 15000;
};

// The error of a reading that was cancelled.
QString cancelledText();

// Why a reading failed when the probe gave no answer of the reader's own: it could not be
// started, it ran past its (or the client's) time limit or its memory limit, it ended
// without an answer (a crash, an error exit), or its answer was malformed. The texts are
// for the user.
enum class RunFailure { NotStarted, TimeLimit, MemoryLimit, Crashed, Malformed };
QString failureText(RunFailure failure);

// Each reading runs the probe once, so that a damaged file can at worst end that process.
// The request's command and operands go on its command line, each one argument, its
// password only on its standard input. A probe that cannot start, crashes, exits with an
// error, outlives the time limit or answers anything malformed gives a result with
// opened == false and the reason as its error. The functions are const and may run on
// any thread; the control can stop a reading (the probe is killed) and hears of its
// progress: the bytes of the answer so far, or for rows the rows so far.
class ProbeClient
{
public:
    explicit ProbeClient(ProbeConfig config = {});

    // The program a reading runs.
    QString program() const;

    // The answer of a tables, fields or header row command, or why there is none.
    Outcome<QByteArray> answer(const probeprotocol::Request& request,
                               const ReadingControl& control = {}) const;

    // The answer decoded (probeprotocol::decodeTables, decodeFields or decodeHeaderRow).
    template <typename Result>
    Result read(const probeprotocol::Request& request,
                std::optional<Result> (*decode)(const QByteArray&),
                const ReadingControl& control = {}) const
    {
        const Outcome<QByteArray> answered = answer(request, control);
        if (answered.ok()) {
            if (std::optional<Result> result = decode(answered.value()))
                return *result;
        }
        Result failed;
        failed.error = answered.ok() ? failureText(RunFailure::Malformed) : answered.failureText();
        return failed;
    }

    // A rows command: sink gets each row as the answer arrives (on the reading's thread)
    // and may stop the reading; each row has columns values. A reading that fails after
    // some rows gives opened == true with the error set, so that those rows are not taken
    // for the whole table; the answer's memory is at most one line.
    RowsResult rows(const probeprotocol::Request& request, qsizetype columns, const RowSink& sink,
                    const ReadingControl& control = {}) const;

private:
    ProbeConfig m_config;
};

} // namespace lumacard::probe
