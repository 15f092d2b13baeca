#pragma once

#include "settings/colours.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace lumacard {

struct FontChoice
{
    QString name;
    int size = 0;
    ColorRef colour = 0;
};

enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// A progress dialog on the screen (Dialogs::showProgress); destroying it closes it.
class ProgressDialog
{
public:
    virtual ~ProgressDialog() = default;
    // text: what is being done, in lines; done of total, total 0 when it is not known.
    virtual void update(const QString& text, qint64 done, qint64 total) = 0;
};

// Every modal interaction of the program goes through this interface, so that
// tests can answer each dialog from a script and check what it showed.
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    virtual MessageAnswer message(const QString& text, const QString& title,
                                  MessageButtons buttons = MessageButtons::Ok) = 0;
    // A message with buttons of its own, in order: gives the index of the button pressed.
    // Enter presses defaultButton while no other button has the focus; Escape and the close
    // box press escapeButton. A "&" in a button's text marks its Alt shortcut.
    virtual int ask(const QString& text, const QString& title, const QStringList& buttons,
                    int defaultButton, int escapeButton) = 0;
    // nullopt when the user cancels or closes the box.
    virtual std::optional<QString> input(const QString& prompt, const QString& title,
                                         const QString& initial, bool masked) = 0;
    // filter in Qt form, e.g. "All files (*.*)"; the default suffix is added to a name typed
    // without one. nullopt when cancelled.
    virtual std::optional<QString> openFile(const QString& filter, const QString& defaultSuffix,
                                            const QString& startPath) = 0;
    virtual std::optional<FontChoice> chooseFont(const FontChoice& initial) = 0;
    // Opened over the dialog that is open, if any, else over the window.
    virtual std::optional<ColorRef> chooseColour(ColorRef initial, const QString& title) = 0;
    // Shows a progress dialog, modal over the window, with a Cancel button ("取消"), and
    // returns at once. Cancel, the dialog's close box and Escape call cancel (on the
    // window's thread, at most once); the dialog stays until the returned object goes.
    virtual std::unique_ptr<ProgressDialog> showProgress(const QString& title, const QString& text,
                                                         std::function<void()> cancel) = 0;
};

} // namespace lumacard
