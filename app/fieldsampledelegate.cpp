#include "app/fieldsampledelegate.h"

#include "mapping/fieldsamples.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QScrollBar>

namespace lumacard {

namespace {

QString samplesOf(const QModelIndex& index)
{
    return index.data(FieldSampleDelegate::kSamplesRole).toString();
}

QStyle* styleOf(const QStyleOptionViewItem& option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

void FieldSampleDelegate::showSamples(QComboBox* box, const QStringList& samples)
{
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
        widest = qMax(widest, delegate->sizeHint(option, box->model()->index(i, 0)).width());
    }
    const int frame = 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
    view->setMinimumWidth(qMin(widest + frame, kMaxListWidth));
}

void FieldSampleDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const QString samples = samplesOf(index);
    if (samples.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString head = item.text + mapping::kSampleSeparator.toString();
    item.text.clear();
    QStyle* style = styleOf(item);
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
    QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget)
                     .adjusted(margin, 0, -margin, 0);
    const bool selected = item.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QColor nameColour =
        item.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    QColor samplesColour = nameColour;
    if (!selected)
        samplesColour = item.palette.color(group, QPalette::PlaceholderText);

    painter->save();
    painter->setFont(item.font);
    const QFontMetrics metrics(item.font);
    painter->setPen(nameColour);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      metrics.elidedText(head, Qt::ElideRight, text.width()));
    text.setLeft(text.left() + metrics.horizontalAdvance(head));
    if (text.width() > 0) {
        painter->setPen(samplesColour);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(samples, Qt::ElideRight, text.width()));
    }
    painter->restore();
}

QSize FieldSampleDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const QSize bare = QStyledItemDelegate::sizeHint(option, index);
    const QString samples = samplesOf(index);
    if (samples.isEmpty())
        return bare;
    const QFontMetrics metrics(option.font);
    const QString name = index.data(Qt::DisplayRole).toString();
    const int more = metrics.horizontalAdvance(mapping::nameWithSamples(name, samples)) -
                     metrics.horizontalAdvance(name);
    return {bare.width() + more, bare.height()};
}

} // namespace lumacard
