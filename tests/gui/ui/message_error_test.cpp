/*
 * Tests the error-report window and the feedback window by the object names of their parts. The
 * fixture sends every outgoing mail into a list through the mail hook. Each test either drives a
 * window it builds itself or schedules actions with WhenShown and then calls the function that
 * opens the window modally. The report itself is only probed for the message and the typed
 * description, while recipients, subjects, clipboard text and button states are compared exactly.
 * TearDown clears each installed handler so that no later test reaches this fixture's hook.
 */
#include "gui/ui/message_error.h"

#include <chrono>

#include <gtest/gtest.h>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "foundation/app_info.h"
#include "foundation/log.h"
#include "foundation/machine_description.h"
#include "foundation/mail.h"
#include "gui/ui/feedback_dialog.h"
#include "gui/ui/message_dlg.h"
#include "tests/gui/ui/modal_helper.h"
#include "tests/support/temp_root.h"

namespace tavo {
namespace {

using test::PressKey;
using test::WhenShown;

class ErrorReportWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        test::ResetFoundationState();
        MeasuredProcessorMHz(std::chrono::milliseconds(20));  // keeps the tests quick
        test::UseSetupIdentity();
        InstallQtPromptHandler();
        // The settings are reset before the hook is set so nothing from an earlier test survives;
        // the hook returns true to report the mail as sent.
        MapiSettings() = TMapiSettings{};
        MapiSettings().hook = [this](const TMapiMail& mail) {
            mails_.push_back(mail);
            return true;
        };
    }
    void TearDown() override {
        // Resetting the settings drops the hook, whose lambda captures this and would point at a
        // destroyed fixture in later tests.
        MapiSettings() = TMapiSettings{};
        SetPromptHandler({});
        SetErrorReportHandler({});
        SetFeedbackHandler({});
        SetClipboardWriter({});
    }

    // The report's content is the foundation's (its own tests); here only that the message
    // and the description typed into the window reach it.
    static void ExpectReport(const std::string& report, const std::string& description) {
        // Both parts use CRLF line ends. A description typed with plain line feeds must therefore
        // arrive converted, as the mail test shows with "Beim Klick\nauf Weiter".
        for (const std::string& part : {std::string("\r\nTabelle kunden fehlt\r\n"),
                                        "Der Fehler erscheint: \r\n" + description + "\r\n"})
            EXPECT_NE(report.find(part), std::string::npos) << part << "\n---\n" << report;
    }

    // Every mail the hook received, in order; tests check its size to tell sent from not sent.
    std::vector<TMapiMail> mails_;
};

TEST_F(ErrorReportWindow, MailNeedsTenCharactersOfDescription) {
    TMessageError dlg("Tabelle kunden fehlt");
    EXPECT_EQ(dlg.Window()->windowTitle(), "Sie haben einen Fehler in der Software gefunden");
    EXPECT_EQ(dlg.Window()->size(), QSize(540, 400));
    EXPECT_FALSE(dlg.MailButton()->isEnabled());
    // Nine characters keep the button disabled and ten enable it, so the threshold is exactly ten;
    // clearing the text disables it again.
    dlg.DescriptionMemo()->setPlainText("123456789");
    EXPECT_FALSE(dlg.MailButton()->isEnabled());
    dlg.DescriptionMemo()->setPlainText("1234567890");
    EXPECT_TRUE(dlg.MailButton()->isEnabled());
    dlg.DescriptionMemo()->setPlainText("");
    EXPECT_FALSE(dlg.MailButton()->isEnabled());
    EXPECT_EQ(dlg.MailButton()->text(), "per E-Mail");
    EXPECT_EQ(dlg.CopyButton()->text(), "in die Zwischenablage kopieren");
    EXPECT_EQ(dlg.CancelButton()->text(), "nicht schicken");
    // QRect::right() is x + width - 1, so the gap between two buttons is x minus right minus one;
    // both gaps must be 20 pixels.
    EXPECT_EQ(dlg.CopyButton()->x() - dlg.MailButton()->geometry().right() - 1, 20);
    EXPECT_EQ(dlg.CancelButton()->x() - dlg.CopyButton()->geometry().right() - 1, 20);
}

