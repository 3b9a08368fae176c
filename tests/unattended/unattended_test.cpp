// The pieces of a run without a window: the answer file, the fixed answers to questions and
// the step lines on standard output.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "foundation/app_info.h"
#include "foundation/dialogs.h"
#include "foundation/json_text.h"
#include "foundation/translate.h"
#include "tests/support/temp_root.h"
#include "unattended/run_result.h"
#include "unattended/setup_answers.h"
#include "unattended/step_printer.h"
#include "unattended/unattended_prompt.h"
#include "unattended/unattended_run.h"

namespace tavo {
namespace {

// An empty return means success; the sample accepts a UTF-8 byte order mark, ';' and '#' comments,
// blank lines, CR LF ends, spaces around '=' and section and key names in any case.
TEST(SetupAnswers, ReadTheKeysAndRefuseWhatTheyDoNotKnow) {
    SetupAnswers a;
    ASSERT_EQ(ParseSetupAnswers("\xEF\xBB\xBF; comment\n# comment\n\n[setup]\r\nsoftware = 1\r\n"
                                "Programmverzeichnis=/srv/tavo\nMySQL=0\nServer=db.lan\n"
                                "Port=3307\nBenutzer=tavo\nPasswort=abc_DEF1\nOptionen=2, 0\n"
                                "AlleBenutzer=0\nTeil2=0\nTrotzdem=1\nDaten=1\n",
                                a),
              "");
    EXPECT_TRUE(a.install.installProgram);
    // A trailing slash is added to the directory: "/srv/tavo" becomes "/srv/tavo/".
    EXPECT_EQ(a.install.programDir, "/srv/tavo/");
    // MySQL=0 switches off both installing and removing the server.
    EXPECT_FALSE(a.install.installServer);
    EXPECT_FALSE(a.removal.removeServer);
    EXPECT_EQ(a.install.login.host, "db.lan");
    EXPECT_EQ(a.install.login.port, 3307);
    EXPECT_EQ(a.install.login.user, "tavo");
    EXPECT_EQ(a.install.login.password, "abc_DEF1");
    EXPECT_TRUE(a.hasPassword);
    // "2, 0" switches on startMenu and autostart and leaves desktop off; a 4 is refused further
    // down.
    EXPECT_TRUE(a.install.options.startMenu);
    EXPECT_FALSE(a.install.options.desktop);
    EXPECT_TRUE(a.install.options.autostart);
    EXPECT_FALSE(a.install.options.allUsers);
    EXPECT_FALSE(a.secondPart);
    EXPECT_TRUE(a.despiteWarnings);
    EXPECT_TRUE(a.removal.removeData);

    // Each error is searched as a part of the translated text, so only the distinctive part must
    // match.
    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {"Software=1\n", "Die Antwortdatei beginnt nicht mit dem Abschnitt [Setup]"},
        {"[Optionen]\n", "Unbekannter Abschnitt [Optionen] in der Antwortdatei"},
        {"[Setup]\nPfad=/opt\n", "Unbekannter Schlüssel Pfad in der Antwortdatei"},
        {"[Setup]\nSoftware\n", "Zeile 2 der Antwortdatei ist kein Eintrag"},
        {"[Setup]\nMySQL=1\nmysql=0\n", "Der Schlüssel MySQL steht mehr als einmal"},
        {"[Setup]\nTeil2=ja\n", "Ungültiger Wert für Teil2: \"ja\" (erlaubt: 0 oder 1)"},
        {"[Setup]\nMySQL=0\nPort=70000\n", "Ungültiger Wert für Port: \"70000\""},
        {"[Setup]\nMySQL=0\nPort=-1\n", "Ungültiger Wert für Port: \"-1\""},
        {"[Setup]\nOptionen=0,4\n", "Ungültiger Wert für Optionen: \"0,4\""},
        {"[Setup]\nMySQLVerzeichnis=opt/db\n", "Ungültiger Wert für MySQLVerzeichnis"},
        {"[Setup]\nMySQLVerzeichnis=/opt/Tavo\\Neu/MYSQL/\n",
         "Der Pfad für MySQLVerzeichnis darf keinen umgekehrten Schrägstrich (\\) enthalten"},
        {"[Setup]\nProgrammverzeichnis=/opt/Tavo\\Neu/\n",
         "Der Pfad für Programmverzeichnis darf keinen umgekehrten Schrägstrich"},
        {"[Setup]\nServer=db.lan\n", "Der Schlüssel Server gilt nur für einen bestehenden"},
        {"[Setup]\nMySQL=0\nBenutzer=\n", "Ungültiger Wert für Benutzer: \"\""},
    };
    for (const auto& c : refused) {
        SetupAnswers answers;
        // The text is parsed a second time in the failure message only so the actual error can be
        // shown.
        EXPECT_NE(TranslateText(ParseSetupAnswers(c.text, answers)).find(c.error),
                  std::string::npos)
            << c.text << " -> " << TranslateText(ParseSetupAnswers(c.text, answers));
    }
}

// A value becomes a line of the login file, a list or a link: a control character inside it
// would start a line of its own ("Server=db\rUser=evil"). Refused for every key, naming the
// key and never repeating the value (it may be the password).
TEST(SetupAnswers, AControlCharacterInAnyValueIsRefusedByItsKey) {
    using namespace std::string_literals;
    // The text is a std::string so that the NUL in the second case keeps the rest of the line; the
    // s suffix keeps the full length past the \0.
    const struct {
        std::string text;
        const char* key;
    } cases[] = {
        {"[Setup]\nMySQL=0\nServer=db\rUser=evil\n", "Server"},
        {"[Setup]\nMySQL=0\nBenutzer=tavo\0root\n"s, "Benutzer"},
        {"[Setup]\nPasswort=geheim\x1b[2J123\n", "Passwort"},
        {"[Setup]\nProgrammverzeichnis=/opt/Ta\tvo/\n", "Programmverzeichnis"},
        {"[Setup]\nMySQLVerzeichnis=/opt/db\x7f/\n", "MySQLVerzeichnis"},
        {"[Setup]\nSoftware=1\v\n", "Software"},
        {"[Setup]\nOptionen=0,\f1\n", "Optionen"},
    };
    for (const auto& c : cases) {
        SetupAnswers answers;
        const std::string error = TranslateText(ParseSetupAnswers(c.text, answers));
        // The message names only the key, so a password with a control character is never echoed
        // into output or logs.
        EXPECT_EQ(error, "Der Wert für " + std::string(c.key) +
                             " enthält ein Steuerzeichen (Zeilenumbruch, NUL oder ähnliches)")
            << c.key;
        EXPECT_EQ(error.find("evil"), std::string::npos);
        EXPECT_EQ(error.find("geheim"), std::string::npos) << "the value is never repeated";
    }
    // The line ends of other systems stay line ends.
    SetupAnswers answers;
    // CR LF is read as a line end and not as a control character, and the CR does not stay in the
    // value.
    EXPECT_EQ(ParseSetupAnswers("[Setup]\r\nMySQL=0\r\nServer=db\r\n", answers), "");
    EXPECT_EQ(answers.install.login.host, "db");
}

// A local server needs at least 8 characters and no special characters; an existing server may
// have an empty password, but a space is still refused.
TEST(SetupAnswers, TheWizardsRulesDecideThePassword) {
    const struct {
        bool localServer;
        const char* password;
        const char* error;
    } cases[] = {
        {true, "abcdefgh", ""},
        {true, "abcdefg", "Bitte denken Sie sich ein Passwort mit mindestens 8 Zeichen aus"},
        {true, "abcdefg!", "Sonderzeichen im Passwort sind nicht erlaubt"},
        {false, "", ""},  // an existing server may have none
        {false, "a b", "Sonderzeichen im Passwort sind nicht erlaubt"},
    };
    for (const auto& c : cases) {
        SetupAnswers answers;
        answers.install.installServer = c.localServer;
        answers.install.login.password = c.password;
        EXPECT_EQ(CheckInstallAnswers(answers), c.error) << c.password;
    }
    // With both installs off the answers are refused whatever the password.
    SetupAnswers nothing;
    nothing.install.installServer = nothing.install.installProgram = false;
    EXPECT_EQ(CheckInstallAnswers(nothing),
              "Sie installieren nichts, bitte überprüfen Sie Ihre Angaben");
}

// ReadSetupAnswers checks the file before parsing: a group-readable file is refused only when it
// holds a password, while a group-writable one is refused even without one; a missing path and a
// folder each get their own message.
TEST(SetupAnswers, AFileIsTrustedOnlyWhenOthersCanNeitherChangeNorReadItsSecret) {
    const test::TempRoot root;
    // chmod runs after writing so the mode is exact whatever the umask gave the new file.
    const auto file = [&](const std::string& name, const std::string& text, mode_t mode) {
        const std::string path = root.At(name);
        test::WriteFile(path, text);
        ::chmod(path.c_str(), mode);
        return path;
    };
    const std::string secret = "[Setup]\nPasswort=abcdefgh\n";
    const struct {
        std::string path;
        const char* error;
    } cases[] = {
        {file("private.ini", secret, 0600), ""},
        {file("plain.ini", "[Setup]\nSoftware=1\n", 0644), ""},
        {file("readable.ini", secret, 0640),
         "enthält ein Passwort und kann von anderen Benutzern gelesen werden"},
        {file("writable.ini", "[Setup]\nSoftware=1\n", 0620),
         "kann von anderen Benutzern geändert werden"},
        {root.At("missing.ini"), "kann nicht gelesen werden"},
        {root.path(), "ist keine Datei"},
    };
    for (const auto& c : cases) {
        SetupAnswers answers;
        const std::string error = TranslateText(ReadSetupAnswers(c.path, answers));
        if (std::string(c.error).empty())
            EXPECT_EQ(error, "") << c.path;
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << c.path << ": " << error;
    }
    // Only root can hand the file to another user; an otherwise accepted 0600 file is then refused
    // because of its owner.
    if (::geteuid() == 0) {  // a file of another user decides nothing for root
        const std::string foreign = file("foreign.ini", "[Setup]\nSoftware=1\n", 0600);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        SetupAnswers answers;
        EXPECT_NE(
            TranslateText(ReadSetupAnswers(foreign, answers)).find("gehört einem anderen Benutzer"),
            std::string::npos);
    }
}

// SaveSetupAnswers writes a 0600 file without the password; with a Passwort line added, the file
// parses back into the same choices.
TEST(SetupAnswers, SavedChoicesReplayToTheSameInstallationOnceThePasswordIsAdded) {
    const struct {
        InstallChoices choices;
        bool secondPart;
    } cases[] = {
        {InstallChoices{true, "/opt/Tavo/", true, "/opt/Tavo/MYSQL/",
                        DatabaseLogin{"localhost", 3306, "root", "abcdefgh"},
                        LinkOptions{true, false, true, false}},
         true},
        {InstallChoices{true, "/srv/a b/", false, "/opt/Tavo/MYSQL/",
                        DatabaseLogin{"db.lan", 3307, "tavo", "geheim99"},
                        LinkOptions{false, false, false, true}},
         false},
    };
    const test::TempRoot root;
    for (const auto& c : cases) {
        const std::string file = root.At("saved.ini");
        ASSERT_TRUE(SaveSetupAnswers(file, c.choices, c.secondPart));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        const std::string saved = test::ReadFile(file);
        EXPECT_EQ(saved.find(c.choices.login.password), std::string::npos) << saved;

        SetupAnswers replay;
        ASSERT_EQ(ParseSetupAnswers(saved + "Passwort=" + c.choices.login.password + "\n", replay),
                  "");
        const InstallChoices& r = replay.install;
        EXPECT_EQ(r.installProgram, c.choices.installProgram);
        EXPECT_EQ(r.programDir, c.choices.programDir);
        EXPECT_EQ(r.installServer, c.choices.installServer);
        EXPECT_EQ(r.serverDir, c.choices.serverDir);
        EXPECT_EQ(r.login.password, c.choices.login.password);
        // Host, port and user are compared only for an existing server; for a local server the
        // test does not check that they come back.
        if (!c.choices.installServer) {
            EXPECT_EQ(r.login.host, c.choices.login.host);
            EXPECT_EQ(r.login.port, c.choices.login.port);
            EXPECT_EQ(r.login.user, c.choices.login.user);
        }
        EXPECT_EQ(r.options.startMenu, c.choices.options.startMenu);
        EXPECT_EQ(r.options.desktop, c.choices.options.desktop);
        EXPECT_EQ(r.options.autostart, c.choices.options.autostart);
        EXPECT_EQ(r.options.allUsers, c.choices.options.allUsers);
        EXPECT_EQ(replay.secondPart, c.secondPart);
    }
}

// SaveAnswersIfAsked takes the path after /saveanswers: from ParamText, with or without quotes,
// writes SetupAnswersText(choices, true) there and adds one step line, ok on success and open on
// failure.
TEST(SetupAnswers, AWizardRunWritesItsChoicesWhereSaveanswersSays) {
    const test::TempRoot root;
    TStepList list;
    // Step lines go to this local list; it is detached at the end so later tests do not write into
    // a list that no longer exists.
    SetActiveStepList(&list);
    InstallChoices choices;
    choices.programDir = "/opt/Tavo/";
    choices.serverDir = "/opt/Tavo/MYSQL/";
    choices.login.password = "abcdefgh";
    const std::string file = root.At("a b.ini");
    ParamText = "/saveanswers:\"" + file + "\"";
    SaveAnswersIfAsked(choices);
    EXPECT_EQ(test::ReadFile(file), SetupAnswersText(choices, true));
    ASSERT_EQ(list.Lines().size(), 1u);
    EXPECT_EQ(list.Lines()[0].state, kStepOk);
    ParamText = "/saveanswers:" + root.At("missing/a.ini");
    SaveAnswersIfAsked(choices);
    // A failed save only leaves an open line and does not stop the run.
    EXPECT_EQ(list.Lines().back().state, kStepOpen);  // the installation goes on
    ParamText.clear();
    SaveAnswersIfAsked(choices);
    // Without the parameter nothing is written and no line is added, so the count stays 2.
    EXPECT_EQ(list.Lines().size(), 2u);
    SetActiveStepList(nullptr);
}

// Splits the buttons at '|': "a|b" gives two buttons and an empty string gives none; once no bar
// is left, the rest is the last button and the loop ends.
DialogRequest Question(const std::string& buttons) {
    DialogRequest request;
    request.text = "Frage";
    std::string rest = buttons;
    while (!rest.empty()) {
        const auto bar = rest.find('|');
        request.buttons.push_back(DialogButton{rest.substr(0, bar)});
        rest = bar == std::string::npos ? "" : rest.substr(bar + 1);
    }
    return request;
}

// Each row pairs a button set with the index the answer must be: the continue-anyway button is
// taken only when despite is set, otherwise the next button is chosen, and the last row expects
// -1.
TEST(UnattendedPrompt, EveryQuestionHasAFixedAnswerThatNeverWaits) {
    const struct {
        const char* buttons;
        bool despite;
        int answer;
    } cases[] = {
        {"Überschreiben|Alle Überschreiben|Überspringen|Alle Überspringen|Abbrechen", false, 1},
        {"Trotzdem fortsetzen|a", true, 0},
        {"Trotzdem fortsetzen|a", false, 1},
        {"Trotzdem fortsetzen|auf neue Version prüfen|a", false, 2},
        {"wiederholen|A", true, 1},
        {"wiederholen|beenden", false, 1},
        {"wiederholen|ignorieren|abbrechen", false, 2},
        {"&Ja, bitte|Nein, danke", true, 1},
        {"&Ok", false, 0},
        {"Hinweis anzeigen|Ok", false, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UnattendedPromptAnswer(Question(c.buttons), c.despite), c.answer) << c.buttons;
}

// Each AddStep prints its line at once with the state in a column eight characters wide;
// AddStepResult prints the line again with " -> ok" or " -> Fehler" and the new state, and a step
// with an empty caption prints nothing.
TEST(StepPrinter, WritesEachLineAsItComesAndAgainWhenItsResultArrives) {
    TStepList list;
    // tmpfile deletes itself on fclose.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        // The printer sits in its own block so it is gone before the file is read.
        const StepPrinter printer(list, out);
        SetActiveStepList(&list);
        AddStep("Beginn der Installation", kStepNone);
        AddStep("Dienst starten", kStepOpen);
        AddStepResult(true);
        AddStep("Registry", kStepOpen);
        AddStepResult(false);
        AddStep("Letzte Zeile", kStepOk);
        AddStep("", kStepNone);  // only its mark goes
        SetActiveStepList(nullptr);
    }
    // The printer left the position at the end, so it is rewound before reading.
    std::rewind(out);
    std::string text;
    for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) text += static_cast<char>(c);
    std::fclose(out);
    EXPECT_EQ(text,
              "        Beginn der Installation\n"
              "offen   Dienst starten\n"
              "ok      Dienst starten -> ok\n"
              "offen   Registry\n"
              "Fehler  Registry -> Fehler\n"
              "ok      Letzte Zeile\n");
}

