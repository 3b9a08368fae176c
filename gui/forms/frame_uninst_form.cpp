/*
 * Builds the three-page uninstall wizard inside a caller's frame and returns pointers to its named
 * widgets in a FrameUninstComponents. BuildFrameUninstForm puts the title lines on top, creates
 * the welcome, run and end pages in that order on a QStackedWidget, then lets BuildWelcome,
 * BuildRun and BuildEnd fill each page, and finally appends the button row. Those builders read
 * their page from the components, so the pages must exist before they run. Every widget gets a Qt
 * parent and is freed with the frame; the returned struct only holds pointers. PageCaption reads
 * back the title each page is given here.
 */
#include "gui/forms/frame_uninst_form.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <utility>

#include "foundation/dialogs.h"
#include "gui/forms/form_parts.h"
#include "gui/ui/message_dlg_pictures.h"
#include "gui/ui/text_scale.h"

namespace tavo {
namespace {

// Constructs T from args followed by the parent, so T needs a constructor whose last argument is
// the parent, e.g. QLabel(text, parent); with no args this is T(parent). The object name lets
// other code find the widget by name.
template <typename T, typename... Args>
T* Make(QWidget* parent, const char* name, Args&&... args) {
    auto* widget = new T(std::forward<Args>(args)..., parent);  // owned by its parent
    widget->setObjectName(name);
    return widget;
}

// Labels wrap by default; pass false for a single line.
QLabel* Label(QWidget* parent, const char* name, const QString& text, bool wrap = true) {
    auto* label = Make<QLabel>(parent, name, text);
    label->setWordWrap(wrap);
    return label;
}

// bi_none leaves the button without a picture, so it shows its caption only; an empty hint gives
// no tooltip.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption, tbild picture,
                    const QString& hint) {
    auto* button = Make<QPushButton>(parent, name, caption);
    if (picture != bi_none) button->setIcon(PictureIcon(picture));
    button->setToolTip(hint);
    button->setMinimumHeight(25);
    return button;
}

// The font is taken by value, so the widget keeps its own font until the caller passes the result
// to setFont; the point size goes through FormPoints first.
QFont Bold(QFont font, int points) {
    font.setBold(true);
    font.setPointSizeF(FormPoints(points));
    return font;
}

// A white header with a bold title, a line below it and a label at the right.
QFrame* Header(QWidget* parent, const char* name, const QString& title, const QString& line,
               const QString& brand) {
    auto* header = Make<QFrame>(parent, name);
    header->setFrameShape(QFrame::StyledPanel);
    header->setAutoFillBackground(true);
    form::SetHeaderColours(*header);
    // The text column is added with stretch 1 so it takes all spare width and the brand label is
    // pushed to the right edge.
    auto* layout = new QHBoxLayout(header);
    auto* texts = new QVBoxLayout;
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setFont(Bold(titleLabel->font(), 9));
    texts->addWidget(titleLabel);
    auto* lineLabel = new QLabel(line, header);
    lineLabel->setIndent(12);
    texts->addWidget(lineLabel);
    layout->addLayout(texts, 1);
    auto* brandLabel = new QLabel(brand, header);
    brandLabel->setFont(Bold(brandLabel->font(), 14));
    // The stylesheet sets only the text colour, which form::BrandColour picks for this header,
    // given a fixed RGB colour as its second argument.
    brandLabel->setStyleSheet(
        QStringLiteral("color: %1")
            .arg(form::BrandColour(*header, QColor(0x1f, 0x4e, 0x9c)).name()));
    layout->addWidget(brandLabel, 0, Qt::AlignRight | Qt::AlignVCenter);
    return header;
}

void BuildWelcome(FrameUninstComponents& c) {
    QWidget* page = c.sheetWillkommen;
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // The picture panel keeps a fixed 140-pixel width; the right panel gets stretch 1 and takes
    // the rest of the page.
    c.Panel1 = Make<QFrame>(page, "Panel1");
    c.Panel1->setFixedWidth(140);
    auto* left = new QVBoxLayout(c.Panel1);
    c.Image1 = Make<QLabel>(c.Panel1, "Image1");
    c.Image1->setAlignment(Qt::AlignCenter);
    left->addWidget(c.Image1, 1);
    layout->addWidget(c.Panel1);

    c.panelright = Make<QFrame>(page, "panelright");
    auto* right = new QVBoxLayout(c.panelright);
    right->setContentsMargins(0, 9, 6, 9);
    right->setSpacing(6);
    c.willkommenlabel1 = Label(c.panelright, "willkommenlabel1", "Kurzbeschreibung");
    c.willkommenlabel1->setFont(Bold(c.willkommenlabel1->font(), 9));
    // These labels and progtitel start empty and show nothing until given text.
    c.willkommenlabel2 = Label(c.panelright, "willkommenlabel2", "");
    c.willkommenlabel3 = Label(c.panelright, "willkommenlabel3", "");
    c.MyLabel1 = Label(c.panelright, "MyLabel1", "Deinstallation von");
    c.progtitel = Label(c.panelright, "progtitel", "");
    c.progtitel->setFont(Bold(c.progtitel->font(), 9));
    for (QLabel* label : {c.willkommenlabel1, c.willkommenlabel2, c.willkommenlabel3})
        right->addWidget(label);
    // An 8-pixel gap separates the three description labels from the "Deinstallation von" line and
    // the program title below it.
    right->addSpacing(8);
    right->addWidget(c.MyLabel1);
    right->addWidget(c.progtitel);
    c.softwarechk = Make<QCheckBox>(c.panelright, "softwarechk", "Softwarepaket deinstallieren");
    c.MySQLChk = Make<QCheckBox>(c.panelright, "MySQLChk", "MySQL-Datenbank deinstallieren");
    c.datenchk = Make<QCheckBox>(c.panelright, "datenchk",
                                 "auch alle Daten, wie Adressen, Mitarbeiter und Briefe entfernen");
    // The check boxes line up with the labels, which stand 30 pixels in.
    for (const auto& [box, indent] :
         {std::pair{c.softwarechk, 30}, std::pair{c.MySQLChk, 30}, std::pair{c.datenchk, 42}}) {
        // Each box sits behind a spacer of its indent; datenchk goes 12 pixels further in than the
        // other two.
        auto* row = new QHBoxLayout;
        row->addSpacing(indent);
        row->addWidget(box, 1);
        right->addLayout(row);
    }
    // The stretch keeps all rows at the top of the panel instead of spreading them down the page.
    right->addStretch(1);
    layout->addWidget(c.panelright, 1);
}

// viewLog is made by the caller and only placed here; it is shown with stretch 1 so it fills the
// page below the header.
void BuildRun(FrameUninstComponents& c, QWidget& viewLog) {
    QWidget* page = c.sheetUninstall;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    c.toppanelInstall = Header(page, "toppanelInstall", "Deinstallation ausführen.",
                               "Führen Sie nun die Deinstallation aus.", "WEXA");
    layout->addWidget(c.toppanelInstall);
    // Reparenting makes the page the owner of viewLog, so it is deleted with the page and the
    // frame.
    viewLog.setParent(page);
    viewLog.setObjectName("viewLog");
    viewLog.setToolTip("Informationen zum Installationshergang");
    auto* body = new QVBoxLayout;
    body->setContentsMargins(8, 4, 8, 4);
    body->addWidget(&viewLog, 1);
    c.logspeichernbtn = Button(page, "logspeichernbtn", "Protokoll speichern", bi_save, QString());
    body->addWidget(c.logspeichernbtn, 0, Qt::AlignRight);
    layout->addLayout(body, 1);
}

void BuildEnd(FrameUninstComponents& c) {
    QWidget* page = c.sheetEnde;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    c.toppanelEnde = Header(page, "toppanelEnde", "Ende der Deinstallation",
                            "Deinstallation wurde ausgeführt.", "Zelvo");
    layout->addWidget(c.toppanelEnde);
    // Panel2 fills its own background, so it can take a colour apart from the page around it.
    c.Panel2 = Make<QFrame>(page, "Panel2");
    c.Panel2->setAutoFillBackground(true);
    auto* body = new QVBoxLayout(c.Panel2);
    body->setContentsMargins(16, 8, 16, 8);
    c.Labelende = Label(c.Panel2, "Labelende", "");
    c.Labelende->setFont(Bold(c.Labelende->font(), 8));
    c.Labelende2 = Label(c.Panel2, "Labelende2", "");
    c.Labelende3 = Label(c.Panel2, "Labelende3", "");
    body->addWidget(c.Labelende);
    body->addWidget(c.Labelende2);
    body->addWidget(c.Labelende3);
    c.kommentarbtn =
        Button(c.Panel2, "kommentarbtn", "Verbesserungsvorschlag senden", bi_mail, QString());
    body->addWidget(c.kommentarbtn, 0, Qt::AlignRight);
    body->addStretch(1);
    layout->addWidget(c.Panel2, 1);
}

// The row is parented to the frame itself, not to a page, so it stays visible whichever page the
// stacked widget shows.
void BuildButtons(FrameUninstComponents& c, QFrame& frame) {
    c.panelbuttons = Make<QFrame>(&frame, "panelbuttons");
    auto* layout = new QHBoxLayout(c.panelbuttons);
    layout->setContentsMargins(8, 4, 8, 4);
    c.wwwbtn = Button(c.panelbuttons, "wwwbtn", "", bi_www, "Besuchen Sie unsere Homepage");
    c.supportbtn =
        Button(c.panelbuttons, "supportbtn", "Fernwartung", bi_none, "Fernwartung starten");
    c.abbruchbtn = Button(c.panelbuttons, "abbruchbtn", "&Abbruch", bi_cancel,
                          "Hermit brechen Sie den Setupvorgang ab");
    c.weiterbtn = Button(c.panelbuttons, "weiterbtn", "&Weiter", bi_none,
                         "Hiermit gehen Sie einen Schritt weiter");
    // The picture is replaced by the style's right arrow, and right-to-left layout puts that arrow
    // after the caption.
    c.weiterbtn->setIcon(c.weiterbtn->style()->standardIcon(QStyle::SP_ArrowRight));
    c.weiterbtn->setLayoutDirection(Qt::RightToLeft);  // the picture at the right
    // As default button, weiterbtn answers the Enter key within its window.
    c.weiterbtn->setDefault(true);
    c.weiterbtn->setMinimumWidth(90);
    c.abbruchbtn->setMinimumWidth(90);
    layout->addWidget(c.wwwbtn);
    layout->addWidget(c.supportbtn);
    // The stretch keeps the web and support buttons at the left and the cancel and next buttons
    // together at the right.
    layout->addStretch(1);
    layout->addWidget(c.abbruchbtn);
    layout->addWidget(c.weiterbtn);
}

}  // namespace

