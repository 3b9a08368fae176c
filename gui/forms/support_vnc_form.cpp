/*
 * Builds the remote-support window with absolute geometry: intro and step numbers stand at
 * kNumberX, each step's content at kContentX. Four numbered steps follow the intro, then the place
 * of the executable, a web-address button and the exit button. Only the widgets callers must read
 * or connect are returned in SupportVncComponents; every other label stays unnamed in code and is
 * owned by the window. Check boxes and the hidden pictures' screen-reader texts go through
 * TranslateText.
 */
#include "gui/forms/support_vnc_form.h"

#include <QApplication>
#include <QStyle>

#include "foundation/translate.h"
#include "gui/forms/form_parts.h"
#include "services/remote_support.h"

namespace tavo {
namespace {

using form::Button;
using form::Label;

constexpr int kNumberX = 12;
constexpr int kContentX = 40;

// The caption passes through TranslateText before it is shown, and the box is placed at the given
// rectangle.
QCheckBox* Check(QWidget* parent, const char* name, const std::string& caption,
                 const QRect& place) {
    auto* box = new QCheckBox(QString::fromStdString(TranslateText(caption)), parent);  // owned
    box->setObjectName(name);
    box->setGeometry(place);
    return box;
}

// A picture with the text of the line it stands for, for a screen reader.
QLabel* Picture(QWidget* parent, const char* name, QStyle::StandardPixmap pixmap, int x, int y,
                const std::string& text) {
    auto* label = new QLabel(parent);  // owned by the window
    label->setObjectName(name);
    label->setAccessibleName(QString::fromStdString(TranslateText(text)));
    // The picture is the application style's standard icon drawn at 16 x 16 pixels, matching the
    // label's size.
    label->setPixmap(QApplication::style()->standardIcon(pixmap).pixmap(16, 16));
    label->setGeometry(x, y, 16, 16);
    return label;
}

void Intro(QWidget* w) {
    Label(w, "Labelinfo1",
          "Mit Hilfe der VNC-Software x11vnc ist es möglich, dass wir (WEXA) Ihren Bildschirm "
          "sehen und Ihnen direkt helfen können.",
          QRect(kNumberX, 4, 703, 34), false, true);
    Label(w, "Labelinfo2", "Hierfür ist eine Internetverbindung erforderlich.",
          QRect(kNumberX, 38, 703, 17));
    Label(w, "Labelinfo3",
          "Sollte die Software noch nicht installiert sein, kann dieses durchgeführt werden.",
          QRect(kNumberX, 56, 703, 17));
}

// Step numbers sit in a 24-pixel column at kNumberX, on the same y as the content of their step.
void Step(QWidget* w, const char* name, const char* number, int y) {
    Label(w, name, number, QRect(kNumberX, y, 24, 20), true);
}

}  // namespace

SupportVncComponents BuildSupportVncForm(QWidget* w) {
    SupportVncComponents c;
    Intro(w);

    Step(w, "Label1", "1.", 80);
    Label(w, "Labelanruf", "Rufen Sie uns bitte an, bevor Sie die Verbindung herstellen möchten.",
          QRect(kContentX, 80, 670, 20), true);

    Step(w, "Label2", "2.", 112);
    QLabel* zugang = Label(w, "Labelzugang", "Zugangskennzahl", QRect(kContentX, 112, 110, 20));
    // The number field is the label's buddy and takes the label's text as its accessible name, so
    // a screen reader announces it by its caption.
    c.zugangstxt = new TEdit2(w);  // owned by the window
    zugang->setBuddy(c.zugangstxt);
    c.zugangstxt->setAccessibleName(zugang->text());
    c.zugangstxt->setObjectName("zugangstxt");
    c.zugangstxt->setGeometry(155, 110, 80, 24);
    // Only whole numbers from 1 to 65000 are accepted, shown right-aligned.
    c.zugangstxt->SetNa_typ(Edit2_na::na_zahl);
    c.zugangstxt->SetMinWert(1);
    c.zugangstxt->SetMaxWert(65000);
    c.zugangstxt->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label(w, "Labeltelefon", "(wie telefonisch mitgeteilt)", QRect(245, 112, 250, 20));

    Step(w, "Label3", "3.", 150);
    c.connectbtn = Button(w, "connectbtn", "mit WEXA verbinden", QRect(kContentX, 146, 170, 28));
    c.slowchk = Check(w, "slowchk", "Fehler anzeigen", QRect(225, 151, 140, 20));
    c.autorepeatchk =
        Check(w, "autorepeatchk", "alle 10 Minuten neu verbinden", QRect(370, 151, 230, 20));
    c.LabelTimer = Label(w, "LabelTimer", "", QRect(610, 151, 100, 20));
    const std::string tray =
        "Die Software läuft im Hintergrund, solange dieses Fenster geöffnet ist.";
    const std::string session = "aktive Sitzung, das bedeutet Ihr Bildschirminhalt wird übertragen";
    // Each picture carries the same text as the label beside it, so a screen reader reads the
    // picture as that line.
    Picture(w, "ImageTray", QStyle::SP_ComputerIcon, kContentX, 184, tray);
    // No taskbar icon here: this window stands for the running software.
    Label(w, "Labeltray", tray, QRect(kContentX + 24, 182, 640, 20));
    Picture(w, "ImageSession", QStyle::SP_DesktopIcon, kContentX, 206, session);
    Label(w, "Labelsession", session, QRect(kContentX + 24, 204, 640, 20));

    Step(w, "Label4", "4.", 244);
    c.stopbtn = Button(w, "stopbtn", "trennen && beenden", QRect(kContentX, 240, 170, 28));
    Label(w, "Labelstop1",
          "Nach einer Sitzung drücken Sie diesen Knopf, um weitere Verbindungen zu verhindern.",
          QRect(225, 236, 490, 34), false, true);
    Label(w, "Labelstop2",
          "Alternativ schließen Sie dieses Fenster mit \"beenden\" oder beenden das Setup: "
          "Auch dann wird die Verbindung getrennt.",
          QRect(225, 272, 490, 34), false, true);

    c.uninstallbtn =
        Button(w, "uninstallbtn", "x11vnc deinstallieren", QRect(kContentX, 312, 170, 28));
    // The uninstall button starts hidden.
    c.uninstallbtn->setVisible(false);

    // The caption is built from kVncExeName and ends with a colon, e.g. "Ort mit " plus that name
    // plus ":".
    Label(w, "Labelortcaption", std::string("Ort mit ") + kVncExeName + ":",
          QRect(kNumberX, 340, 120, 20));
    // Starts as "unbekannt" until it is given a place.
    c.Labelort = Label(w, "Labelort", "unbekannt", QRect(135, 340, 580, 20));
    Label(w, "Labelwww", "Weitere Informationen über die Verbindungssoftware finden Sie auf:",
          QRect(kNumberX, 362, 600, 20));
    c.wwwbtn = Button(w, "wwwbtn", kVncVendorWebAddress, QRect(kNumberX, 384, 280, 28));
    c.exitbtn = Button(w, "exitbtn", "beenden", QRect(625, 384, 90, 28));
    return c;
}

}  // namespace tavo
