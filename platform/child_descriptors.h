#pragma once

namespace tavo::platform {

// In a child between fork and exec: every descriptor above standard error is marked to close
// on exec, so nothing the setup's own caller handed it (a pipe a script reads to its end, a
// lock it holds) outlives the setup in a program the setup starts, a server above all. The
// descriptors the child itself still needs until exec stay usable until then.
void CloseInheritedOnExec();

}  // namespace tavo::platform
