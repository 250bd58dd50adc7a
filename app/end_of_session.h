// The desktop session ending: a log-out or shut-down asks the program to stop
// with SIGTERM (or SIGHUP when its terminal goes, SIGINT for Ctrl-C in it). The
// window then closes without the quit question and the program exits normally,
// with code 0. During a join the program stops at once, leaving no file behind,
// with 128 + the signal; once the join's output is being given its name, the join
// finishes first and the window then closes.
#pragma once

#include <functional>

class QObject;

namespace tessera {

// Calls `onEnd` from the event loop when SIGINT, SIGTERM or SIGHUP arrives. Once per process.
void watchEndOfSession(QObject* context, std::function<void()> onEnd);

}  // namespace tessera
