/*
 * Plays the user for the program under test: the expect functions queue answers, and each dialog
 * the program opens takes the oldest one. The dialog functions fill in a Shown record and pass it
 * to next, which keeps it, compares its kind with the head of the script and hands out the answer.
 * When next returns nullptr the failure is already recorded, and the dialog gives its cancel
 * answer so that the program can run on. Progress dialogs go past the script and write into their
 * own records.
 */
#include "scripteddialogs.h"

#include <QTest>

using namespace lumacard;

namespace {

// Used in failure messages only. The switch has no default, so a compiler can warn when a new kind
// is not handled; the return after it covers values outside the enum.
const char* kindName(ScriptedDialogs::Shown::Kind kind)
{
    switch (kind) {
    case ScriptedDialogs::Shown::Message:
        return "message box";
    case ScriptedDialogs::Shown::Input:
        return "input box";
    case ScriptedDialogs::Shown::OpenFile:
        return "file dialog";
    case ScriptedDialogs::Shown::Font:
        return "font dialog";
    case ScriptedDialogs::Shown::Colour:
        return "colour dialog";
    case ScriptedDialogs::Shown::Ask:
        return "question";
    }
    return "dialog";
}

// qFail records the failure but, unlike the QFAIL macro, does not leave the calling function, so
// callers have to return a fallback themselves. The file and line reported are those of this
// function; the text has to say which dialog it was.
void fail(const QByteArray& why)
{
    QTest::qFail(why.constData(), __FILE__, __LINE__);
}

} // namespace

void ScriptedDialogs::expectMessage(MessageAnswer answer)
{
    m_script.append({Shown::Message, answer});
}

void ScriptedDialogs::expectAsk(const QString& press)
{
    // Ask shares the optional text alternative of Answer with input and file dialogs; the kind
    // stored beside it keeps them apart.
    m_script.append({Shown::Ask, std::optional<QString>(press)});
}

void ScriptedDialogs::expectInput(std::optional<QString> answer)
{
    // std::nullopt is a scripted cancel. It uses up its step like any other answer and does not
    // fail the test.
    m_script.append({Shown::Input, std::move(answer)});
}

void ScriptedDialogs::expectOpenFile(std::optional<QString> answer)
{
    m_script.append({Shown::OpenFile, std::move(answer)});
}

void ScriptedDialogs::expectFont(std::optional<FontChoice> answer)
{
    m_script.append({Shown::Font, std::move(answer)});
}

void ScriptedDialogs::expectColour(std::optional<ColorRef> answer)
{
    m_script.append({Shown::Colour, answer});
}

void ScriptedDialogs::cancelNextProgress(int afterUpdates)
{
    m_cancelAfter = afterUpdates;
}

// Writes what happens to one progress dialog into its entry of m_progress. It holds a reference to
// the ScriptedDialogs and writes through it even while being destroyed, so that object has to
// outlive it.
class ScriptedDialogs::Progress : public ProgressDialog
{
public:
    Progress(ScriptedDialogs& dialogs, qsizetype index, std::optional<int> cancelAfter,
             std::function<void()> cancel)
        : m_dialogs(dialogs), m_index(index), m_cancelAfter(cancelAfter),
          m_cancel(std::move(cancel))
    {
        // With a count of 0 the cancel callback runs here, before showProgress has returned, so
        // the program is called back while it does not yet hold the dialog.
        pressCancelWhenDue();
    }
    // The program closes a progress dialog by destroying it, and this is where that is recorded.
    ~Progress() override { shown().closed = true; }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void update(const QString& text, qint64 done, qint64 total) override
    {
        ShownProgress& s = shown();
        s.texts << text;
        s.done = done;
        s.total = total;
        // Counted before the test for Cancel: with cancelNextProgress(2), the first update gives 1
        // < 2 and does nothing, and the second presses.
        ++m_updates;
        pressCancelWhenDue();
    }

private:
    // Looked up by index each time, because another progress dialog appends to the list and may
    // move its entries. For the same reason the reference must not be kept across a call to
    // m_cancel.
    ShownProgress& shown() { return m_dialogs.m_progress[m_index]; }
    void pressCancelWhenDue()
    {
        if (!m_cancelAfter || m_updates < *m_cancelAfter || shown().cancelPressed)
            return;
        // Set before the callback, so that an update made from inside it does not press Cancel a
        // second time.
        shown().cancelPressed = true;
        if (m_cancel)
            m_cancel();
    }

    ScriptedDialogs& m_dialogs;
    qsizetype m_index;
    std::optional<int> m_cancelAfter;
    std::function<void()> m_cancel;
    int m_updates = 0;
};

std::unique_ptr<ProgressDialog> ScriptedDialogs::showProgress(const QString& title,
                                                              const QString& text,
                                                              std::function<void()> cancel)
{
    ShownProgress shown;
    shown.title = title;
    shown.texts << text;
    // The entry has to exist before the Progress is built, since its constructor may already write
    // to it.
    m_progress.append(shown);
    // Takes the request out of the member, so it applies to this dialog and not to those that
    // follow.
    const std::optional<int> cancelAfter = std::exchange(m_cancelAfter, std::nullopt);
    return std::make_unique<Progress>(*this, m_progress.size() - 1, cancelAfter, std::move(cancel));
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList texts;
    for (const Shown& s : m_shown) {
        if (s.kind == Shown::Message)
            texts << s.text;
    }
    return texts;
}

