#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QRadioButton;

namespace lumacard {

class MainWindow;

// The table choices of the search page: the form's first choice and a copy of it for every
// further table, in rows of five, each carrying its table's number.
class TableChoiceButtons : public QObject
{
public:
    // Once the search page is built; a click on any choice is handed to clicked.
    TableChoiceButtons(MainWindow& window, std::function<void(QRadioButton*)> clicked);

    QList<QRadioButton*> buttons() const;
    // The number of the choice's table, from 1.
    static int tableNumber(const QRadioButton* choice);

    // One choice per table, the first checked. No tables: the form's one choice with its own
    // caption, unchecked.
    void rebuild(const QStringList& tables);
    // The clicked choice's table is shown now.
    void setShown(QRadioButton* choice);
    // Its table could not be shown: the choice shown before is the checked one again.
    void revertClick(QRadioButton* clicked);

private:
    QRadioButton* m_first;
    QString m_firstCaption;
    std::function<void(QRadioButton*)> m_clicked;
    QList<QPointer<QRadioButton>> m_copies;
    QPointer<QRadioButton> m_shown;
};

} // namespace lumacard
