#pragma once

namespace tavo {

// What a screen reader is told beyond Qt's own: the status bar is a status bar whose text is
// its panels' text, and a plain top-level window is a frame named by its title. Installed
// once; later calls do nothing.
void InstallAccessibility();

}  // namespace tavo
