#pragma once

#include "datasource/probeprotocol.h"
#include "datasource/readerresults.h"
#include "datasource/readingcontrol.h"

#include <QString>

#include <optional>

namespace lumacard::probe {

// Which probe a client runs, and how long it waits for a sign of it.
struct ProbeConfig
{
    // Empty: lumacard-probe beside the running program.
    QString program;
    // How long the client waits for the probe to write anything, in milliseconds (at least
    // 1); a probe silent for longer is killed. A reading may take as long as it moves: the
    // probe says so as it goes. It is given two thirds of this as its own stall limit, so
    // that it can still answer for itself.
    int silenceMs = 15000;
};

// The error of a reading that was cancelled.
QString cancelledText();

// Why a reading failed when the probe gave no answer of the reader's own: it could not be
// started, it stalled or passed its memory limit, it stayed silent past the client's limit
// (TimeLimit: the clock alone tells), it ended without an answer (a crash, an error exit),
// or its answer was malformed. The texts are for the user.
enum class RunFailure { NotStarted, Stalled, MemoryLimit, TimeLimit, Crashed, Malformed };
QString failureText(RunFailure failure);

// Each reading runs the probe once, so that a damaged file can at worst end that process.
// The request's command and operands go on its command line, each one argument, its
// password only on its standard input. A probe that cannot start, crashes, exits with an
// error, stalls, stays silent too long or answers anything malformed gives a result with
// opened == false and the reason as its error. The functions are const and may run on
// any thread; the control can stop a reading (the probe is killed) and hears of its
// progress: the bytes the probe has read so far, or once rows come the rows so far.
class ProbeClient
{
public:
    explicit ProbeClient(ProbeConfig config = {});

    // The program a reading runs.
    QString program() const;

    // The answer of a tables, fields or header row command: which list it is, and its
    // names; on a failed run, not opened and the reason as the error.
    probeprotocol::Names names(const probeprotocol::Request& request, probeprotocol::Answer which,
                               const ReadingControl& control = {}) const;

    // A rows command: sink gets each row as the answer arrives (on the reading's thread)
    // and may stop the reading; each row has columns values. A reading that fails after
    // some rows gives opened == true with the error set, so that those rows are not taken
    // for the whole table; the answer's memory is at most one frame.
    RowsResult rows(const probeprotocol::Request& request, qsizetype columns, const RowSink& sink,
                    const ReadingControl& control = {}) const;

    // An answer of any shape, its rows to sink as they arrive. Every part the shape names
    // that the answer reached is there; the first part that it did not reach, because the
    // run failed, holds the failure (rows handed out before stay counted).
    probeprotocol::AnswerParts parts(const probeprotocol::Request& request,
                                     const probeprotocol::AnswerShape& shape, const RowSink& sink,
                                     const ReadingControl& control = {}) const;

private:
    ProbeConfig m_config;
};

} // namespace lumacard::probe
