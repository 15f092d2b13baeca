/*
 * Shows sample values beside the field names in a combo box's list: showSamples() stores them as
 * item data, and shownText() joins them to the name whenever an item is measured or painted.
 */
#include "app/fieldsampledelegate.h"

#include "mapping/fieldsamples.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>

namespace lumacard {

namespace {

// Pixels added to the height of a row, which the form's small font makes tight.
constexpr int kRowPadding = 4;

} // namespace

void FieldSampleDelegate::showSamples(QComboBox* box, const QStringList& samples)
{
    // A later call finds this delegate in place and only refreshes the data and the width.
    if (!qobject_cast<FieldSampleDelegate*>(box->itemDelegate()))
        box->setItemDelegate(new FieldSampleDelegate(box));
    auto* delegate = static_cast<FieldSampleDelegate*>(box->itemDelegate());
    QAbstractItemView* view = box->view();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.widget = view;
    int widest = 0;
    for (int i = 0; i < box->count(); ++i) {
        const QString text = samples.value(i);
        box->setItemData(i, text, kSamplesRole);
        box->setItemData(i, mapping::nameWithSamples(box->itemText(i), text), Qt::ToolTipRole);
        // The samples must be stored before this: sizeHint() measures the text that
        // initStyleOption() builds from them.
        widest = qMax(widest, delegate->sizeHint(option, box->model()->index(i, 0)).width());
    }
    // Room for the frame on both sides and a scroll bar; a widest row of 600 is still cut to
    // kMaxListWidth, 560.
    const int frame = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
    view->setMinimumWidth(qMin(widest + frame, kMaxListWidth));
}

QSize FieldSampleDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    return QStyledItemDelegate::sizeHint(option, index) + QSize(0, kRowPadding);
}

void FieldSampleDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // Replaces the text only in the style option, so the model keeps the bare name.
    option->text = shownText(index);
}

QString FieldSampleDelegate::shownText(const QModelIndex& index)
{
    return mapping::nameWithSamples(index.data(Qt::DisplayRole).toString(),
                                    index.data(kSamplesRole).toString());
}

} // namespace lumacard
