#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace lumacard {

class Dialogs;

// A one-line file name box with a browse button at its right. A file picked with the
// button, or a name typed and confirmed (Enter, or leaving the box after editing it),
// raises fileChosen() once.
class FileNameEdit : public QWidget
{
    Q_OBJECT

public:
    explicit FileNameEdit(QWidget* parent = nullptr);

    QString fileName() const;
    // Sets the name without raising fileChosen().
    void setFileName(const QString& name);
    // During fileChosen(): the name the box showed before this choice, for a handler that
    // does not take the choice to put back.
    QString nameBeforeChoice() const { return m_nameBeforeChoice; }

    void setDialogs(Dialogs* dialogs) { m_dialogs = dialogs; }

    QLineEdit* lineEdit() const { return m_edit; }
    QToolButton* browseButton() const { return m_browse; }

signals:
    void fileChosen();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void browse();
    void boxLeft(Qt::FocusReason reason);
    void focusReturned(QWidget* old, QWidget* now);
    void confirmTyped();
    void emitChosen();

    QLineEdit* m_edit;
    QToolButton* m_browse;
    Dialogs* m_dialogs = nullptr;
    bool m_editedSinceChosen = false;
    bool m_leftWithWindow = false;
    QString m_settledName; // as last set or chosen
    QString m_nameBeforeChoice;
};

} // namespace lumacard
