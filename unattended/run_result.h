#pragma once

#include <string>
#include <vector>

#include "foundation/dialogs.h"
#include "setup/step_list.h"

namespace tavo {

// A notice or question of the run as it was given: its text and a stable identifier, the
// same for every run that gives that message whatever its values ("M" and eight hex digits,
// from the message's wording with its placeholders).
struct RunMessage {
    std::string id;
    std::string wording;  // with its placeholders (%a, %b ...), before the values
    std::string text;     // as shown
};

RunMessage MessageOf(const DialogRequest& request);

// What "/result:FILE" holds at the end of an unattended run, for automation that reads it
// instead of German text.
struct RunReport {
    int status = 0;
    bool changed = false;  // the run began to write (installation, update, removal, start)
    const char* action = "";
    std::vector<StepLine> steps;
    std::vector<RunMessage> messages;
    std::string log;
};

// The report as one JSON object:
//   {"format":1,"action":...,"status":N,"changed":bool,
//    "steps":[{"state":"ok"|"offen"|"Fehler"|"","text":...}],
//    "messages":[{"id":...,"wording":...,"text":...}],"log":...}
std::string RunResultJson(const RunReport& report);

// Writes it to file, made new beside it with mode 0600 and renamed into place. False when
// it could not be written.
bool WriteRunResult(const std::string& file, const RunReport& report);

}  // namespace tavo
