/*
 * Tests the message dialog behind the prompt functions. The fixture installs the Qt prompt
 * handler, so AskUser, AskUserFlags and ShowNoticeKind open a dialog named "MessageDlg". WhenShown
 * callbacks answer it by clicking buttons named "Button0", "Button1" and so on, by pressing keys
 * or by closing it. Other tests build a TMessageDlg directly from a DialogRequest and check its
 * buttons, layout and clipboard copy without running it. The previous handler is kept and put back
 * in TearDown.
 */
#include "gui/ui/message_dlg.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "foundation/app_info.h"
#include "foundation/dialogs_buttons.h"
#include "gui/ui/message_dlg_pictures.h"
#include "tests/gui/ui/modal_helper.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

using test::PressKey;
using test::WhenShown;

class MessageDlg : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        // SetPromptHandler returns the handler it replaces; it is kept so TearDown can restore it.
        old_ = SetPromptHandler({});
        InstallQtPromptHandler();
    }
    void TearDown() override { SetPromptHandler(old_); }

    // The title comes from the kind unless one is given. The buttons are built from a
    // "|"-separated code string by MakeButtons.
    static DialogRequest Request(const std::string& text, std::uint8_t kind,
                                 const std::string& buttons, const std::string& title = "") {
        DialogRequest request;
        request.title = title.empty() ? KindTitle(kind) : title;
        request.text = text;
        request.rawText = text;
        request.kind = kind;
        request.buttons = MakeButtons(buttons);
        return request;
    }
    static QPushButton* Button(QDialog& dialog, int position) {
        return dialog.findChild<QPushButton*>(QString("Button%1").arg(position));
    }
    static int ScreenWidth() { return QGuiApplication::primaryScreen()->geometry().width(); }

    PromptHandler old_;
};

TEST_F(MessageDlg, YesNoShowsTheCaptionsAndAnswersPositionsOrMinusOne) {
    WhenShown("MessageDlg", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Bestätigen");
        ASSERT_NE(Button(dialog, 0), nullptr);
        ASSERT_NE(Button(dialog, 1), nullptr);
        EXPECT_EQ(Button(dialog, 2), nullptr);
        EXPECT_EQ(Button(dialog, 0)->text(), "&Ja, bitte");
        EXPECT_EQ(Button(dialog, 1)->text(), "Nein, danke");
        Button(dialog, 1)->click();
    });
    // "J|N" gives two buttons, and the answer is the position of the button clicked, here 1.
    EXPECT_EQ(AskUser("Fortfahren?", kKindConfirmation, "J|N", bi_setup), 1);

    WhenShown("MessageDlg", [](QDialog& dialog) { dialog.close(); });
    // Closing the window without a button answers -1.
    EXPECT_EQ(AskUser("Fortfahren?", kKindConfirmation, "J|N", bi_setup), -1);

    WhenShown("MessageDlg", [](QDialog& dialog) {
        PressKey(dialog, Qt::Key_Escape);  // no button answers Esc here
        EXPECT_TRUE(dialog.isVisible());
        Button(dialog, 0)->click();
    });
    EXPECT_EQ(AskUser("Fortfahren?", kKindConfirmation, "J|N", bi_setup), 0);
}

