#pragma once

#include "app/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace lumacard {

// The program's dialogs as real Qt dialogs, modal over the given window.
class QtDialogs : public Dialogs
{
public:
    explicit QtDialogs(QWidget* parent = nullptr);

    MessageAnswer message(const QString& text, const QString& title,
                          MessageButtons buttons = MessageButtons::Ok) override;
    int ask(const QString& text, const QString& title, const QStringList& buttons,
            int defaultButton, int escapeButton) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& initial, bool masked) override;
    std::optional<QString> openFile(const QString& filter, const QString& defaultSuffix,
                                    const QString& startPath) override;
    std::optional<FontChoice> chooseFont(const FontChoice& initial) override;
    std::optional<ColorRef> chooseColour(ColorRef initial, const QString& title) override;
    std::unique_ptr<ProgressDialog> showProgress(const QString& title, const QString& text,
                                                 std::function<void()> cancel) override;

private:
    QPointer<QWidget> m_parent;
};

// "All files (*.*)" is meant to match every file, also one without an extension.
QString fileDialogFilter(const QString& filter);

} // namespace lumacard
