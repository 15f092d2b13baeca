// The scripted dialogs that the window tests answer the program's dialogs with.

#include "scripteddialogs.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;

class TestScriptedDialogs : public QObject
{
    Q_OBJECT

private slots:
    void answersInOrderAndRecordsWhatWasShown();
    void unexpectedDialogFailsAndIsCancelled_data();
    void unexpectedDialogFailsAndIsCancelled();
};

void TestScriptedDialogs::answersInOrderAndRecordsWhatWasShown()
{
    ScriptedDialogs dialogs;
    dialogs.expectInput(u"pw"_s);
    dialogs.expectMessage(MessageAnswer::No);
    dialogs.expectOpenFile(std::nullopt);
    dialogs.expectFont(FontChoice{u"黑体"_s, 30, 255});
    dialogs.expectColour(65280);
    // A question is scripted by button text, or by a key. With buttons a, b, c, default 2 and
    // escape 0, "b" gives index 1, kEnter gives 2 and kEscape gives 0.
    dialogs.expectAsk(u"b"_s);
    dialogs.expectAsk(ScriptedDialogs::kEnter);
    dialogs.expectAsk(ScriptedDialogs::kEscape);
    QCOMPARE(dialogs.pending(), 8);

    QCOMPARE(dialogs.input(u"如果数据库包含密码"_s, u"有密码吗？"_s, {}, true), u"pw"_s);
    QCOMPARE(dialogs.message(u"文本背景颜色是否用透明色？"_s, {}, MessageButtons::YesNo),
             MessageAnswer::No);
    QCOMPARE(dialogs.openFile(u"All files (*.*)"_s, u"xls"_s, u"a.xls"_s), std::nullopt);
    const auto font = dialogs.chooseFont({u"宋体"_s, 20, 0});
    // QVERIFY leaves the test on failure, so the empty optional is never dereferenced below.
    QVERIFY(font);
    QCOMPARE(font->name, u"黑体"_s);
    QCOMPARE(dialogs.chooseColour(-16777216, u"颜色"_s), std::optional<ColorRef>(65280));
    const QStringList buttons{u"a"_s, u"b"_s, u"c"_s};
    QCOMPARE(dialogs.ask(u"?"_s, u"问"_s, buttons, 2, 0), 1);
    QCOMPARE(dialogs.ask(u"?"_s, u"问"_s, buttons, 2, 0), 2);
    QCOMPARE(dialogs.ask(u"?"_s, u"问"_s, buttons, 2, 0), 0);
    QVERIFY(dialogs.allAnswered());

    // Records keep the order of the calls, so the three questions are at 5 to 7. They hold what
    // the caller passed in, not the scripted answer: the font at 3 is 宋体, though 黑体 was returned.
    const auto& shown = dialogs.shown();
    QCOMPARE(shown.size(), 8);
    QCOMPARE(shown[5].kind, ScriptedDialogs::Shown::Ask);
    QCOMPARE(shown[5].title, u"问"_s);
    QCOMPARE(shown[5].buttonTexts, buttons);
    QCOMPARE(shown[5].defaultButton, 2);
    QCOMPARE(shown[5].escapeButton, 0);
    QCOMPARE(shown[0].kind, ScriptedDialogs::Shown::Input);
    QCOMPARE(shown[0].title, u"有密码吗？"_s);
    QVERIFY(shown[0].masked);
    QCOMPARE(shown[1].buttons, MessageButtons::YesNo);
    // Only the message box counts here; the prompts of the input box and the questions are left
    // out.
    QCOMPARE(dialogs.messageTexts(), QStringList{u"文本背景颜色是否用透明色？"_s});
    QCOMPARE(shown[2].text, u"All files (*.*)"_s);
    QCOMPARE(shown[2].defaultSuffix, u"xls"_s);
    QCOMPARE(shown[2].initialText, u"a.xls"_s);
    QCOMPARE(shown[3].initialFont.name, u"宋体"_s);
    QCOMPARE(shown[4].initialColour, -16777216);
}

void TestScriptedDialogs::unexpectedDialogFailsAndIsCancelled_data()
{
    QTest::addColumn<QString>("script"); // none, input, yes, ask
    QTest::addColumn<QString>("shown");  // yesno, okbox, file, ask
    QTest::newRow("nothing expected") << u"none"_s << u"yesno"_s;
    QTest::newRow("another kind expected") << u"input"_s << u"file"_s;
    QTest::newRow("an answer the box does not offer") << u"yes"_s << u"okbox"_s;
    QTest::newRow("a button the question does not have") << u"ask"_s << u"ask"_s;
}

void TestScriptedDialogs::unexpectedDialogFailsAndIsCancelled()
{
    QFETCH(QString, script);
    QFETCH(QString, shown);
    ScriptedDialogs dialogs;
    // The script "none" matches no branch and leaves the queue empty.
    if (script == u"input")
        dialogs.expectInput(u"x"_s);
    if (script == u"yes")
        dialogs.expectMessage(MessageAnswer::Yes);
    if (script == u"ask")
        dialogs.expectAsk(u"删除"_s);

    // The expected failure is used up by the one reported inside the dialog call, so the
    // comparison around that call still counts as an ordinary check. Without a report, the
    // comparison's success would be an unexpected pass and fail the test.
    QEXPECT_FAIL("", "the scripted dialogs report the unexpected dialog", Continue);
    if (shown == u"yesno")
        QCOMPARE(dialogs.message(u"?"_s, {}, MessageButtons::YesNo), MessageAnswer::No);
    if (shown == u"okbox")
        QCOMPARE(dialogs.message(u"!"_s, {}, MessageButtons::Ok), MessageAnswer::Ok);
    if (shown == u"file")
        QCOMPARE(dialogs.openFile(u"*"_s, {}, {}), std::nullopt);
    if (shown == u"ask") // answered with the escape button
        QCOMPARE(dialogs.ask(u"?"_s, {}, {u"保存"_s, u"返回"_s}, 0, 1), 1);
    // The unexpected dialog is recorded as well.
    QCOMPARE(dialogs.shown().size(), 1);
}

QTEST_MAIN(TestScriptedDialogs)
#include "tst_scripteddialogs.moc"