// The result points into m_current and holds only until the following call. A dialog of the wrong
// kind uses up no step: if the script holds a question and then a message, a message shown first
// fails and both steps stay pending.
const ScriptedDialogs::Answer* ScriptedDialogs::next(const Shown& shown)
{
    // Recorded before any check, so shown() and messageTexts() also include dialogs the script did
    // not expect.
    m_shown.append(shown);
    const QByteArray what = QByteArray(kindName(shown.kind)) + " \"" + shown.text.toUtf8() + '"';
    if (m_script.isEmpty()) {
        fail("unexpected " + what);
        return nullptr;
    }
    if (m_script.constFirst().kind != shown.kind) {
        fail("expected a " + QByteArray(kindName(m_script.constFirst().kind)) + ", got " + what);
        return nullptr;
    }
    // takeFirst returns a temporary, so the answer is moved to a member that the returned pointer
    // can refer to.
    m_current = m_script.takeFirst().answer;
    return &m_current;
}

MessageAnswer ScriptedDialogs::message(const QString& text, const QString& title,
                                       MessageButtons buttons)
{
    Shown shown;
    shown.kind = Shown::Message;
    shown.text = text;
    shown.title = title;
    shown.buttons = buttons;
    // A box with only an Ok button has no other way out, so its cancel answer is Ok; for other
    // buttons it is No.
    const MessageAnswer cancel =
        buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    const Answer* answer = next(shown);
    if (!answer)
        return cancel;
    // Cannot throw: next has matched the kind, and expectMessage stores this type for it.
    const auto given = std::get<MessageAnswer>(*answer);
    // True when both sides agree on Ok. An Ok box answered No gives true == false, and a box with
    // other buttons answered Ok gives false == true; both are mistakes in the script.
    const bool fits = (buttons == MessageButtons::Ok) == (given == MessageAnswer::Ok);
    if (!fits) {
        fail("the scripted answer does not fit the buttons of message \"" + text.toUtf8() + '"');
        return cancel;
    }
    return given;
}

int ScriptedDialogs::ask(const QString& text, const QString& title, const QStringList& buttons,
                         int defaultButton, int escapeButton)
{
    Shown shown;
    shown.kind = Shown::Ask;
    shown.text = text;
    shown.title = title;
    shown.buttonTexts = buttons;
    shown.defaultButton = defaultButton;
    shown.escapeButton = escapeButton;
    const Answer* answer = next(shown);
    if (!answer)
        return escapeButton;
    const QString press = std::get<std::optional<QString>>(*answer).value_or(QString());
    if (press == kEnter)
        return defaultButton;
    if (press == kEscape)
        return escapeButton;
    // The text must match a button exactly, and its position is the result: with buttons A, B and
    // C, pressing B returns 1. With equal texts the first one counts.
    const qsizetype pressed = buttons.indexOf(press);
    if (pressed < 0) {
        fail("question \"" + text.toUtf8() + "\" has no button \"" + press.toUtf8() + '"');
        return escapeButton;
    }
    return int(pressed);
}

std::optional<QString> ScriptedDialogs::input(const QString& prompt, const QString& title,
                                              const QString& initial, bool masked)
{
    Shown shown;
    shown.kind = Shown::Input;
    shown.text = prompt;
    shown.title = title;
    shown.initialText = initial;
    shown.masked = masked;
    const Answer* answer = next(shown);
    // The program sees the same result for a scripted cancel and an unexpected dialog; only the
    // latter fails the test.
    return answer ? std::get<std::optional<QString>>(*answer) : std::nullopt;
}

std::optional<QString> ScriptedDialogs::openFile(const QString& filter,
                                                 const QString& defaultSuffix,
                                                 const QString& startPath)
{
    Shown shown;
    shown.kind = Shown::OpenFile;
    // A file dialog has no message, so the filter goes into the text field, which next quotes when
    // it reports a failure.
    shown.text = filter;
    shown.defaultSuffix = defaultSuffix;
    shown.initialText = startPath;
    const Answer* answer = next(shown);
    return answer ? std::get<std::optional<QString>>(*answer) : std::nullopt;
}

std::optional<FontChoice> ScriptedDialogs::chooseFont(const FontChoice& initial)
{
    // No text is set for font and colour dialogs, so a failure message names their kind followed
    // by empty quotes.
    Shown shown;
    shown.kind = Shown::Font;
    shown.initialFont = initial;
    const Answer* answer = next(shown);
    return answer ? std::get<std::optional<FontChoice>>(*answer) : std::nullopt;
}

std::optional<ColorRef> ScriptedDialogs::chooseColour(ColorRef initial, const QString& title)
{
    Shown shown;
    shown.kind = Shown::Colour;
    shown.title = title;
    shown.initialColour = initial;
    const Answer* answer = next(shown);
    return answer ? std::get<std::optional<ColorRef>>(*answer) : std::nullopt;
}
