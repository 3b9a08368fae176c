/*
 * Lays out the main window: a fixed-size, closable window with one Panel1 that fills the space
 * above a status bar of fixed height.
 */
#include "gui/forms/mainform_form.h"
#include "gui/ui/text_scale.h"

#include <QVBoxLayout>

namespace tavo {

MainformComponents BuildMainformForm(QWidget& form) {
    form.setObjectName("Mainform");
    // The fixed-size hint keeps the window at the size set for it; only a title, system menu and
    // close button are shown.
    form.setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont font;
    // The families are tried in this order, so the first one installed is used.
    font.setFamilies({"MS Sans Serif", "DejaVu Sans", "Sans Serif"});
    font.setPointSizeF(FormPoints(8));
    form.setFont(font);

    auto* layout = new QVBoxLayout(&form);  // owned by the form
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainformComponents c;
    c.Panel1 = new QFrame(&form);
    c.Panel1->setObjectName("Panel1");
    c.Panel1->setFrameShape(QFrame::NoFrame);
    // Panel1's layout has no margins, so a frame added to it fills the client area.
    auto* frameLayout = new QVBoxLayout(c.Panel1);  // the wizard frame fills the client area
    frameLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(c.Panel1, 1);

    c.StatusBar = new TStatusBar(&form);
    c.StatusBar->setObjectName("StatusBar");
    c.StatusBar->setFixedHeight(kStatusBarHeight);
    c.StatusBar->AddPanel("Ok", 514);
    layout->addWidget(c.StatusBar);
    return c;
}

}  // namespace tavo
