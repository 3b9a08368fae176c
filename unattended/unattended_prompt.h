#pragma once

#include "foundation/dialogs.h"

namespace tavo {

// The answer of a run without a window to a question of the routines: overwrite questions
// "Alle Überschreiben", retry questions the way out ("A", "beenden", "abbrechen", "N"), the
// entry checks' warnings "Trotzdem fortsetzen" only when goOnDespiteWarnings, any other
// question as Esc would (a lone button is pressed). The question and the answer go to
// standard error.
int UnattendedPromptAnswer(const DialogRequest& request, bool goOnDespiteWarnings);

// Installs that answerer as the one prompt handler.
void InstallUnattendedPrompts(bool goOnDespiteWarnings);

}  // namespace tavo
