#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "setup/step_list.h"

namespace tavo {

// The word a step line's state is printed and reported with: "ok", "offen", "Fehler" or "".
const char* StepStateWord(std::int16_t state);

// Writes the lines of a step list to a stream as they come: a new line at once, and the
// last line again when its text or state changes (" -> ok" of a finished step). Each line is
// its state ("ok", "offen", "Fehler" or blank) and its text.
class StepPrinter {
  public:
    StepPrinter(TStepList& list, std::FILE* out);
    ~StepPrinter();
    StepPrinter(const StepPrinter&) = delete;
    StepPrinter& operator=(const StepPrinter&) = delete;

    static std::string Format(const StepLine& line);

  private:
    void Print();

    TStepList& list_;
    std::FILE* out_;
    std::size_t printedCount_ = 0;
    std::string lastPrinted_;
};

}  // namespace tavo
