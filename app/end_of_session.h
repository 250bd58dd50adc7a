// The desktop session ending: a log-out or shut-down asks the program to stop
// with SIGTERM (or SIGHUP when its terminal goes). The window then closes
// without the quit question and the program exits normally, with code 0. During
// a join the program stops at once, leaving no file behind, with 128 + the signal.
#pragma once

#include <functional>

class QObject;

namespace tessera {

// Calls `onEnd` from the event loop when SIGTERM or SIGHUP arrives. Once per process.
void watchEndOfSession(QObject* context, std::function<void()> onEnd);

}  // namespace tessera
