#pragma once

#include <functional>

#include "foundation/dialogs.h"

namespace tavo {

// The answer of a run without a window to a question of the routines: overwrite questions
// "Alle Überschreiben", retry questions the way out ("A", "beenden", "abbrechen", "N"), the
// entry checks' warnings "Trotzdem fortsetzen" only when goOnDespiteWarnings, any other
// question as Esc would (a lone button is pressed). The question and the answer go to
// standard error.
int UnattendedPromptAnswer(const DialogRequest& request, bool goOnDespiteWarnings);

// Installs that answerer as the one prompt handler; seen, when given, learns every question
// and notice first (for the run's result).
void InstallUnattendedPrompts(bool goOnDespiteWarnings,
                              std::function<void(const DialogRequest&)> seen = {});

}  // namespace tavo
