#pragma once

#include "app/controller.h"
#include "app/fieldboxes.h"
#include "app/mainwindow.h"
#include "scripteddialogs.h"
#include "settings/gbk.h"
#include "testfiles.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// The program as a user meets it: a program folder of its own (holding lumacard.ini), the
// window, the scripted dialogs and the handlers, started as the program starts.
struct AppUnderTest
{
    QTemporaryDir programDir;
    ScriptedDialogs dialogs;
    std::unique_ptr<lumacard::MainWindow> window;
    std::unique_ptr<lumacard::Controller> controller;

    AppUnderTest() = default;
    // The program folder made from a QTemporaryDir template, e.g. on another file system.
    explicit AppUnderTest(const QString& folderTemplate) : programDir(folderTemplate) {}

    // Native separators, as the program gets its folder and the file dialog's answers.
    QString dir() const { return QDir::toNativeSeparators(programDir.path()); }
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

    void start()
    {
        window = std::make_unique<lumacard::MainWindow>();
        controller = std::make_unique<lumacard::Controller>(*window, dialogs, dir());
        controller->start();
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    template <class T> T* control(QStringView name) const { return window->control<T>(name); }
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
