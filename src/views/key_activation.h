#pragma once

namespace kelvra::KeyActivation {

// Enter and Return press the focused button or row, as Space does. Qt Quick's buttons take
// Space only; this adds the other keys people press to activate something, for every window.
// Once per process, after the application object exists; any later call does nothing.
void install();

} // namespace kelvra::KeyActivation
