/*
 * Shows a step list as one column whose lines wrap to the column width, each with a painted mark
 * for its state. Bind hooks Refresh into the list's change callback, and the destructor unhooks
 * it. Refresh rebuilds the items in place, stores state, icon and accessible text, then selects
 * the last line and paints at once. WrappingDelegate measures and paints each line with the same
 * wrap and margins, so the measured height matches what is drawn.
 */
#include "gui/views/step_list_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tavo {
namespace {

// The mark's sign inside its disc: a tick, three dots (still open) or a cross, so that the
// state shows without its colour.
void DrawSign(QPainter& painter, std::int16_t state) {
    // The disc is drawn at (2, 2) with size 11, so its centre is (7.5, 7.5); each sign is laid out
    // around that point. The three dots sit at x = 4.9, 7.5 and 10.1, that is 2.6 apart on either
    // side of the centre.
    painter.setBrush(Qt::NoBrush);
    switch (state) {
        case kStepOk:
            painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF({{4.8, 7.8}, {6.9, 10.0}, {10.6, 5.2}}));
            break;
        case kStepOpen:
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            for (const double x : {4.9, 7.5, 10.1}) painter.drawEllipse(QPointF(x, 7.5), 1.0, 1.0);
            break;
        case kStepError:
            painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(5.2, 5.2), QPointF(9.8, 9.8));
            painter.drawLine(QPointF(9.8, 5.2), QPointF(5.2, 9.8));
            break;
        default:
            break;
    }
}

// The gap in pixels around the mark and the text in each cell, used both to paint a line and to
// measure it.
constexpr int kMargin = 3;

// Used by paint and by TextHeight alike: if the two wrapped differently, a line would be clipped
// or leave a gap.
QTextOption WrapAnywhere() {
    // Words break at blanks; a word wider than the column (a path) breaks where it must.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Draws a step line wrapped to the column, its mark at the top left, so that every line
// shows its whole text.
class WrappingDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget* widget = item.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        // Draws the row's background and selection panel first, so the mark and the text lie on
        // top of it.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
        const QSize mark = item.decorationSize;
        if (!item.icon.isNull())
            item.icon.paint(painter, QRect(item.rect.topLeft() + QPoint(kMargin, kMargin), mark));
        painter->save();
        const bool selected = item.state & QStyle::State_Selected;
        // Selected lines take the highlighted text colour, so the text stays readable on the
        // selection.
        painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(item.font);
        painter->drawText(QRectF(TextRect(item.rect, mark)), item.text, WrapAnywhere());
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // During measuring the option's rect may not be the cell's, so the tree's column width is
        // used when the widget is a QTreeView. A width under 40 is measured as 40.
        int width = item.rect.width();
        if (const auto* view = qobject_cast<const QTreeView*>(item.widget))
            width = view->columnWidth(index.column());
        const QSize mark = item.decorationSize;
        const QRect text = TextRect(QRect(0, 0, std::max(width, 40), 1), mark);
        const int height = TextHeight(item.text, item.font, text.width());
        // With a 16×16 decoration and a 300-pixel column, the text gets 300 − 22 − 3 = 275 pixels.
        // The height is the larger of the wrapped text and 16, plus 6.
        return {width, std::max(height, mark.height()) + 2 * kMargin};
    }

  private:
    // Leaves room for the mark and two margins on the left, and one margin on each other side.
    static QRect TextRect(const QRect& cell, const QSize& mark) {
        return cell.adjusted(mark.width() + 2 * kMargin, kMargin, -kMargin, -kMargin);
    }

    static int TextHeight(const QString& text, const QFont& font, int width) {
        QTextLayout layout(text, font);
        layout.setTextOption(WrapAnywhere());
        layout.beginLayout();
        qreal height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Each line gets at least width 1, so a column narrower than the margins still lays
            // out.
            line.setLineWidth(std::max(width, 1));
            height += line.height();
        }
        layout.endLayout();
        // Rounds the summed fractional line heights up, so the last line is never cut.
        return static_cast<int>(std::ceil(height));
    }
};

}  // namespace

TStepListView::TStepListView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("viewLog");
    setColumnCount(1);
    setHeaderLabels({QStringLiteral("Schritt")});
    header()->setStretchLastSection(true);
    setWordWrap(true);
    setRootIsDecorated(false);
    // Wrapped lines differ in height, so each row is measured on its own.
    setUniformRowHeights(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideNone);
    // Without a horizontal scroll bar, the text has to wrap to the column instead of running past
    // it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new WrappingDelegate(this));  // owned by the view
    // A new column width (the scroll bar comes or goes) gives every line a new height.
    QObject::connect(header(), &QHeaderView::sectionResized, this,
                     [this] { scheduleDelayedItemsLayout(); });
}

TStepListView::~TStepListView() {
    // Unhooks the callback so that the list no longer calls a view that is gone.
    if (list_) list_->SetOnChanged({});
}

QString TStepListView::StateWord(std::int16_t state) {
    switch (state) {
        case kStepOk:
            return QStringLiteral("erledigt");
        case kStepOpen:
            return QStringLiteral("offen");
        case kStepError:
            return QStringLiteral("Fehler");
        default:
            return {};
    }
}

// Paints a 16×16 transparent pixmap with an antialiased disc whose edge is darker than its fill. A
// state without a valid colour gets an empty icon and so no mark.
QIcon TStepListView::MarkIcon(std::int16_t state) {
    const QColor colour = MarkColour(state);
    if (!colour.isValid()) return {};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(colour.darker(150));
    painter.setBrush(colour);
    painter.drawEllipse(2, 2, 11, 11);
    DrawSign(painter, state);
    return QIcon(pixmap);
}

QColor TStepListView::MarkColour(std::int16_t state) {
    switch (state) {
        case kStepOk:
            return QColor(0, 160, 0);
        case kStepOpen:
            return QColor(230, 190, 0);
        case kStepError:
            return QColor(210, 0, 0);
        default:
            return {};
    }
}

void TStepListView::Bind(TStepList& list) {
    // Detaches from the previous list first, so that only one list drives this view.
    if (list_) list_->SetOnChanged({});
    list_ = &list;
    list.SetOnChanged([this] { Refresh(); });
    Refresh();
}

void TStepListView::Refresh() {
    if (!list_) return;
    const auto& lines = list_->Lines();
    // Surplus items are taken from the end; the temporary unique_ptr deletes each one.
    while (topLevelItemCount() > static_cast<int>(lines.size()))
        std::unique_ptr<QTreeWidgetItem>(takeTopLevelItem(topLevelItemCount() - 1));
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        if (!item) item = new QTreeWidgetItem(this);  // owned by the view
        item->setText(0, QString::fromStdString(lines[i].caption));
        item->setIcon(0, MarkIcon(lines[i].state));
        // Keeps the raw state on the item, so it can be read back without the icon or the text.
        item->setData(0, Qt::UserRole, lines[i].state);
        // Read out with its state, which the mark only shows.
        const QString word = StateWord(lines[i].state);
        // A known state is read out after the caption, as caption + ", erledigt"; for an unknown
        // state the caption alone is read.
        item->setData(0, Qt::AccessibleTextRole,
                      word.isEmpty() ? item->text(0) : item->text(0) + ", " + word);
    }
    // topLevelItem gives nullptr for index −1, so an empty list selects nothing.
    if (QTreeWidgetItem* last = topLevelItem(topLevelItemCount() - 1)) {
        setCurrentItem(last);
        scrollToItem(last);
    }
    // repaint paints at once, where update would wait for the message loop.
    repaint();
}

}  // namespace tavo
