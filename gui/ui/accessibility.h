#pragma once

namespace tavo {

// What a screen reader is told beyond Qt's own: the status bar is a status bar whose text is
// its panels' text, a plain top-level window is a frame named by its title, and a frame
// inside a window is a grouping panel or a separator, not a frame of its own. Installed
// once; later calls do nothing.
void InstallAccessibility();

}  // namespace tavo
