/*
 * Tests the page check CheckControls and the controls it reads: each test builds TEdit2 fields,
 * groups, memos, tabs or frames on a bare QWidget page, runs CheckControls through Shown and
 * compares the translated error with the German text the status line would show. The fixture's
 * helpers set a field's kind and limits before its text, so that text is judged by them.
 * Separators is global state: SetUp sets it before any field exists and TearDown resets it, and
 * the tests depend on "." grouping thousands. The last tests cover number fields, radio groups and
 * IsOk on their own.
 */
#include "gui/ui/check_controls.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QRadioButton>
#include <QTabWidget>

#include "foundation/app_info.h"
#include "foundation/translate.h"
#include "gui/ui/edit2.h"
#include "gui/ui/memo2.h"
#include "gui/ui/my_frame.h"
#include "gui/ui/radio_group.h"

namespace tavo {
namespace {

class CheckControlsTest : public ::testing::Test {
  protected:
    // With these separators "3.306" reads as 3306 and "70.000" as 70000, which is above the port's
    // 65535.
    void SetUp() override { Separators = CapturedSeparators{",", ".", "."}; }
    void TearDown() override { Separators = CapturedSeparators{}; }

    // The page owns the new field through its parent, and fields made later come later in the
    // default tab order, which TheLowerTabOrderWins relies on.
    TEdit2* Field(QWidget* parent, const char* name, const char* caption, const char* text) {
        auto* edit = new TEdit2(parent);  // owned by the page
        edit->setObjectName(name);
        edit->SetCapLinks(caption);
        edit->SetText(text);
        return edit;
    }
    // The text comes last, after the number kind and the 1 to 65535 range, so "0" fails as too
    // small and "" fails the minimum length of 1.
    TEdit2* Port(QWidget* parent, const char* text) {
        TEdit2* port = Field(parent, "porttxt", "Port", "");
        port->SetNa_typ(Edit2_na::na_zahl);
        port->SetMinWert(1);
        port->SetMaxWert(65535);
        port->SetFehlerMinLength(1);
        port->SetText(text);
        return port;
    }
    // The designed error text shows only while the field passes; a failing text gets a computed
    // message with the counts, e.g. 5 against 8.
    TEdit2* Password(QWidget* parent, const char* text) {
        TEdit2* password = Field(parent, "passwort", "Passwort", "");
        password->SetNa_typ(Edit2_na::na_passwort);
        password->SetFehlerMinLength(8);
        password->SetFehlertext("Bitte denken Sie sich ein Passwort mit mindestens 8 Zeichen aus");
        password->SetText(text);
        return password;
    }
    // A name of 17 characters fails the maximum of 16 with "Text ist zu lang".
    TEdit2* User(QWidget* parent, const char* text) {
        TEdit2* user = Field(parent, "user", "Benutzer", text);
        user->SetFehlerMinLength(1);
        user->SetMaxLength(16);
        user->Check();
        return user;
    }
    // The first failing field's text as the status line shows it, or the kept text.
    static std::string Shown(QWidget& page, bool* ok = nullptr) {
        // CheckControls leaves error as it is when all passes, so a passing page returns "Ok";
        // true asks for a deep check, so controls inside frames and tab sheets count too.
        std::string error = "Ok";
        const bool passed = CheckControls(&page, error, true);
        if (ok) *ok = passed;
        return TranslateText(error);
    }

