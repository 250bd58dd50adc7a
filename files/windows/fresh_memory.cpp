#include "files/fresh_memory.h"

namespace tessera {

// Windows gives large pages only to a process holding the "lock pages in memory"
// privilege, which an ordinary user has not, and has no call that backs ordinary
// memory before it is touched: no advice, and the first touch does the work.
void adviseFreshMemory(void*, std::size_t) {}

}  // namespace tessera
