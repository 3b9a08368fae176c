/*
 * Builds the installation wizard's widget tree into a given frame and returns pointers to its
 * pieces in a FrameInstComponents; it sets texts, places and flags, but makes no connections. A
 * vertical layout stacks a tab widget with a hidden tab bar above a fixed-height button bar. Each
 * Build function adds one page through Page, so the order of calls in BuildFrameInstForm fixes the
 * tab indices: welcome 0, licence 1, database 2, database licence 3, software 4, install 5, exists
 * 6. The inner pages place their content below the height that form::Header returns, while the two
 * welcome-style pages use the left strip instead.
 */
#include "gui/forms/frame_inst_form.h"

#include <QHeaderView>
#include <QPixmap>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>

#include "foundation/translate.h"
#include "gui/forms/form_parts.h"
#include "gui/ui/message_dlg_pictures.h"
#include "gui/ui/readable_colours.h"
#include "gui/ui/text_scale.h"

namespace tavo {
namespace {

using form::Button;
using form::Label;

// The page is created without a parent and is reparented by addTab, and because addTab appends,
// its index is the number of pages added before it.
QWidget* Page(FrameInstComponents& c, const char* name) {
    auto* page = new QWidget;  // owned by the page control once added
    page->setObjectName(name);
    c.PageControl1->addTab(page, name);  // the page captions equal the page names
    return page;
}

TEdit2* Field(QWidget* parent, const char* name, const QRect& place, const std::string& hint) {
    auto* edit = new TEdit2(parent);  // owned by the page
    edit->setObjectName(name);
    edit->setGeometry(place);
    edit->setToolTip(QString::fromStdString(TranslateText(hint)));
    return edit;
}

// A read-only path field with its browse button and the caption above it.
TEdit2* PathField(QWidget* parent, const char* name, const QRect& place, const std::string& caption,
                  const std::string& hint, const std::string& buttonHint) {
    // Read-only with the file-path input type, its caption is set through SetCapOben, and its
    // button is enabled with its own hint.
    TEdit2* edit = Field(parent, name, place, hint);
    edit->SetReadOnly(true);
    edit->SetNa_typ(Edit2_na::na_dateipfad);
    edit->SetCapOben(caption);
    edit->SetButtonEnabled(true);
    edit->SetHintButton(buttonHint);
    return edit;
}

TMemo2* ReadOnlyMemo(QWidget* parent, const char* name) {
    auto* memo = new TMemo2(parent);  // owned by the parent
    memo->setObjectName(name);
    // setReadOnly comes first, and the interaction flags after it narrow the memo to selecting
    // text only.
    memo->setReadOnly(true);
    // A keyboard user reaches the text with Tab, scrolls it with the keys and leaves it with
    // Tab again.
    memo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    memo->setFocusPolicy(Qt::StrongFocus);
    memo->setTabChangesFocus(true);
    return memo;
}

void BuildWelcome(FrameInstComponents& c) {
    QWidget* page = c.sheetWillkommen = Page(c, "sheetWillkommen");
    c.imageWillkommen = form::LeftStrip(page, "imageWillkommen");
    // The title and the label beside it share one enlarged font; FormPoints(12) gives its point
    // size.
    QLabel* title = Label(page, "titel", "Willkommen zum Setup von", QRect(110, 20, 480, 24), true);
    QFont big = title->font();
    big.setPointSizeF(FormPoints(12));
    title->setFont(big);
    c.titelprog = Label(page, "titelprog", "", QRect(110, 46, 480, 24), true);
    c.titelprog->setFont(big);
    Label(page, "kurzbeschreibung", "Kurzbeschreibung", QRect(110, 92, 480, 16), true);
    c.willkommenlabel2 =
        Label(page, "willkommenlabel2", "", QRect(110, 112, 480, 284), false, true);
}

void BuildLicence(FrameInstComponents& c) {
    QWidget* page = c.sheetLizenz = Page(c, "sheetLizenz");
    // With two header lines top is 44: the memo covers 52 to 324 and the radio group 332 to 390.
    const int top =
        form::Header(page, "Lizenzbestimmungen", "Bitte akzeptieren Sie die Lizenzbestimmungen.");
    c.memoLizenz = ReadOnlyMemo(page, "memoLizenz");
    c.memoLizenz->setGeometry(10, top + 8, 580, 272);
    c.Lizenzbox = new TRadioGroup2(page);  // owned by the page
    c.Lizenzbox->setObjectName("Lizenzbox");
    c.Lizenzbox->setGeometry(10, top + 288, 580, 58);
    c.Lizenzbox->SetItems(
        {"Ich akzeptiere nicht den Lizenzvertrag", "Ich akzeptiere den Lizenzvertrag"});
    // Index 0 is the "not accepted" item, so the page always opens without acceptance.
    c.Lizenzbox->SetItemIndex(0);
}

void BuildDatabase(FrameInstComponents& c) {
    QWidget* page = c.sheetMySQL = Page(c, "sheetMySQL");
    // The third header line makes top 60, so the path field sits at 82, the space labels at 108
    // and the checkbox at 130.
    const int top = form::Header(page, "MySQL-Datenbank",
                                 "Installieren Sie hier die notwendige Datenbank auf Ihrem PC",
                                 "Hinweis: eine Internetverbindung ist nicht erforderlich");
    c.pfadsql = PathField(
        page, "pfadsql", QRect(10, top + 22, 580, 22),
        "Installationspfad des Servers      (dafür sind Administratorrechte erforderlich)",
        "Sofern Sie einen Server auf diesem Rechner installieren geben Sie hier den Pfad an",
        "Pfad auswählen");
    c.speicherfreilabel = Label(page, "speicherfreilabel", "", QRect(10, top + 48, 240, 16));
    c.labelbenoetigt = Label(page, "labelbenoetigt", "", QRect(260, top + 48, 240, 16));

    c.dbinstalliertChk = new QCheckBox(
        QString::fromStdString(TranslateText(" Eine MySQL-Datenbank existiert bereits")), page);
    c.dbinstalliertChk->setObjectName("dbinstalliertChk");
    c.dbinstalliertChk->setGeometry(10, top + 70, 330, 20);
    c.dbinstalliertChk->setToolTip(QString::fromStdString(
        TranslateText("Aktivieren Sie dies um Ihre Daten eingeben und prüfen zu können")));

    // Base row of the connection fields, here 160; the four fields follow 28 pixels apart.
    const int fields = top + 100;
    c.Servertxt = Field(page, "Servertxt", QRect(80, fields, 160, 22),
                        "IP des Rechners mit der Datenbank. Falls die Datenbank an diesem Rechner "
                        "installiert ist, localhost oder 127.0.0.1 eintragen");
    c.Servertxt->SetCapLinks("Server");
    c.Servertxt->SetFehlerMinLength(2);
    c.porttxt = Field(page, "porttxt", QRect(80, fields + 28, 70, 22),
                      "Port des Rechners mit der Datenbank");
    c.porttxt->SetCapLinks("Port");
    c.porttxt->SetNa_typ(Edit2_na::na_zahl);
    // 1 to 65535 is the range of TCP port numbers; 0 is refused.
    c.porttxt->SetMinWert(1);
    c.porttxt->SetMaxWert(65535);
    c.porttxt->SetFehlerMinLength(1);
    c.porttxt->SetGroupDigits(true);
    c.porttxt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.user =
        Field(page, "user", QRect(80, fields + 56, 160, 22), "Username des Datenbank-Accounts");
    c.user->SetCapLinks("Benutzer");
    c.user->SetFehlerMinLength(1);
    c.user->SetMaxLength(16);
    // The password field gets an empty hint and the password input type.
    c.passwort = Field(page, "passwort", QRect(80, fields + 84, 160, 22), "");
    c.passwort->SetCapLinks("Passwort");
    c.passwort->SetNa_typ(Edit2_na::na_passwort);
    c.dbpruefenBtn = Button(page, "dbpruefenBtn", "Prüfen", QRect(80, fields + 116, 100, 25));

    c.viewdb = new TListView2(page);  // owned by the page
    c.viewdb->setObjectName("viewdb");
    // 141 high, so the list ends at fields + 141, level with the bottom of the check button at
    // fields + 116 + 25.
    c.viewdb->setGeometry(270, fields, 320, 141);
    c.viewdb->setHeaderLabels({QString::fromStdString(TranslateText("Datenverbindung"))});
    c.viewdb->setRootIsDecorated(false);
    c.viewdb->setToolTip(
        QString::fromStdString(TranslateText("Fortschritt der Datenbanküberprüfung")));

    c.exesavebtn =
        Button(page, "exesavebtn", "nur Haupt-Programm speichern", QRect(10, 370, 220, 25),
               "falls Sie das Programm schon installiert haben und nur die neue Version möchten");
}

void BuildDatabaseLicence(FrameInstComponents& c) {
    QWidget* page = c.sheetLizenzSQL = Page(c, "sheetLizenzSQL");
    const int top = form::Header(page, "Lizenzbestimmungen für die Datenbank",
                                 "Bitte akzeptieren Sie die Lizenzbestimmungen.");
    Label(page, "labelGPL",
          "Für die Nutzung der notwendigen MySQL-Datenbank ist Ihre Zustimmung der Lizenz "
          "erforderlich.",
          QRect(10, top + 6, 580, 16));
    c.PageControlGPL = new QTabWidget(page);  // owned by the page
    c.PageControlGPL->setObjectName("PageControlGPL");
    c.PageControlGPL->setGeometry(10, top + 26, 580, 272);
    // The memos get no parent here; addTab reparents them into the inner tab widget.
    c.MemoGPL = ReadOnlyMemo(nullptr, "MemoGPL");
    c.memoGPLde = ReadOnlyMemo(nullptr, "memoGPLde");
    c.PageControlGPL->addTab(c.MemoGPL, QStringLiteral("GNU GENERAL PUBLIC LICENSE"));
    c.PageControlGPL->addTab(c.memoGPLde,
                             QString::fromStdString(TranslateText("Deutsche Übersetzung")));
    Label(page, "labelQuellcode",
          "Weitere Informationen und den Quellcode der Datenbank finden Sie hier:",
          QRect(10, top + 306, 580, 16));
    c.LabelSQL = Label(page, "LabelSQL", "", QRect(10, top + 324, 200, 16));
    c.LabelSQL->setTextFormat(Qt::RichText);
    // Blue where it reads on the page, else the palette's link colour, else its text colour.
    const QPalette& colours = page->palette();
    const QColor window = colours.color(QPalette::Window);
    const QColor link = ReadableOn(
        Qt::blue, window,
        ReadableOn(colours.color(QPalette::Link), window, colours.color(QPalette::WindowText)));
    // %1 appears twice, so the address is both the link target and the visible text; %2 takes the
    // chosen colour's name.
    c.LabelSQL->setText(QStringLiteral("<a href=\"%1\" style=\"color: %2;\">%1</a>")
                            .arg(QString::fromLatin1(kMySqlWebAddress), link.name()));
    // With external opening off, activating the link only emits linkActivated, and Qt does not
    // open the address by itself.
    c.LabelSQL->setOpenExternalLinks(false);
    // A link the keyboard reaches with Tab and opens with Return.
    c.LabelSQL->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    c.LabelSQL->setFocusPolicy(Qt::StrongFocus);
    c.LabelSQL->setAccessibleName(QString::fromLatin1(kMySqlWebAddress));
    c.LabelSQL->setCursor(Qt::PointingHandCursor);
}

void BuildSoftware(FrameInstComponents& c) {
    QWidget* page = c.sheetSoftware = Page(c, "sheetSoftware");
    const int top = form::Header(page, "Softwarepaket", "Installieren Sie hier Ihr Softwarepaket");
    c.SoftwareChk =
        new QCheckBox(QString::fromStdString(TranslateText("Hauptprogramm installieren")), page);
    c.SoftwareChk->setObjectName("SoftwareChk");
    c.SoftwareChk->setGeometry(10, top + 10, 260, 20);
    // The main program starts selected.
    c.SoftwareChk->setChecked(true);
    Label(page, "labelKurzinfo", "Kurzinfo", QRect(300, top + 10, 290, 16), true);
    Label(page, "labelKurzinfoText",
          "Sie haben die Möglichkeit auch nur die MySQL-Datenbank zu installieren. Damit können "
          "Sie für Ihre Clients im Netzwerk einen Server bereitstellen. Deaktivieren Sie hierfür "
          "das linke Kontrollkästchen.",
          QRect(300, top + 28, 290, 84), false, true);
    // top is 44, so the path field lies at 178 and the two space labels at 172 and 188 to its
    // right.
    c.pfadProgramm = PathField(page, "pfadProgramm", QRect(10, top + 134, 360, 22),
                               "Installationspfad des Softwarepakets",
                               "Nutzen Sie den Knopf um den Pfad anzupassen", "Pfad wählen");
    c.speicherfrei2 = Label(page, "speicherfrei2", "", QRect(380, top + 128, 210, 16));
    c.LabelRequiredSpaceSoftware =
        Label(page, "LabelRequiredSpaceSoftware", "", QRect(380, top + 144, 210, 16));

    c.viewOptionen = new TListView2(page);  // owned by the page
    c.viewOptionen->setObjectName("viewOptionen");
    c.viewOptionen->setGeometry(10, top + 168, 390, 150);
    c.viewOptionen->setHeaderLabels({QString::fromStdString(TranslateText("Optionen"))});
    c.viewOptionen->setRootIsDecorated(false);
    // The table is read by the kOption constants, so its entries must keep their order; the loop
    // runs up to kOptionAllUsers inclusive, over all five.
    const struct {
        const char* caption;
        tbild picture;
    } options[] = {
        {"Links im Startmenü anlegen", bi_menu}, {"Link auf dem Desktop anlegen", bi_desktop},
        {"Link im Autostart anlegen", bi_none},  {"---", bi_none},
        {"für alle Benutzer", bi_none},
    };
    // Entries without a picture keep its place, so that all captions start in one column.
    const int iconSize = c.viewOptionen->style()->pixelMetric(QStyle::PM_SmallIconSize);
    QPixmap blank(iconSize, iconSize);
    blank.fill(Qt::transparent);
    for (int i = 0; i <= kOptionAllUsers; ++i) {
        auto* item = new QTreeWidgetItem(c.viewOptionen);  // owned by the list
        item->setText(0, QString::fromStdString(TranslateText(options[i].caption)));
        const QIcon picture = PictureIcon(options[i].picture);
        // PictureIcon gives a null icon for an entry without a picture, and the blank pixmap takes
        // its place.
        item->setIcon(0, picture.isNull() ? QIcon(blank) : picture);
        if (i == kOptionSeparator) {
            // The separator is only enabled: it has no checkbox and cannot be selected.
            item->setFlags(Qt::ItemIsEnabled);
        } else {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            // The other four entries start checked.
            item->setCheckState(0, Qt::Checked);
        }
    }
}

void BuildInstall(FrameInstComponents& c) {
    QWidget* page = c.sheetInstall = Page(c, "sheetInstall");
    const int top = form::Header(page, "Installation ausführen", "Setup wird hier nun ausgeführt.");
    // Only a rectangle is recorded here; no list widget is made for it on this page.
    c.viewLogGeometry = QRect(10, top + 8, 580, 306);
    c.logspeichern = Button(page, "logspeichern", "Protokoll speichern", QRect(10, 370, 150, 25));
    c.logspeichern->setEnabled(false);
    c.Laufbalken = new QProgressBar(page);  // owned by the page
    c.Laufbalken->setObjectName("Laufbalken");
    c.Laufbalken->setGeometry(QRect(170, 372, 420, 21));
    // With the range 0 to 1000 the bar moves in tenths of a percent, while "%p %" shows whole
    // percent, e.g. value 500 shows "50 %".
    c.Laufbalken->setRange(0, 1000);
    c.Laufbalken->setFormat("%p %");
    // The bar starts hidden.
    c.Laufbalken->hide();
}

void BuildExists(FrameInstComponents& c) {
    QWidget* page = c.sheetExists = Page(c, "sheetExists");
    c.imageExists = form::LeftStrip(page, "imageExists");
    QLabel* title =
        Label(page, "titel2", "Willkommen zum Setup von", QRect(110, 20, 480, 24), true);
    QFont big = title->font();
    big.setPointSizeF(FormPoints(12));
    title->setFont(big);
    c.titelprog2 = Label(page, "titelprog2", "", QRect(110, 46, 480, 24), true);
    c.titelprog2->setFont(big);
    // This page repeats the welcome layout, with a wrapped text and two action buttons in place of
    // the description.
    c.existlabel2 = Label(page, "existlabel2", "", QRect(110, 92, 480, 60), false, true);
    c.UpdateBtn = Button(page, "UpdateBtn", "Update starten", QRect(110, 170, 220, 28));
    c.saveExebtn =
        Button(page, "saveExebtn", "nur Hauptprogramm speichern", QRect(110, 206, 220, 28));
}

void BuildButtonBar(FrameInstComponents& c, QFrame& frame) {
    c.panelbuttons = new QFrame(&frame);  // owned by the frame
    c.panelbuttons->setObjectName("panelbuttons");
    // 33 high, and the 25-pixel buttons at y 4 leave 4 pixels below them.
    c.panelbuttons->setFixedHeight(form::kButtonBarHeight);
    c.panelbuttons->setFrameShape(QFrame::NoFrame);
    QFrame* p = c.panelbuttons;
    c.wwwBtn = Button(p, "wwwBtn", "", QRect(6, 4, 130, 25), "Besuchen Sie unsere Homepage");
    c.supportbtn =
        Button(p, "supportbtn", "Fernwartung", QRect(142, 4, 100, 25), "Fernwartung starten");
    // The ampersand marks the mnemonic letter, e.g. Alt+Z for this button.
    c.backbtn = Button(p, "backbtn", "&Zurück", QRect(330, 4, 84, 25),
                       "Hiermit gehen Sie einen Schritt zurück");
    c.weiterbtn = Button(p, "weiterbtn", "&Weiter", QRect(420, 4, 84, 25),
                         "Hiermit gehen Sie einen Schritt weiter");
    // As the default button, Return presses "Weiter".
    c.weiterbtn->setDefault(true);
    c.abbruchbtn = Button(p, "abbruchbtn", "&Abbruch", QRect(510, 4, 84, 25),
                          "Hermit brechen Sie den Setupvorgang ab");
}

}  // namespace

FrameInstComponents BuildFrameInstForm(QFrame& frame) {
    frame.setObjectName("Frame_Inst");
    frame.setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(&frame);  // owned by the frame
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FrameInstComponents c;
    c.PageControl1 = new QTabWidget(&frame);  // owned by the frame
    c.PageControl1->setObjectName("PageControl1");
    // Document mode and the hidden tab bar leave no visible tabs, so only code can change the
    // page.
    c.PageControl1->setDocumentMode(true);
    c.PageControl1->tabBar()->hide();
    // Its hidden tab bar cannot take the focus: Tab would stop at the page control for good.
    c.PageControl1->setFocusPolicy(Qt::NoFocus);
    c.PageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);
    // Stretch 1 gives the page control all spare height, while the bar keeps its fixed height.
    layout->addWidget(c.PageControl1, 1);

    // The pages are added in this order, and their tab indices follow from it.
    BuildWelcome(c);
    BuildLicence(c);
    BuildDatabase(c);
    BuildDatabaseLicence(c);
    BuildSoftware(c);
    BuildInstall(c);
    BuildExists(c);
    BuildButtonBar(c, frame);
    // Added after the page control, so the button bar sits below the pages.
    layout->addWidget(c.panelbuttons);
    return c;
}

}  // namespace tavo
