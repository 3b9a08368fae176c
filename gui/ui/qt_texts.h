#pragma once

namespace tavo {

// Loads Qt's own German texts (the standard dialogs' "Speichern", "Abbrechen", "Dateiname:"
// ...) from the system's Qt translations, so that every window the program shows speaks
// German. True when they were found; the QApplication must exist.
bool LoadGermanQtTexts();

}  // namespace tavo