// ReadSetupAnswersFrom reads from a descriptor and applies the same checks as a file.
TEST(SetupAnswers, FromAStreamTheValuesAreCheckedAsInAFile) {
    const struct {
        const char* text;
        const char* refusal;  // empty: accepted
    } cases[] = {
        {"[Setup]\nPasswort=Geheim_2026x\nReparieren=1\n", ""},
        {"[Setup]\nReparieren=2\n", "Reparieren"},
        {"[Setup]\nUnbekannt=1\n", "Unbekannt"},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::write(fds[1], c.text, std::strlen(c.text)),
                  static_cast<ssize_t>(std::strlen(c.text)));
        ::close(fds[1]);
        SetupAnswers answers;
        const std::string refusal = ReadSetupAnswersFrom(fds[0], answers);
        ::close(fds[0]);
        if (*c.refusal == 0) {
            EXPECT_EQ(refusal, "") << c.text;
            EXPECT_TRUE(answers.repair);
            EXPECT_EQ(answers.install.login.password, "Geheim_2026x");
        } else {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
        }
    }
    // More than an answer file may hold is refused, not cut; the writer then meets a closed
    // pipe.
    std::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // 70 lines of 1003 bytes each, 70210 bytes in all.
    std::thread writer([fd = fds[1]] {
        const std::string line = "; " + std::string(1000, 'x') + "\n";
        for (int i = 0; i < 70; ++i)
            if (::write(fd, line.data(), line.size()) < 0) break;
        ::close(fd);
    });
    SetupAnswers answers;
    EXPECT_NE(ReadSetupAnswersFrom(fds[0], answers), "");
    ::close(fds[0]);
    // The read end is closed before the join, so a writer blocked on a full pipe gets an error and
    // can finish.
    writer.join();
}

