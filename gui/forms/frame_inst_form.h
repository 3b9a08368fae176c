#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>

#include "gui/ui/edit2.h"
#include "gui/ui/list_view2.h"
#include "gui/ui/memo2.h"
#include "gui/ui/mybtn.h"
#include "gui/ui/radio_group.h"

namespace tavo {

// The components of the installation wizard's frame, by their names.
struct FrameInstComponents {
    QTabWidget* PageControl1 = nullptr;  // the pages, tabs hidden

    QWidget* sheetWillkommen = nullptr;
    QLabel* imageWillkommen = nullptr;
    QLabel* titelprog = nullptr;
    QLabel* willkommenlabel2 = nullptr;

    QWidget* sheetLizenz = nullptr;
    TMemo2* memoLizenz = nullptr;
    TRadioGroup2* Lizenzbox = nullptr;

    QWidget* sheetMySQL = nullptr;
    TEdit2* pfadsql = nullptr;
    QLabel* speicherfreilabel = nullptr;
    QLabel* labelbenoetigt = nullptr;
    QCheckBox* dbinstalliertChk = nullptr;
    TEdit2* Servertxt = nullptr;
    TEdit2* porttxt = nullptr;
    TEdit2* user = nullptr;
    TEdit2* passwort = nullptr;
    Tmybtn* dbpruefenBtn = nullptr;
    TListView2* viewdb = nullptr;
    Tmybtn* exesavebtn = nullptr;

    QWidget* sheetLizenzSQL = nullptr;
    QTabWidget* PageControlGPL = nullptr;
    TMemo2* MemoGPL = nullptr;
    TMemo2* memoGPLde = nullptr;
    QLabel* LabelSQL = nullptr;

    QWidget* sheetSoftware = nullptr;
    QCheckBox* SoftwareChk = nullptr;
    TEdit2* pfadProgramm = nullptr;
    QLabel* speicherfrei2 = nullptr;
    QLabel* LabelRequiredSpaceSoftware = nullptr;
    TListView2* viewOptionen = nullptr;

    QWidget* sheetInstall = nullptr;
    QRect viewLogGeometry;  // where the wizard puts its step list
    Tmybtn* logspeichern = nullptr;
    QProgressBar* Laufbalken = nullptr;  // how far the server's files are unpacked

    QWidget* sheetExists = nullptr;
    QLabel* imageExists = nullptr;
    QLabel* titelprog2 = nullptr;
    QLabel* existlabel2 = nullptr;
    Tmybtn* UpdateBtn = nullptr;
    Tmybtn* saveExebtn = nullptr;

    QFrame* panelbuttons = nullptr;
    Tmybtn* wwwBtn = nullptr;
    Tmybtn* supportbtn = nullptr;
    Tmybtn* backbtn = nullptr;
    Tmybtn* weiterbtn = nullptr;
    Tmybtn* abbruchbtn = nullptr;
};

// Entries of the options list, in their order.
inline constexpr int kOptionStartMenu = 0;
inline constexpr int kOptionDesktop = 1;
inline constexpr int kOptionAutostart = 2;
inline constexpr int kOptionSeparator = 3;
inline constexpr int kOptionAllUsers = 4;

// The MySQL web site that the database licence page links to.
inline constexpr const char* kMySqlWebAddress = "http://www.mysql.de";

// Lays out the installation wizard in the frame: the seven pages with their fixed texts, the
// header strips, the left strip for the logo, and the button bar with its hints.
FrameInstComponents BuildFrameInstForm(QFrame& frame);

}  // namespace tavo
