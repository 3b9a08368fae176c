#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

namespace tavo {

// The components of the uninstall wizard, by their names.
struct FrameUninstComponents {
    QFrame* panelbuttons = nullptr;
    QPushButton* wwwbtn = nullptr;
    QPushButton* supportbtn = nullptr;
    QPushButton* abbruchbtn = nullptr;
    QPushButton* weiterbtn = nullptr;
    QLabel* titel = nullptr;
    QLabel* titelprog = nullptr;
    QStackedWidget* PageControl = nullptr;  // its pages carry no tabs
    // Welcome: what to remove.
    QWidget* sheetWillkommen = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* panelright = nullptr;
    QLabel* willkommenlabel1 = nullptr;
    QLabel* willkommenlabel2 = nullptr;
    QLabel* willkommenlabel3 = nullptr;
    QLabel* MyLabel1 = nullptr;
    QLabel* progtitel = nullptr;
    QCheckBox* softwarechk = nullptr;
    QCheckBox* MySQLChk = nullptr;
    QCheckBox* datenchk = nullptr;
    // The run with its step list.
    QWidget* sheetUninstall = nullptr;
    QFrame* toppanelInstall = nullptr;
    QPushButton* logspeichernbtn = nullptr;
    // The end.
    QWidget* sheetEnde = nullptr;
    QFrame* toppanelEnde = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Labelende = nullptr;
    QLabel* Labelende2 = nullptr;
    QLabel* Labelende3 = nullptr;
    QPushButton* kommentarbtn = nullptr;
};

// Lays out the uninstall wizard in frame; viewLog (the step list view, named "viewLog") goes
// onto the run's page.
FrameUninstComponents BuildFrameUninstForm(QFrame& frame, QWidget& viewLog);

// The caption of a page ("Willkommen", "Deinstallation", "Ende").
QString PageCaption(const QWidget* page);

}  // namespace tavo