// Order matters: the pages must be created and stored in c before BuildWelcome, BuildRun and
// BuildEnd read them, and the button row is added last so it sits below the pages.
FrameUninstComponents BuildFrameUninstForm(QFrame& frame, QWidget& viewLog) {
    frame.setObjectName("TFrame_Uninst");
    FrameUninstComponents c;
    auto* layout = new QVBoxLayout(&frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    c.titel = Label(&frame, "titel", "");
    c.titel->setFont(Bold(c.titel->font(), 10));
    c.titel->setContentsMargins(8, 6, 8, 0);
    c.titelprog = Label(&frame, "titelprog", "");
    c.titelprog->setContentsMargins(8, 0, 8, 0);
    layout->addWidget(c.titel);
    layout->addWidget(c.titelprog);

    c.PageControl = Make<QStackedWidget>(&frame, "PageControl");
    c.sheetWillkommen = Make<QWidget>(c.PageControl, "sheetWillkommen");
    // The stacked widget shows no tabs, so each page keeps its caption as its window title, which
    // PageCaption returns.
    c.sheetWillkommen->setWindowTitle("Willkommen");
    c.sheetUninstall = Make<QWidget>(c.PageControl, "sheetUninstall");
    c.sheetUninstall->setWindowTitle("Deinstallation");
    c.sheetEnde = Make<QWidget>(c.PageControl, "sheetEnde");
    c.sheetEnde->setWindowTitle("Ende");
    // Index 0 is the welcome page, 1 the run and 2 the end; the first page added is the one shown
    // at start.
    c.PageControl->addWidget(c.sheetWillkommen);
    c.PageControl->addWidget(c.sheetUninstall);
    c.PageControl->addWidget(c.sheetEnde);
    BuildWelcome(c);
    BuildRun(c, viewLog);
    BuildEnd(c);
    layout->addWidget(c.PageControl, 1);
    BuildButtons(c, frame);
    layout->addWidget(c.panelbuttons);
    return c;
}

// A null page gives an empty caption.
QString PageCaption(const QWidget* page) {
    return page ? page->windowTitle() : QString();
}

}  // namespace tavo
