#pragma once

#include "datasource/readers/readerresult.h"
#include "datasource/readers/rowreader.h"
#include "datasource/readingcontrol.h"

#include <QString>

namespace lumacard::probe {

// Each reading runs lumacard-probe once, so that a damaged file can at worst end that
// process. Paths go on its command line, a password only on its standard input. A
// probe that cannot start, crashes, exits with an error, outlives the time limit or
// answers anything malformed gives a result with opened == false. A reading may run on
// any thread; the control can stop it (the probe is killed) and hears of its progress.

// The probe program; by default lumacard-probe beside the running executable. Both
// settings are meant to be made before readings start; they are safe to read from any thread.
void setProbeProgram(const QString& program);
QString probeProgram();

// Time limit of one reading in milliseconds (default 15000). The probe is given two
// thirds of it as its own limit, so that it can still answer for itself; at the limit
// itself it is killed.
void setProbeTimeout(int milliseconds);
int probeTimeout();

// The error of a reading that was cancelled.
QString cancelledText();

// Why a reading failed when the probe gave no answer of the reader's own: it could not be
// started, it ran past its (or the client's) time limit or its memory limit, it ended
// without an answer (a crash, an error exit), or its answer was malformed. The texts are
// for the user.
enum class RunFailure { NotStarted, TimeLimit, MemoryLimit, Crashed, Malformed };
QString failureText(RunFailure failure);

readers::TablesResult mdbTables(const QString& path, const QString& password,
                                const ReadingControl& control = {});
readers::FieldsResult mdbFields(const QString& path, const QString& table, const QString& password,
                                const ReadingControl& control = {});
readers::TablesResult xlsTables(const QString& path, const ReadingControl& control = {});
readers::HeaderRowResult xlsHeaderRow(const QString& path, int sheetNumber,
                                      const ReadingControl& control = {});
readers::FieldsResult textFields(const QString& folder, const QString& fileName,
                                 const ReadingControl& control = {});
readers::FieldsResult dbfFields(const QString& folder, const QString& fileName,
                                const ReadingControl& control = {});

// The rows readings stream: sink gets each row as the probe's answer arrives (on the
// reading's thread) and may stop the reading; positions as the readers' columns, limit 0
// for every row. The control hears of the rows come so far. A reading that fails after
// some rows gives opened == true with the error set, so that those rows are not taken for
// the whole table; the answer's memory is at most one line.
readers::RowsResult mdbRows(const QString& path, const QString& table, const QString& password,
                            const QList<int>& positions, qint64 limit, const readers::RowSink& sink,
                            const ReadingControl& control = {});
readers::RowsResult textRows(const QString& folder, const QString& fileName,
                             const QList<int>& positions, qint64 limit,
                             const readers::RowSink& sink, const ReadingControl& control = {});
readers::RowsResult dbfRows(const QString& folder, const QString& fileName,
                            const QList<int>& positions, qint64 limit, const readers::RowSink& sink,
                            const ReadingControl& control = {});
// The rows below the header row of worksheet sheetNumber (from 1).
readers::RowsResult xlsRows(const QString& path, int sheetNumber, const QList<int>& positions,
                            qint64 limit, const readers::RowSink& sink,
                            const ReadingControl& control = {});

} // namespace lumacard::probe
