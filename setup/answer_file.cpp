/*
 * Replaces the dialog answers with numbers read from the file named by TAVO_ANSWERS: ReadAnswers
 * loads them once, and the installed prompt handler hands them out in order, falling back to
 * UnattendedAnswer when they run out.
 */
#include "setup/answer_file.h"

#include <cstdlib>
#include <deque>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/dialogs.h"
#include "foundation/log.h"

namespace tavo {
namespace {

// stoi skips leading blanks and ignores trailing text, so "2 x" reads as 2; an unreadable file
// gives no answers, so every question gets the fallback.
std::deque<int> ReadAnswers(const std::string& file) {
    std::deque<int> answers;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        try {
            answers.push_back(std::stoi(line));
        } catch (const std::exception&) {
            WriteLog("Antwortdatei: Zeile ohne Zahl übergangen: " + line);
        }
    }
    return answers;
}

}  // namespace

void InstallAnswerFileFromEnvironment() {
    const char* file = std::getenv("TAVO_ANSWERS");
    if (!file || !*file) return;
    WriteLog(std::string("Antwortdatei: ") + file);
    // Shared so that every copy of the handler takes answers from the same queue.
    auto answers = std::make_shared<std::deque<int>>(ReadAnswers(file));
    SetPromptHandler([answers](const DialogRequest& request) {
        if (answers->empty()) return UnattendedAnswer(request);
        const int answer = answers->front();
        answers->pop_front();
        return answer;
    });
}

}  // namespace tavo
