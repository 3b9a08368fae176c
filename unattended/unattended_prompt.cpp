/*
 * Answers dialog requests when no person is present. Choose picks a button index from the
 * captions, UnattendedPromptAnswer writes the question and the chosen caption to standard error,
 * and InstallUnattendedPrompts installs that answerer as the prompt handler, with an optional
 * observer called first.
 */
#include "unattended/unattended_prompt.h"

#include <cstdio>
#include <string>
#include <utility>

#include "foundation/app_info.h"
#include "foundation/text.h"

namespace tavo {
namespace {

// Captions are compared with every "&" removed.
std::string Caption(const DialogButton& button) {
    std::string caption = button.caption;
    ReplaceAll(caption, "&", "");
    return caption;
}

int IndexOf(const DialogRequest& request, const std::string& caption) {
    for (size_t i = 0; i < request.buttons.size(); ++i)
        if (Caption(request.buttons[i]) == caption) return static_cast<int>(i);
    return -1;
}

// Order of preference: "Alle Überschreiben" anywhere, then a rule chosen by the first caption,
// then a no-caption, then a lone button, then the escape result; no buttons gives -1.
int Choose(const DialogRequest& request, bool goOnDespiteWarnings) {
    const int count = static_cast<int>(request.buttons.size());
    if (count == 0) return -1;
    const std::string first = Caption(request.buttons[0]);
    if (const int all = IndexOf(request, "Alle Überschreiben"); all >= 0) return all;
    // With three buttons and goOnDespiteWarnings false, this returns 2, the last button.
    if (first == "Trotzdem fortsetzen") return goOnDespiteWarnings ? 0 : count - 1;
    // A retry would wait for a person; the way out ends the step.
    if (first == "wiederholen") return count - 1;
    std::string no = AppInfo.CaptionNo;
    ReplaceAll(no, "&", "");
    for (const std::string& caption : {no, std::string("Nein")})
        if (const int index = IndexOf(request, caption); index >= 0) return index;
    if (count == 1) return 0;
    return request.EscapeResult();
}

std::string OneLine(std::string text) {
    ReplaceAll(text, "\r\n", " ");
    ReplaceAll(text, "\n", " ");
    return text;
}

}  // namespace

int UnattendedPromptAnswer(const DialogRequest& request, bool goOnDespiteWarnings) {
    const int answer = Choose(request, goOnDespiteWarnings);
    std::string line = "Meldung: " + OneLine(request.text);
    // A lone button is pressed silently: only the text is logged.
    if (request.buttons.size() > 1)
        line += answer >= 0 ? " -> Antwort: " + Caption(request.buttons[answer])
                            : std::string(" -> keine Antwort");
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return answer;
}

void InstallUnattendedPrompts(bool goOnDespiteWarnings,
                              std::function<void(const DialogRequest&)> seen) {
    // seen is moved into the handler, so it lives as long as the handler does.
    SetPromptHandler([goOnDespiteWarnings, seen = std::move(seen)](const DialogRequest& request) {
        if (seen) seen(request);
        return UnattendedPromptAnswer(request, goOnDespiteWarnings);
    });
}

}  // namespace tavo