TEST_F(ErrorReportWindow, ATallMessageWidensTheWindow) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "Zeile " + std::to_string(i) + " der Meldung\r\n";
    TMessageError dlg(text);
    // The label takes three quarters of the screen width but never less than 520. On a 1920-pixel
    // screen that is 1440, and the window adds 20 to it without going below 540.
    const int wide = QGuiApplication::primaryScreen()->geometry().width() * 3 / 4;
    EXPECT_EQ(dlg.MessageLabel()->width(), std::max(520, wide));
    EXPECT_EQ(dlg.Window()->width(), std::max(540, dlg.MessageLabel()->width() + 20));
    // After growing for forty lines the window must still be tall enough to hold the cancel
    // button.
    EXPECT_GE(dlg.Window()->height(), dlg.CancelButton()->geometry().bottom());
}

TEST_F(ErrorReportWindow, TheMailButtonMailsTheReport) {
    // A known clipboard value shows afterwards that mailing leaves the clipboard untouched.
    QGuiApplication::clipboard()->setText("leer");
    WhenShown("TMessageError", [](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLabel*>("MessageLabel")->text(), "Tabelle kunden fehlt");
        dialog.findChild<QPlainTextEdit*>("DescriptionMemo")
            ->setPlainText("Beim Klick\nauf Weiter");
        dialog.findChild<QPushButton*>("MailButton")->click();
    });
    // The part after the bar fills the %a placeholder, which is why the label reads "Tabelle
    // kunden fehlt".
    ReportInternalError("Tabelle %a fehlt|kunden");
    ASSERT_EQ(mails_.size(), 1u);
    EXPECT_EQ(mails_[0].recipients, "support@zelvo.example");
    EXPECT_EQ(mails_[0].subject, "Zelvo Verbindomat - Setup 2026.12 Build 1 - Fehlermeldung");
    ExpectReport(mails_[0].body, "Beim Klick\r\nauf Weiter");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "leer");
}

TEST_F(ErrorReportWindow, TheCopyButtonPutsTheReportOnTheClipboard) {
    QGuiApplication::clipboard()->setText("leer");
    WhenShown("TMessageError", [](QDialog& dialog) {
        // Only four characters: copying, unlike mailing, is not held back by the ten-character
        // rule.
        dialog.findChild<QPlainTextEdit*>("DescriptionMemo")->setPlainText("kurz");
        dialog.findChild<QPushButton*>("CopyButton")->click();
    });
    ReportInternalError("Tabelle kunden fehlt");
    ExpectReport(QGuiApplication::clipboard()->text().toStdString(), "kurz");
    EXPECT_TRUE(mails_.empty());
}

TEST_F(ErrorReportWindow, NotSendingOrEscSendsNothing) {
    QGuiApplication::clipboard()->setText("leer");
    WhenShown("TMessageError", [](QDialog& dialog) {
        dialog.findChild<QPlainTextEdit*>("DescriptionMemo")->setPlainText("lange Beschreibung");
        dialog.findChild<QPushButton*>("CancelButton")->click();
    });
    ReportInternalError("x");
    // Escape reaches the focused button first and, unhandled there, the dialog, which closes
    // without sending.
    WhenShown("TMessageError", [](QDialog& dialog) { PressKey(dialog, Qt::Key_Escape); });
    ReportInternalError("x");
    EXPECT_TRUE(mails_.empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "leer");
}

TEST_F(ErrorReportWindow, FeedbackMailTakesKindAndSubject) {
    WhenShown("TFeedbackDialog", [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "E-Mail an Zelvo");
        auto* ok = dialog.findChild<QPushButton*>("OkButton");
        auto* subject = dialog.findChild<QLineEdit*>("Betreff");
        EXPECT_FALSE(ok->isEnabled());
        // One character leaves OK disabled; a longer subject enables it.
        subject->setText("W");
        EXPECT_FALSE(ok->isEnabled());
        subject->setText("Wie geht das");
        EXPECT_TRUE(ok->isEnabled());
        // The chosen kind's text, "Frage", goes into the subject ahead of the typed subject.
        dialog.findChild<QRadioButton*>("Mitteilungsart2")->setChecked(true);
        EXPECT_EQ(dialog.findChild<QRadioButton*>("Mitteilungsart2")->text(), "Frage");
        ok->click();
    });
    AskFeedbackMail();
    ASSERT_EQ(mails_.size(), 1u);
    EXPECT_EQ(mails_[0].recipients, "vorschlag@zelvo.example");
    EXPECT_EQ(mails_[0].subject, "tavosetup Ver. 2026.12 Build 1 - Frage: Wie geht das");

    WhenShown("TFeedbackDialog", [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("Betreff")->setText("egal");
        // Cancelling after typing a subject sends nothing, so the count stays at one.
        dialog.findChild<QPushButton*>("CancelButton")->click();
    });
    AskFeedbackMail();
    EXPECT_EQ(mails_.size(), 1u);
}

}  // namespace
}  // namespace tavo
