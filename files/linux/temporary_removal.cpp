#include "files/temporary_removal.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "files/linux/descriptors.h"

namespace tessera {

void removeTemporaryForSignal(SystemHandle folder, const char* name) noexcept
{
    ::unlinkat(descriptorOf(folder), name, 0);
}

long currentThreadNumber() noexcept
{
    return static_cast<long>(::syscall(SYS_gettid));  // a system call: no library state
}

}  // namespace tessera
