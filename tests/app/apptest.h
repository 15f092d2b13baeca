#pragma once

#include "app/elevatedsaver.h"
#include "app/fieldboxes.h"
#include "app/handlers.h"
#include "app/mainwindow.h"
#include "datasource/probesourcereader.h"
#include "scripteddialogs.h"
#include "settings/gbk.h"
#include "testfiles.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// Stands in for the elevated run of the writer, which needs the system's consent: answers
// with the outcome it is given, once, and keeps what it was handed. A call that no answer
// waits for fails the test.
struct ScriptedElevatedSaver : lumacard::ElevatedSaver
{
    std::optional<lumacard::ElevatedSaveResult> answer;
    QList<QByteArray> handed;

    void expect(lumacard::ElevatedSaveResult::Outcome outcome,
                std::optional<lumacard::WriterExit> exit = {}, const QString& detail = {})
    {
        answer = lumacard::ElevatedSaveResult{outcome, exit, detail};
    }
    lumacard::ElevatedSaveResult save(QByteArrayView content) override
    {
        handed << content.toByteArray();
        if (!answer) {
            QTest::qFail("an elevated save that the test does not expect", __FILE__, __LINE__);
            return {};
        }
        return *std::exchange(answer, std::nullopt);
    }
};

// The program as a user meets it: a program folder of its own (holding lumacard.ini), the
// window, the scripted dialogs, the reader and the handlers, started as the program starts.
// Saving through the elevated writer is answered by `elevated` unless told otherwise.
struct AppUnderTest
{
    QTemporaryDir programDir;
    QString folderInstead;    // the program folder when it is not programDir
    QString virtualStoreFile; // the VirtualStore copy, when not the one the system names
    ScriptedDialogs dialogs;
    ScriptedElevatedSaver elevated;
    lumacard::ElevatedSaver* elevatedSaver = &elevated;
    std::shared_ptr<const lumacard::SourceReader> reader;
    std::unique_ptr<lumacard::MainWindow> window;
    std::unique_ptr<lumacard::Handlers> handlers;

    AppUnderTest() = default;
    // The program folder made from a QTemporaryDir template, e.g. on another file system.
    explicit AppUnderTest(const QString& folderTemplate) : programDir(folderTemplate) {}

    // Native separators, as the program gets its folder and the file dialog's answers.
    QString dir() const
    {
        return QDir::toNativeSeparators(folderInstead.isEmpty() ? programDir.path()
                                                                : folderInstead);
    }
    static QChar separator() { return lumacard::separator(lumacard::nativePathStyle()); }
    QString pathOf(const QString& name) const { return dir() + separator() + name; }
    QString iniPath() const { return pathOf(QStringLiteral("lumacard.ini")); }

    void writeIni(const QString& text) const { writeIniBytes(*lumacard::gbk::encode(text)); }
    void writeIniBytes(const QByteArray& bytes) const
    {
        QVERIFY(lumacard::testing::writeFile(iniPath(), bytes));
    }
    QByteArray iniBytes() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString iniText() const { return lumacard::gbk::decode(iniBytes()); }

    // Reads databases through the given reader, the probe's unless told; on the given window,
    // a new one unless told.
    void start(std::shared_ptr<const lumacard::SourceReader> with = {},
               std::unique_ptr<lumacard::MainWindow> built = {})
    {
        reader = with ? std::move(with) : std::make_shared<const lumacard::ProbeSourceReader>();
        window = built ? std::move(built) : std::make_unique<lumacard::MainWindow>();
        lumacard::ProgramFolder folder = lumacard::programFolderAt(dir());
        if (!virtualStoreFile.isEmpty())
            folder.virtualStoreFile = virtualStoreFile;
        handlers =
            std::make_unique<lumacard::Handlers>(*window, dialogs, *reader, folder, elevatedSaver);
        handlers->start();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    template <class T> T* control(QStringView name) const { return window->control<T>(name); }
    const lumacard::DatabaseChoice& choice() const { return handlers->database().choice(); }
    QList<QRadioButton*> tableChoices() const { return handlers->database().tableChoices(); }
    QString text(QStringView name) const { return control<lumacard::EditBox>(name)->text(); }
    QComboBox* fieldBox(int i) const
    {
        return control<QComboBox>(lumacard::kFieldBoxes[std::size_t(i - 1)].name);
    }
    QRect geometryOf(QStringView name) const { return control<QWidget>(name)->geometry(); }

    // Types into an edit box and leaves it, as a user does.
    void typeAndLeave(QStringView name, const QString& value) const
    {
        auto* box = control<lumacard::EditBox>(name);
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, value);
        control<QWidget>(lumacard::names::kTitleBox)->setFocus();
        if (name == lumacard::names::kTitleBox)
            control<QWidget>(lumacard::names::kPhotoWidthBox)->setFocus();
    }
};

// Copies a fixture of tests/data into the program folder, so that the program may correct it.
inline QString place(const AppUnderTest& app, const QString& fixture, const QString& as = {})
{
    QString target = app.pathOf(as.isEmpty() ? QFileInfo(fixture).fileName() : as);
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(LUMACARD_TEST_DATA "/") + fixture, target))
        qWarning("cannot copy %s", qPrintable(fixture));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// Browses to the file; `andThen` scripts the dialogs that choosing it brings up.
inline void browse(AppUnderTest& app, const QString& path,
                   const std::function<void()>& andThen = {})
{
    app.dialogs.expectOpenFile(path);
    if (andThen)
        andThen();
    QTest::mouseClick(
        app.control<lumacard::FileNameEdit>(lumacard::names::kDatabaseBox)->browseButton(),
        Qt::LeftButton);
}

// Browses to the file and takes it.
inline void browseTo(AppUnderTest& app, const QString& path,
                     const std::function<void()>& andThen = {})
{
    browse(app, path, andThen);
    QCOMPARE(app.control<lumacard::FileNameEdit>(lumacard::names::kDatabaseBox)->fileName(), path);
}

inline void next(AppUnderTest& app)
{
    QTest::mouseClick(app.control<QPushButton>(lumacard::names::kNextButton), Qt::LeftButton);
}

// Clicks OK whether or not the search page is shown.
inline void clickOk(AppUnderTest& app)
{
    app.control<QPushButton>(lumacard::names::kOkButton)->click();
}

inline QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}