// Lets window events run until the window is the active one, for at most two seconds.
bool BecomesActive(const QWidget& window) {
    // Events are processed in slices of up to 10 ms. The final check means that running out of
    // time returns false.
    QElapsedTimer waited;
    waited.start();
    while (QApplication::activeWindow() != &window && waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return QApplication::activeWindow() == &window;
}

// Without a window manager nobody gives the keyboard back when a question closes: the main
// window takes it again, also when it had not been active before the question came.
TEST_F(MessageDlg, TheMainWindowHasTheKeyboardAgainAfterAQuestion) {
    QWidget main;
    main.setObjectName("Hauptfenster");
    main.show();
    for (const bool activeBefore : {true, false}) {
        SCOPED_TRACE(activeBefore);
        // The first round activates the main window before the question; the second starts with it
        // shown but not active.
        if (activeBefore) {
            main.activateWindow();
            ASSERT_TRUE(BecomesActive(main));
        }
        WhenShown("MessageDlg", [](QDialog& dialog) { Button(dialog, 0)->click(); });
        EXPECT_EQ(AskUser("Weiter?", kKindInformation, "O", bi_setup), 0);
        // After the question closes, the main window must become active again within the wait.
        EXPECT_TRUE(BecomesActive(main));
        main.hide();  // not active now: the second round starts from here
        main.show();
        QApplication::processEvents();
    }
}

TEST_F(MessageDlg, TheOnlyButtonAnswersEsc) {
    WhenShown("MessageDlg", [](QDialog& dialog) {
        EXPECT_EQ(Button(dialog, 0)->text(), "&Ok");
        Button(dialog, 0)->setFocus();  // the key reaches the button first
        ASSERT_EQ(dialog.focusWidget(), Button(dialog, 0));
        PressKey(dialog, Qt::Key_Escape);
    });
    // With a single "o" button that button is the answer to Esc, so 0 comes back.
    EXPECT_EQ(AskUser("Hinweis", kKindInformation, "o"), 0);
}

TEST_F(MessageDlg, FlagsShowRetryThenCancelAndAnswerTheirCodes) {
    const auto check = [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Fehler");
        EXPECT_EQ(Button(dialog, 0)->text(), "&Wiederholen");
        EXPECT_EQ(Button(dialog, 1)->text(), "&Abbrechen");
    };
    WhenShown("MessageDlg", [&](QDialog& dialog) {
        check(dialog);
        Button(dialog, 0)->click();
    });
    // AskUserFlags turns the clicked button into a result code rather than a position.
    EXPECT_EQ(AskUserFlags("Nochmal?", kKindError, 40), kResultRetry);
    WhenShown("MessageDlg", [&](QDialog& dialog) {
        check(dialog);
        PressKey(dialog, Qt::Key_Escape);  // the cancel caption answers Esc
    });
    EXPECT_EQ(AskUserFlags("Nochmal?", kKindError, 40), kResultCancel);
    WhenShown("MessageDlg", [](QDialog& dialog) { dialog.close(); });
    // Closing the window gives the same kResultCancel as Esc.
    EXPECT_EQ(AskUserFlags("Nochmal?", kKindError, 40), kResultCancel);
}

TEST_F(MessageDlg, PictureCaptionsShowThePictureAndTheRestOfTheCaption) {
    // The "bi_www " prefix in a caption selects a picture and is removed from the text; the "a"
    // code carries bi_cancel as its picture property.
    TMessageDlg dlg(
        Request("Veraltet", kKindWarning, "Trotzdem fortsetzen|bi_www auf neue Version prüfen|a"));
    ASSERT_EQ(dlg.Buttons().size(), 3u);
    EXPECT_EQ(dlg.Buttons()[1]->text(), "auf neue Version prüfen");
    EXPECT_FALSE(dlg.Buttons()[1]->icon().isNull());
    EXPECT_EQ(dlg.Buttons()[1]->property("picture").toInt(), bi_www);
    EXPECT_EQ(dlg.Buttons()[1]->icon().pixmap(16).toImage(),
              PictureIcon(bi_www).pixmap(16).toImage());
    // A plain caption such as the first one gets no icon.
    EXPECT_TRUE(dlg.Buttons()[0]->icon().isNull());
    EXPECT_EQ(dlg.Buttons()[2]->property("picture").toInt(), bi_cancel);
}

TEST_F(MessageDlg, LayoutFollowsTheLabelAndTheButtons) {
    TMessageDlg dlg(Request("Kurz & knapp", kKindInformation, "J|N|a"));
    QLabel* label = dlg.TextLabel();
    EXPECT_EQ(label->text(), "Kurz & knapp");  // "&" is shown, not an accelerator
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->pos(), QPoint(60, 16));
    EXPECT_EQ(dlg.IconImage()->pos(), QPoint(16, 10));
    EXPECT_FALSE(label->wordWrap());

    QDialog* window = dlg.Window();
    // The height is 16 above the label, the label itself, 8, the button panel and 12 below.
    const int height = 16 + label->height() + 8 + TMessageDlg::kPanelHeight + 12;
    EXPECT_EQ(window->height(), height);
    EXPECT_EQ(dlg.ButtonPanel()->geometry(),
              QRect(0, height - TMessageDlg::kPanelHeight, window->width(), 38));
    EXPECT_GE(window->width(), 200);
    EXPECT_GE(window->width(), label->width() + 100);

    const auto& buttons = dlg.Buttons();
    int total = 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_GE(buttons[i]->width(), TMessageDlg::kMinButtonWidth);
        EXPECT_EQ(buttons[i]->y(), 7);
        if (i > 0) {
            // Buttons sit 20 apart at y 7 in the panel. They are centred with a 20 margin counted
            // on each side: three 80-wide buttons give a total of 240 plus 40, which is 280, so in
            // a 300-wide window the first starts at 10.
            EXPECT_EQ(buttons[i]->x(), buttons[i - 1]->geometry().right() + 1 + 20);
        }
        total += buttons[i]->width();
    }
    total += 20 * 2;
    EXPECT_EQ(buttons.front()->x(), (window->width() - total) / 2);
    EXPECT_GE(window->width(), total + 40);
    // The copy button is a 20 by 16 box in the window's top-right corner.
    EXPECT_EQ(dlg.CopyButton()->geometry(), QRect(window->width() - 20, 0, 20, 16));
    EXPECT_EQ(dlg.CopyButton()->toolTip(), "Text in die Zwischenablage kopieren (Ctrl+C)");
}

