/*
 * Builds a DialogRequest from the caller's title, text, kind and button list, hands it to the
 * installed prompt handler, and logs both the question and the answer. All the entry points run
 * through AskUserTitled. It translates the title and text, keeps the untranslated text in rawText,
 * builds the buttons with MakeButtons, and asks Answer. Answer never lets a handler's failure
 * escape. AskUserFlags turns the chosen position back into a result code with FlagsResult.
 */
#include "foundation/dialogs.h"

#include <exception>
#include <utility>

#include "foundation/dialogs_buttons.h"
#include "foundation/dialogs_handlers.h"
#include "foundation/log.h"
#include "foundation/translate.h"

namespace tavo {
namespace {

// Without a handler, the answer is whatever Esc would give. With a handler, an answer from 0 to
// size-1 is passed on. An answer of -1, any other number, or an exception all end as -1, and all
// but -1 are logged. Example: with three buttons, an answer of 3 logs "ungültige Antwort 3" and
// returns -1.
int Answer(const DialogRequest& request) {
    const PromptHandler& handler = InstalledHandlers().prompt;
    if (!handler) {
        const int answer = UnattendedAnswer(request);
        WriteLog("MessageDLG: keine Abfrage möglich, Antwort wie Esc", 0);
        return answer;
    }
    try {
        const int answer = handler(request);
        if (answer >= 0 && answer < static_cast<int>(request.buttons.size())) return answer;
        if (answer != -1) WriteLog("MessageDLG: ungültige Antwort " + std::to_string(answer), 0);
    } catch (const std::exception& e) {
        WriteLog(std::string("MessageDLG: Fehler im Dialog: ") + e.what(), 0);
    } catch (...) {
        WriteLog("MessageDLG: Fehler im Dialog", 0);
    }
    return -1;
}

}  // namespace

int DialogRequest::EscapeResult() const {
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].escape) return static_cast<int>(i);
    return -1;
}

int UnattendedAnswer(const DialogRequest& request) {
    return request.EscapeResult();
}

int AskUserTitled(const std::string& title, const std::string& text, std::uint8_t kind,
                  const std::string& buttons, tbild picture) {
    DialogRequest request;
    request.kind = kind;
    request.picture = picture;
    request.title = TranslateText(title.empty() ? KindTitle(kind) : title);
    // The log gets the text before translation, in its readable form; the untranslated text is
    // also kept in rawText for the handler.
    WriteLog("MessageDLG: " + request.title + ":" + ReadableText(text), 1);
    request.rawText = text;
    request.text = TranslateText(text);
    request.buttons = MakeButtons(buttons);
    const int result = Answer(request);
    WriteLog("MessageDLG.result:" + std::to_string(result), -1);
    return result;
}

int AskUser(const std::string& text, std::uint8_t kind, const std::string& buttons, tbild picture) {
    return AskUserTitled("", text, kind, buttons, picture);
}

void ShowNotice(const std::string& text, tbild picture) {
    AskUser(text, kKindInformation, "o", picture);
}

void ShowNoticeKind(const std::string& text, std::uint8_t kind, tbild picture) {
    AskUser(text, kind, "o", picture);
}

void ShowNoticeTitled(const std::string& title, const std::string& text, tbild picture) {
    AskUserTitled(title, text, kKindInformation, FlagsButtonList(kFlagOk), picture);
}

// A closed dialog (-1) matches no position in FlagsResult, so it comes back as kResultCancel.
int AskUserFlags(const std::string& text, std::uint8_t kind, std::uint16_t buttons) {
    const int position = AskUser(text, kind, FlagsButtonList(buttons), bi_none);
    return FlagsResult(buttons, position);
}

}  // namespace tavo
