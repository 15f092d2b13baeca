#pragma once

#include <QStyledItemDelegate>

class QComboBox;

namespace lumacard {

// Shows each item of a field box's list as its field name with the field's sample values
// beside it. The samples are item data (kSamplesRole): the item's text, and with it the
// box's text and what is saved, stays the bare field name.
class FieldSampleDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kSamplesRole = Qt::UserRole + 1;
    static constexpr int kMaxListWidth = 560;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Gives the items of box their samples (one text per item, "" for none; missing ones
    // count as none) and the box this delegate, with a list wide enough to show them.
    static void showSamples(QComboBox* box, const QStringList& samples);
    // What the list shows for the item: "学号 — 20230101, 20230102, 20230103".
    static QString shownText(const QModelIndex& index);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace lumacard
