#include "bitmap/errors.h"

namespace tessera {

std::string messages::format(std::string_view pattern, std::string_view value)
{
    std::string out(pattern);
    if (const auto at = out.find("%s"); at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

void throwFileCannotOpen(std::string_view path)
{
    throw EFOpenError(messages::format(messages::kFileCannotOpen, path));
}

void throwFileCannotCreate(std::string_view path)
{
    throw EFCreateError(messages::format(messages::kFileCannotCreate, path));
}

}  // namespace tessera