    QWidget page_;
};

TEST_F(CheckControlsTest, EachFieldNamesItselfInItsError) {
    const struct {
        std::function<void(QWidget*)> build;
        const char* shown;
    } cases[] = {
        {[this](QWidget* p) { Port(p, "0"); }, "Port: Die Zahl ist zu klein (mindestens 1) ."},
        {[this](QWidget* p) { Port(p, "70.000"); }, "Port: Die Zahl ist zu groß."},
        {[this](QWidget* p) { Password(p, "abcde"); },
         "Passwort: Text ist zu kurz (5 sind weniger als 8 Zeichen)"},
        {[this](QWidget* p) { Password(p, ""); },
         "Passwort: Text ist zu kurz (weniger als 8 Zeichen)"},
        {[this](QWidget* p) { User(p, "abcdefghijklmnopq"); },
         "Benutzer: Text ist zu lang (max. 16 Zeichen)"},
    };
    // Each case gets a fresh page, so only that case's one failing field can report.
    for (const auto& c : cases) {
        QWidget page;
        c.build(&page);
        bool ok = true;
        EXPECT_EQ(Shown(page, &ok), c.shown);
        EXPECT_FALSE(ok);
    }
}

TEST_F(CheckControlsTest, APassingPageKeepsItsText) {
    Port(&page_, "3.306");
    Password(&page_, "geheim12");
    User(&page_, "root");
    bool ok = false;
    EXPECT_EQ(Shown(page_, &ok), "Ok");
    EXPECT_TRUE(ok);
    for (auto* edit : page_.findChildren<TEdit2*>()) EXPECT_FALSE(edit->Fehler());
}

// The failing text "abc" yields the computed message with 3 against 8 characters instead of the
// designed one.
TEST_F(CheckControlsTest, TheDesignedTextShowsOnlyWithoutACheckedOne) {
    TEdit2* password = Password(&page_, "abc");
    EXPECT_EQ(TranslateText(password->Fehlertext()),
              "Passwort: Text ist zu kurz (3 sind weniger als 8 Zeichen)");
    password->SetText("abcdefgh");
    EXPECT_FALSE(password->Fehler());
    EXPECT_EQ(password->Fehlertext(),
              "Bitte denken Sie sich ein Passwort mit mindestens 8 Zeichen aus");
    // The owner's own check can refuse what the limits let pass.
    password->SetOnCheck([](TEdit2& sender, std::string& error) {
        // The owner's check fills error only for this one text, which marks the field failing
        // although it meets the length rule.
        if (sender.Text() == "abcdefgh") error = "Passwort ist zu einfach";
    });
    password->Check();
    EXPECT_TRUE(password->Fehler());
    EXPECT_EQ(Shown(page_), "Passwort ist zu einfach");
}

// User and port both fail; the user field, made first, comes first in tab order until setTabOrder
// moves the port ahead of it.
TEST_F(CheckControlsTest, TheLowerTabOrderWins) {
    TEdit2* user = User(&page_, "");
    TEdit2* port = Port(&page_, "0");
    new QCheckBox(&page_);  // a control after both
    EXPECT_EQ(Shown(page_), "Benutzer: Text ist zu kurz (weniger als 1 Zeichen)");
    QWidget::setTabOrder(port, user);  // the port field now comes first
    EXPECT_LT(TabOrderOf(*port), TabOrderOf(*user));
    EXPECT_EQ(Shown(page_), "Port: Die Zahl ist zu klein (mindestens 1) .");
}

// The frame comes before the page's port in tab order, yet the page's own failing field is
// reported over the nested one.
TEST_F(CheckControlsTest, AFieldOfThePageItselfBeatsOneNestedDeeper) {
    auto* panel = new QFrame(&page_);  // first in tab order, with a failing field inside
    User(panel, "");
    for (int i = 0; i < 5; ++i) new QCheckBox(&page_);  // push the page's field further on
    Port(&page_, "0");
    EXPECT_EQ(Shown(page_), "Port: Die Zahl ist zu klein (mindestens 1) .");
    // Without the page's own failure the nested one counts; without deep it is not seen.
    page_.findChild<TEdit2*>("porttxt")->SetText("3306");
    EXPECT_EQ(Shown(page_), "Benutzer: Text ist zu kurz (weniger als 1 Zeichen)");
    std::string error = "Ok";
    // Without deep the failing field inside the frame is not checked, and error keeps its "Ok".
    EXPECT_TRUE(CheckControls(&page_, error, false));
    EXPECT_EQ(error, "Ok");
}

// Both fields fail their limits, but hidden and disabled controls are skipped, so the page passes.
TEST_F(CheckControlsTest, HiddenAndDisabledControlsDoNotCount) {
    TEdit2* hidden = Port(&page_, "0");
    hidden->hide();
    TEdit2* disabled = Password(&page_, "x");
    disabled->setEnabled(false);
    EXPECT_EQ(Shown(page_), "Ok");
}

TEST_F(CheckControlsTest, GroupsMemosTabSheetsAndRegisteredClassesReport) {
    auto* group = new TRadioGroup2(&page_);
    group->SetCaption("Anrede");
    group->SetItems({"Herr", "Frau"});
    group->SetFehler(true);
    EXPECT_EQ(Shown(page_), "bitte aus der Gruppe \"Anrede\" einen Eintrag wählen");
    group->SetFehler(false);

    auto* memo = new TMemo2(&page_);
    memo->SetCapOben("Bemerkung");
    memo->SetFehlerMinLength(3);
    EXPECT_EQ(Shown(page_), "\"Bemerkung\" ist zu kurz");
    memo->SetCapOben("");
    EXPECT_EQ(Shown(page_), "Memo ist zu kurz");
    memo->SetText("genug");

    // A hidden sheet of a page control counts while its tab is visible.
    auto* tabs = new QTabWidget(&page_);
    // The sheets are made without a parent; addTab gives them to the tab control.
    auto* first = new QWidget;
    auto* second = new QWidget;
    tabs->addTab(first, "Allgemein");
    tabs->addTab(second, "Datenbank");
    Port(second, "0");
    EXPECT_EQ(Shown(page_),
              "Registerkarte Datenbank: Port: Die Zahl ist zu klein (mindestens 1) .");
    // The failing sheet is marked with the dynamic property "Fehler", and its error is prefixed
    // with the tab's caption.
    EXPECT_TRUE(second->property("Fehler").toBool());
    tabs->setTabVisible(1, false);
    EXPECT_EQ(Shown(page_), "Ok");

    // A frame with its own check on adds its rule; with it off the frame is left alone.
    auto* frame = new TMyFrame(&page_);
    Port(frame, "0");
    // The frame's callback reports a failure by returning true with error set; while its check is
    // off, the frame and its failing port are left alone.
    frame->SetOnFrameCheck([](std::string& error) {
        error = "Rahmen unvollständig";
        return true;
    });
    EXPECT_EQ(Shown(page_), "Ok");
    frame->SetCheckOn(true);
    EXPECT_EQ(Shown(page_), "Rahmen unvollständig");
    // With no callback the checked frame falls back to its children, so the nested port's error
    // shows.
    frame->SetOnFrameCheck({});
    EXPECT_EQ(Shown(page_), "Port: Die Zahl ist zu klein (mindestens 1) .");
    // Hidden, the frame drops out, so its failing port cannot hide the registered class's result
    // below.
    frame->hide();

    // A registered class is checked by its own rule.
    RegisterCheckedClass<QCheckBox>([](QCheckBox& box, std::string& error) {
        // Returning false passes the box; only an unchecked box named "agb" fails.
        if (box.objectName() != "agb" || box.isChecked()) return false;
        error = "AGB bitte bestätigen";
        return true;
    });
    auto* box = new QCheckBox(&page_);
    box->setObjectName("agb");
    EXPECT_EQ(Shown(page_), "AGB bitte bestätigen");
    box->setChecked(true);
    EXPECT_EQ(Shown(page_), "Ok");
}

TEST_F(CheckControlsTest, ThePortFieldShowsGroupedDigitsAndHoldsTheNumber) {
    TEdit2* port = Port(&page_, "");
    port->SetGroupDigits(true);
    // SetNumber writes grouped digits into the text while val and valr keep the plain 3306.
    port->SetNumber(3306);
    EXPECT_EQ(port->Text(), "3.306");
    EXPECT_EQ(port->val(), 3306);
    EXPECT_EQ(port->valr(), 3306);
    EXPECT_FALSE(port->Fehler());
}

TEST_F(CheckControlsTest, ARadioGroupsNewEntriesReplaceTheOldOnes) {
    auto* group = new TRadioGroup2(&page_);
    group->SetItems({"a", "b", "c"});
    group->SetItemIndex(2);
    EXPECT_EQ(group->ItemIndex(), 2);
    // New items replace the old buttons and clear the pick, so the index falls back to -1.
    group->SetItems({"Ich akzeptiere nicht den Lizenzvertrag", "Ich akzeptiere den Lizenzvertrag"});
    EXPECT_EQ(group->ItemCount(), 2);
    EXPECT_EQ(group->findChildren<QRadioButton*>().size(), 2);
    EXPECT_EQ(group->ItemIndex(), -1);
    int clicks = 0;
    group->SetOnClick([&clicks] { ++clicks; });
    group->Item(1)->click();
    EXPECT_EQ(group->ItemIndex(), 1);
    EXPECT_EQ(clicks, 1);
    // Setting the index from code leaves OnClick silent, so the count stays at 1.
    group->SetItemIndex(0);
    EXPECT_EQ(group->ItemIndex(), 0);
    EXPECT_EQ(clicks, 1);  // only the user's pick counts as a click
}

// The test expects any text starting with "ok" in any case to pass and the empty text to fail.
TEST(IsOkTest, OnlyTextsBeginningWithOkCount) {
    EXPECT_TRUE(IsOk("Ok"));
    EXPECT_TRUE(IsOk("OK, weiter"));
    EXPECT_TRUE(IsOk("ok"));
    EXPECT_FALSE(IsOk(""));
    EXPECT_FALSE(IsOk("Freier Speicherplatz ist zu klein"));
}

}  // namespace
}  // namespace tavo
