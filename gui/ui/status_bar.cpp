#include "gui/ui/status_bar.h"

#include <QAccessible>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace tavo {

QTextOption WrappedPanelText() {
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

int WrappedPanelTextHeight(const QFont& font, const QString& text, int width) {
    // As the painter lays out a text: its line breaks end lines.
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    layout.setTextOption(WrappedPanelText());
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

TStatusBar::TStatusBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

void TStatusBar::AddPanel(const std::string& text, int width) {
    panels_.push_back(Panel{text, width});
    update();
}

void TStatusBar::SetPanelText(int index, const std::string& text) {
    if (panels_.at(index).text == text) return;
    panels_.at(index).text = text;
    update(PanelRect(index));
    // A screen reader announces the new text: the status line says why Weiter is off.
    QAccessibleEvent changed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
}

void TStatusBar::ScalePanels(double scale) {
    for (Panel& panel : panels_) panel.width = static_cast<int>(panel.width * scale + 0.5);
    update();
}

QRect TStatusBar::PanelRect(int index) const {
    int left = 0;
    for (int i = 0; i < index; ++i) left += panels_[i].width;
    // Every panel keeps its designed width, the last one too: a warning colours its panel,
    // not the whole bar.
    return QRect(left, 0, panels_[index].width, height());
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, 0, width(), 0);
    for (int i = 0; i < PanelCount(); ++i) {
        const QRect rect = PanelRect(i).adjusted(1, 2, -1, -1);
        if (onDrawPanel_) {
            onDrawPanel_(painter, i, rect);
            continue;
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromStdString(panels_[i].text));
    }
}

}  // namespace tavo
