/*
 * Keeps one radio button per table: the form's own button stands for table 1, and copies made at
 * run time stand for the rest. A rebuild replaces the copies and tags each button with its table's
 * number. Clicks go to the callback, while setShown records the choice that revertClick goes back
 * to.
 */
#include "app/tablechoicebuttons.h"

#include "app/mainwindow.h"
#include "mapping/tablechoices.h"
#include "settings/numbers.h"

#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

constexpr auto kTagProperty = "tag";

// A radio button takes "&" as the mark of a shortcut; a table name shows as it is.
QString choiceCaption(const QString& tableName)
{
    return QString(tableName).replace(u'&', u"&&"_s);
}

void uncheck(QRadioButton* choice)
{
    // A checked auto-exclusive button ignores setChecked(false), so exclusivity is off while it is
    // cleared.
    choice->setAutoExclusive(false);
    choice->setChecked(false);
    choice->setAutoExclusive(true);
}

} // namespace

TableChoiceButtons::TableChoiceButtons(MainWindow& window,
                                       std::function<void(QRadioButton*)> clicked)
    : m_first(window.control<QRadioButton>(names::kFirstTableChoice)),
      m_firstCaption(m_first->text()), m_clicked(std::move(clicked))
{
    connect(m_first, &QRadioButton::clicked, this, [this] { m_clicked(m_first); });
}

QList<QRadioButton*> TableChoiceButtons::buttons() const
{
    QList<QRadioButton*> choices{m_first};
    for (const auto& copy : m_copies)
        if (copy)
            choices.append(copy);
    return choices;
}

int TableChoiceButtons::tableNumber(const QRadioButton* choice)
{
    return toWhole(choice->property(kTagProperty).toString());
}

void TableChoiceButtons::rebuild(const QStringList& tables)
{
    qDeleteAll(m_copies);
    m_copies.clear();
    if (tables.isEmpty()) {
        m_shown = nullptr;
        m_first->setText(m_firstCaption);
        uncheck(m_first);
        return;
    }

    m_first->setText(choiceCaption(tables[0]));
    m_first->setProperty(kTagProperty, u"1"_s);
    const QPoint firstPlace = m_first->pos();
    // i is the table's number, so its name is tables[i - 1]: three tables give copies tagged 2 and
    // 3.
    for (int i = 2; i <= tables.size(); ++i) {
        auto* copy = new QRadioButton(choiceCaption(tables[i - 1]), m_first->parentWidget());
        copy->setFont(m_first->font());
        copy->setStyleSheet(m_first->styleSheet());
        copy->setPalette(m_first->palette());
        copy->setCursor(m_first->cursor());
        copy->setProperty(kTagProperty, QString::number(i));
        copy->setGeometry(QRect(mapping::tableChoicePosition(i, firstPlace), m_first->size()));
        connect(copy, &QRadioButton::clicked, this, [this, copy] { m_clicked(copy); });
        // A child added to a parent that is already visible stays hidden until shown.
        copy->show();
        m_copies.append(copy);
    }
    // setChecked does not emit clicked, so the callback does not run here.
    m_first->setChecked(true);
    m_shown = m_first;
}

void TableChoiceButtons::setShown(QRadioButton* choice)
{
    m_shown = choice;
}

void TableChoiceButtons::revertClick(QRadioButton* clicked)
{
    // Checking the shown choice unchecks the clicked one, its auto-exclusive sibling; with none
    // shown, the clicked one must be cleared itself.
    if (m_shown)
        m_shown->setChecked(true);
    else
        uncheck(clicked);
}

} // namespace lumacard
