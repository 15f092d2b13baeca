// The typed source reader against the layer it replaces: the same tables, the same
// reminders and the same field names for every file under tests/data and under the
// folders in LUMACARD_MORE_FIXTURES (separated by ':'), each read as every kind.

#include "mapping/fieldreaders.h"

#include "../datasource/probetest.h"
#include "datasource/excel.h"
#include "datasource/odbc.h"
#include "datasource/probeclient.h"
#include "datasource/probesourcereader.h"
#include "datasource/tablelisting.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;

// Collects the differences over all files and fails once at the end, so that a single run shows
// every mismatch instead of just the first.
class TestSameResults : public QObject
{
    Q_OBJECT
private slots:
    void everyFixture();
};

namespace {

// Finds the password column by its heading in the first line, then takes that tab-separated cell
// from every line. The heading is itself among the lines, so the value "password" is filtered out;
// everyFixture() has that one in its starting list. A manifest that can't be opened gives no
// passwords.
QStringList passwordsOf(const QString& manifest)
{
    QStringList passwords;
    QFile file(manifest);
    if (!file.open(QIODevice::ReadOnly))
        return passwords;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // Without such a heading this is -1. value() then returns an empty string instead of failing,
    // and nothing is added.
    const int column = int(lines.value(0).split(u'\t').indexOf(u"password"_s));
    for (const QString& line : lines) {
        const QString password = line.split(u'\t').value(column);
        if (column >= 0 && !password.isEmpty() && password != u"password"_s)
            passwords.append(password);
    }
    return passwords;
}

} // namespace

void TestSameResults::everyFixture()
{
    probe::setProbeProgram(probetest::realProbe());
    QStringList roots{probetest::dataDir()};
    // Skipping empty parts matters when the variable is unset: splitting an empty string would
    // otherwise add an empty root.
    roots +=
        QString::fromLocal8Bit(qgetenv("LUMACARD_MORE_FIXTURES")).split(u':', Qt::SkipEmptyParts);
    QStringList passwords{QString(), u"wrong"_s, u"password"_s};
    for (const QString& root : roots) {
        QDirIterator manifests(root, {u"manifest.tsv"_s}, QDir::Files,
                               QDirIterator::Subdirectories);
        while (manifests.hasNext())
            passwords += passwordsOf(manifests.next());
    }
    // Every password costs a listing and a series of field readings for each file, so repeated
    // ones would only add running time.
    passwords.removeDuplicates();

    const ProbeSourceReader reader;
    int files = 0, listings = 0, readings = 0, nonEmpty = 0;
    QStringList differences;
    // Only the old result is counted as non-empty. Two empty lists agree as well, so this count
    // tells how many comparisons had real content.
    const auto differ = [&](const QString& what, const QStringList& old, const QStringList& now) {
        if (old != now)
            differences << what + u": old "_s + old.join(u'|') + u" new "_s + now.join(u'|');
        if (!old.isEmpty())
            ++nonEmpty;
    };

    for (const QString& root : roots) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            ++files;
            const QString folder = info.absolutePath() + u'/';
            const QString name = info.fileName();

            // Access, with every password known
            for (const QString& password : passwords) {
                const Source source{SourceKind::Access, path, password, {}};
                // The old functions have to clear this themselves. On the new side valueOr({})
                // turns a failure into an empty list, so a leftover entry would show up as a
                // difference.
                QStringList old{u"stale"_s};
                accessTableListing(path, password, old);
                const QStringList now = reader.tables(source, {}).valueOr({});
                ++listings;
                differ(u"mdb tables "_s + path + u" pw "_s + password, old, now);
                // Adds an empty name, a system table and a missing table, so that lookups outside
                // the listing are compared too, even when the listing is empty.
                QStringList names = old;
                names << QString() << u"MSysObjects"_s << u"no such table"_s;
                for (int k = 1; k <= names.size(); ++k) {
                    DatabaseConnection connection;
                    Recordset recordset;
                    QStringList oldFields{u"stale"_s};
                    accessReader(connection, recordset, path, names[k - 1], password, oldFields);
                    const QStringList newFields =
                        reader.fieldNames(source, {k, names[k - 1]}, {}).valueOr({});
                    ++readings;
                    differ(u"mdb fields "_s + path + u" "_s + names[k - 1], oldFields, newFields);
                }
            }

            // Workbook, with the reminder and the second try
            {
                const Source source{SourceKind::Workbook, path, {}, {}};
                QStringList old{u"stale"_s};
                int oldReminders = 0;
                // The old listing reports a reminder through the callback, while the new reader
                // only returns a failure. A failed first call therefore counts as one reminder,
                // and calling tables() again plays the second try. If only the first try fails,
                // both sides should show one reminder and the list from the second.
                spreadsheetTableListing(path, old, [&] { ++oldReminders; });
                Outcome<QStringList> first = reader.tables(source, {});
                const int newReminders = first.ok() ? 0 : 1;
                const QStringList now =
                    first.ok() ? first.value() : reader.tables(source, {}).valueOr({});
                ++listings;
                differ(u"xls tables "_s + path, old, now);
                if (oldReminders != newReminders)
                    differences << u"reminders "_s + path;
                // Runs one past the listing at both ends: with three sheets k goes from 0 to 4.
                // For the outer two, old.value() supplies an empty name where operator[] would be
                // out of range.
                for (int k = 0; k <= old.size() + 1; ++k) {
                    ExcelApplication application;
                    ExcelWorkbook workbook;
                    QStringList oldFields{u"stale"_s};
                    excelReader(application, workbook, path, k, oldFields);
                    const QStringList newFields =
                        reader.fieldNames(source, {k, old.value(k - 1)}, {}).valueOr({});
                    ++readings;
                    differ(u"xls fields "_s + path + u" sheet "_s + QString::number(k), oldFields,
                           newFields);
                }
            }

            // Text and dBASE folders
            for (const SourceKind kind : {SourceKind::TextFolder, SourceKind::DBaseFolder}) {
                const Source source{kind, folder, {}, name};
                // The expected listing is worked out here from the path: a folder source is
                // expected to list just the one file it was given.
                const QStringList old{fileNameOf(path, PathStyle::Posix)};
                const QStringList now = reader.tables(source, {}).valueOr({});
                ++listings;
                differ(u"folder tables "_s + path, old, now);
                DatabaseConnection connection;
                Recordset recordset;
                QStringList oldFields{u"stale"_s};
                if (kind == SourceKind::TextFolder)
                    textReader(connection, recordset, folder, name, oldFields);
                else
                    dbaseReader(connection, recordset, folder, name, oldFields);
                // The position is 1 because the listing holds a single table.
                const QStringList newFields = reader.fieldNames(source, {1, name}, {}).valueOr({});
                ++readings;
                differ(u"folder fields "_s + path, oldFields, newFields);
            }
        }
    }
    // Shows how much the run covered, which the check on differences alone can't tell.
    qInfo("%d files, %d listings, %d field readings, %d non-empty results, %d passwords", files,
          listings, readings, nonEmpty, int(passwords.size()));
    // Has to come before QVERIFY, which leaves the function when it fails.
    for (const QString& d : differences)
        qWarning("%s", qPrintable(d));
    QVERIFY(differences.isEmpty());
}

QTEST_GUILESS_MAIN(TestSameResults)
#include "tst_sameresults.moc"
