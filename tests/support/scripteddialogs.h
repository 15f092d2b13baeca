#pragma once

#include "app/dialogs.h"

#include <QList>
#include <QString>
#include <optional>
#include <variant>

// Answers the program's dialogs from a script of expected interactions, in order, and
// records what each dialog showed. A dialog that the script does not expect fails the
// running test and is answered as if cancelled.
//
// Progress dialogs are not part of the script, since whether one shows depends on how long
// the work takes: each is recorded in progressShown(), and cancelNextProgress() presses
// Cancel in the next one.
class ScriptedDialogs : public lumacard::Dialogs
{
public:
    struct ShownProgress
    {
        QString title;
        QStringList texts; // the first text, then the text of each update
        qint64 done = 0;   // of the last update
        qint64 total = 0;
        bool cancelPressed = false;
        bool closed = false;
    };

    struct Shown
    {
        enum Kind { Message, Input, OpenFile, Font, Colour, Ask };
        Kind kind = Message;
        QString text; // message text, input prompt, file filter
        QString title;
        lumacard::MessageButtons buttons = lumacard::MessageButtons::Ok;
        QString initialText; // input: initial text; open file: start path
        bool masked = false;
        QString defaultSuffix;
        lumacard::FontChoice initialFont;
        lumacard::ColorRef initialColour = 0;
        QStringList buttonTexts; // ask
        int defaultButton = -1;  // ask
        int escapeButton = -1;   // ask
    };

    // Answers for ask(): pressing the button with that text, or the key.
    static inline const QString kEnter = QStringLiteral("<Enter>");
    static inline const QString kEscape = QStringLiteral("<Escape>");

    void expectMessage(lumacard::MessageAnswer answer);
    // A button's text, kEnter (the default button) or kEscape (the escape button).
    void expectAsk(const QString& press);
    void expectInput(std::optional<QString> answer);
    void expectOpenFile(std::optional<QString> answer);
    void expectFont(std::optional<lumacard::FontChoice> answer);
    void expectColour(std::optional<lumacard::ColorRef> answer);
    // The next progress dialog presses Cancel once it has had that many updates (0: as it
    // shows), within the call that shows or updates it.
    void cancelNextProgress(int afterUpdates = 0);

    const QList<Shown>& shown() const { return m_shown; }
    // The messages shown, texts only, in order.
    QStringList messageTexts() const;
    const QList<ShownProgress>& progressShown() const { return m_progress; }
    // Every scripted dialog shown, and the scripted Cancel pressed.
    bool allAnswered() const { return m_script.isEmpty() && !m_cancelAfter; }
    qsizetype pending() const { return m_script.size(); }

    lumacard::MessageAnswer message(const QString& text, const QString& title,
                                    lumacard::MessageButtons buttons) override;
    int ask(const QString& text, const QString& title, const QStringList& buttons,
            int defaultButton, int escapeButton) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& initial, bool masked) override;
    std::optional<QString> openFile(const QString& filter, const QString& defaultSuffix,
                                    const QString& startPath) override;
    std::optional<lumacard::FontChoice> chooseFont(const lumacard::FontChoice& initial) override;
    std::optional<lumacard::ColorRef> chooseColour(lumacard::ColorRef initial,
                                                   const QString& title) override;
    std::unique_ptr<lumacard::ProgressDialog>
    showProgress(const QString& title, const QString& text, std::function<void()> cancel) override;

private:
    class Progress;

    using Answer =
        std::variant<lumacard::MessageAnswer, std::optional<QString>,
                     std::optional<lumacard::FontChoice>, std::optional<lumacard::ColorRef>>;
    struct Step
    {
        Shown::Kind kind;
        Answer answer;
    };

    // The answer of the next step when it is of this kind; nullptr (and a test failure)
    // otherwise.
    const Answer* next(const Shown& shown);

    QList<Step> m_script;
    QList<Shown> m_shown;
    Answer m_current;
    QList<ShownProgress> m_progress;
    std::optional<int> m_cancelAfter;
};
