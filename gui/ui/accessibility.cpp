#include "gui/ui/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>
#include <QFrame>
#include <QStringList>

#include <utility>

#include "gui/ui/status_bar.h"

namespace tavo {
namespace {

class StatusBarAccessible : public QAccessibleWidget {
  public:
    explicit StatusBarAccessible(TStatusBar* bar)
        : QAccessibleWidget(bar, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name) return QAccessibleWidget::text(kind);
        const auto* bar = static_cast<const TStatusBar*>(widget());
        QStringList texts;
        for (int i = 0; i < bar->PanelCount(); ++i)
            texts << QString::fromStdString(bar->PanelText(i));
        return texts.join(' ');
    }
};

// Windows built on a plain QWidget would read as an unnamed client area.
class WindowAccessible : public QAccessibleWidget {
  public:
    explicit WindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return widget()->windowTitle();
        return QAccessibleWidget::text(kind);
    }
};

// A frame inside a window only groups or divides; Qt would call it a frame, as if it were a
// window of its own.
QAccessible::Role InnerFrameRole(const QFrame& frame) {
    const QFrame::Shape shape = frame.frameShape();
    return shape == QFrame::HLine || shape == QFrame::VLine ? QAccessible::Separator
                                                            : QAccessible::Grouping;
}

QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* bar = dynamic_cast<TStatusBar*>(widget)) return new StatusBarAccessible(bar);
    if (className == QLatin1String("QWidget") && widget->isWindow() &&
        !qobject_cast<QDialog*>(widget))
        return new WindowAccessible(widget);
    // Reached for a QFrame and its own subclasses only: Qt's labels, views and the like are
    // found by their more derived class first.
    if (className == QLatin1String("QFrame") && !widget->isWindow())
        return new QAccessibleWidget(widget, InnerFrameRole(*static_cast<QFrame*>(widget)));
    return nullptr;
}

}  // namespace

void InstallAccessibility() {
    static bool installed = false;  // Qt keeps the factory for the process
    if (std::exchange(installed, true)) return;
    QAccessible::installFactory(Factory);
}

}  // namespace tavo