// MessageOf keeps the raw text up to '|' as the wording and gives it a 9-character id: the two
// messages differ only in argument and text and share the id, while a different wording gives
// another id.
TEST(RunResult, StepsAndMessagesAreJsonWithStableIds) {
    RunReport report;
    report.status = 3;
    report.changed = true;
    report.action = "install";
    report.steps = {{"Beginn der Installation", kStepNone},
                    {"Pfad \"C:\\x\"\tneu", kStepOpen},
                    {"MySQL-Installation erfolgreich", kStepOk},
                    {"Fehler: kaputt", kStepError}};
    DialogRequest first;
    first.rawText = "Die Datei %a fehlt|/a";
    first.text = "Die Datei /a fehlt";
    DialogRequest second = first;
    second.rawText = "Die Datei %a fehlt|/b";
    second.text = "Die Datei /b fehlt";
    report.messages = {MessageOf(first), MessageOf(second)};
    report.log = "/tmp/x.log";
    EXPECT_EQ(report.messages[0].id, report.messages[1].id);
    EXPECT_EQ(report.messages[0].wording, "Die Datei %a fehlt");
    EXPECT_EQ(report.messages[0].id.size(), 9u);
    // Keys come in a fixed order, the states appear as "", "offen", "ok" and "Fehler", quotes,
    // backslashes and tabs in texts are escaped, and the text ends with a newline.
    EXPECT_EQ(RunResultJson(report),
              "{\"format\":1,\"action\":\"install\",\"status\":3,\"changed\":true,\"steps\":["
              "{\"state\":\"\",\"text\":\"Beginn der Installation\"},"
              "{\"state\":\"offen\",\"text\":\"Pfad \\\"C:\\\\x\\\"\\tneu\"},"
              "{\"state\":\"ok\",\"text\":\"MySQL-Installation erfolgreich\"},"
              "{\"state\":\"Fehler\",\"text\":\"Fehler: kaputt\"}],\"messages\":["
              "{\"id\":\"" +
                  report.messages[0].id +
                  "\",\"wording\":\"Die Datei %a fehlt\",\"text\":\"Die Datei /a fehlt\"},"
                  "{\"id\":\"" +
                  report.messages[0].id +
                  "\",\"wording\":\"Die Datei %a fehlt\",\"text\":\"Die Datei /b fehlt\"}],"
                  "\"log\":\"/tmp/x.log\"}\n");
    DialogRequest other = first;
    other.rawText = "Die Datei %a ist leer|/a";
    EXPECT_NE(MessageOf(other).id, report.messages[0].id);
}

TEST(JsonText, NoValueEndsItsStringOrTheObject) {
    EXPECT_EQ(JsonString("a\"b\\c\n\x01\x7f\u00e4"), "\"a\\\"b\\\\c\\n\\u0001\\u007f\u00e4\"");
    EXPECT_EQ(JsonObject().Close(), "{}");
    // Keys are escaped like values, so "}" and "{" cannot close the object.
    EXPECT_EQ(JsonObject().Text("}", "{").Flag("b", false).Null("n").Number("z", -3).Close(),
              "{\"}\":\"{\",\"b\":false,\"n\":null,\"z\":-3}");
    // Add inserts its text as raw JSON without quoting it.
    EXPECT_EQ(JsonArray().Add("1").Add("{}").Close(), "[1,{}]");
}

}  // namespace
}  // namespace tavo
