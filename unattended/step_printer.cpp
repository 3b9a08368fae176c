/*
 * Echoes a step list to a stream as it changes. The constructor hooks Print into the list's change
 * callback and the destructor unhooks it. Each change writes the lines not yet written, then
 * writes the last line again if its text now differs from what was written last.
 */
#include "unattended/step_printer.h"

namespace tavo {

const char* StepStateWord(std::int16_t state) {
    switch (state) {
        case kStepOk:
            return "ok";
        case kStepOpen:
            return "offen";
        case kStepError:
            return "Fehler";
        default:
            return "";
    }
}

StepPrinter::StepPrinter(TStepList& list, std::FILE* out) : list_(list), out_(out) {
    list_.SetOnChanged([this] { Print(); });
}

StepPrinter::~StepPrinter() {
    list_.SetOnChanged(nullptr);
}

std::string StepPrinter::Format(const StepLine& line) {
    std::string word = StepStateWord(line.state);
    // Pads the state word to eight columns so that captions line up.
    word.resize(8, ' ');
    return word + line.caption;
}

void StepPrinter::Print() {
    const auto& lines = list_.Lines();
    if (lines.size() < printedCount_) printedCount_ = 0;  // the list was cleared
    // printedCount_ is the number of lines already written, so only lines added since the last
    // call are written here.
    for (; printedCount_ < lines.size(); ++printedCount_) {
        lastPrinted_ = Format(lines[printedCount_]);
        std::fprintf(out_, "%s\n", lastPrinted_.c_str());
    }
    // A line whose mark is only taken away (state 0) is not written again.
    if (!lines.empty() && lines.back().state != kStepNone && Format(lines.back()) != lastPrinted_) {
        lastPrinted_ = Format(lines.back());
        std::fprintf(out_, "%s\n", lastPrinted_.c_str());
    }
    std::fflush(out_);
}

}  // namespace tavo
