#include "files/temporary_removal.h"

#include <fcntl.h>
#include <unistd.h>

#include "files/linux/descriptors.h"

namespace tessera {

void removeTemporaryForSignal(SystemHandle folder, const char* name) noexcept
{
    ::unlinkat(descriptorOf(folder), name, 0);
}

}  // namespace tessera