TEST_F(MessageDlg, ALabelWiderThanThreeQuartersOfTheScreenWrapsAtThreeFifths) {
    std::string text;
    while (static_cast<int>(text.size()) < ScreenWidth()) text += "Ein recht langer Satz. ";
    TMessageDlg dlg(Request(text, kKindWarning, "o"));
    QLabel* label = dlg.TextLabel();
    EXPECT_TRUE(label->wordWrap());
    // A wrapped label is three fifths of the screen wide, for example 1152 on a 1920-wide screen,
    // and the window adds 100 to that.
    EXPECT_EQ(label->width(), ScreenWidth() * 3 / 5);
    EXPECT_GT(label->height(), 2 * label->fontMetrics().height());
    EXPECT_EQ(dlg.Window()->width(), label->width() + 100);
    // The icon is centred against the tall label.
    EXPECT_NEAR(dlg.IconImage()->geometry().center().y(), label->geometry().center().y(), 1);
}

TEST_F(MessageDlg, AWideTitleWidensTheWindow) {
    const std::string title(120, 'W');
    TMessageDlg dlg(Request("x", kKindInformation, "o", title));
    QFont bold = dlg.Window()->font();
    bold.setBold(true);
    // A title wider than the label sets the window width: the bold title's advance plus 110.
    EXPECT_EQ(dlg.Window()->width(),
              QFontMetrics(bold).horizontalAdvance(QString::fromStdString(title)) + 110);
}

TEST_F(MessageDlg, CopyPutsKindTitleAndTextOnTheClipboard) {
    // The copied text is "Typ:", the kind's title, " - " and the message text.
    TMessageDlg dlg(Request("Verzeichnis /opt/Tavo/ existiert", kKindConfirmation, "J|N"));
    const QString expected = "Typ:Bestätigen - Verzeichnis /opt/Tavo/ existiert";
    QClipboard* clipboard = QGuiApplication::clipboard();
    dlg.Buttons()[0]->setFocus();  // keys go to the button and on to the window
    const struct {
        const char* how;
        std::function<void()> copy;
    } ways[] = {
        {"button", [&] { dlg.CopyButton()->click(); }},
        {"Ctrl+C", [&] { PressKey(*dlg.Window(), Qt::Key_C, Qt::ControlModifier); }},
        {"Ctrl+Insert", [&] { PressKey(*dlg.Window(), Qt::Key_Insert, Qt::ControlModifier); }},
    };
    for (const auto& way : ways) {
        // The clipboard is reset before each way, so a result left by the previous way cannot
        // pass.
        clipboard->setText("leer");
        way.copy();
        EXPECT_EQ(clipboard->text(), expected) << way.how;
    }
}

TEST_F(MessageDlg, TheLabelShowsTheFilledTextAndTheLogKeepsTheUnfilled) {
    WhenShown("MessageDlg", [](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLabel*>("TextLabel")->text(),
                  "Verzeichnis /opt/Tavo/ existiert");
        PressKey(dialog, Qt::Key_Escape);
    });
    // The label shows the filled text. The log records the unfilled template with its arguments,
    // followed by the result 0.
    ShowNoticeKind("Verzeichnis %a existiert|/opt/Tavo/", kKindWarning);
    // value_or("") makes a missing log buffer fail the search instead of throwing.
    EXPECT_NE(AppInfo.LogBuffer.value_or("").find(
                  "> MessageDLG: Warnung:Verzeichnis %a existiert|/opt/Tavo/\r\n"
                  "< MessageDLG.result:0\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tavo
