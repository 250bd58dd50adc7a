// A failure as tests compare it: the exception's class and its message.
#pragma once

#include <ostream>
#include <string>
#include <typeinfo>

#include "bitmap/errors.h"

namespace tessera::testkit {

struct Failure {
    std::string type;     // "(none)" when nothing failed
    std::string message;
    friend bool operator==(const Failure&, const Failure&) = default;
};

inline void PrintTo(const Failure& f, std::ostream* os)
{
    *os << f.type << ": " << f.message;
}

template <typename E>
Failure failureOf(const std::string& message)
{
    return {typeid(E).name(), message};
}

// What `action` raised, or "(none)".
template <typename Action>
Failure failureOfCall(Action action)
{
    try {
        action();
    } catch (const Exception& e) {
        return {typeid(e).name(), e.what()};
    }
    return {"(none)", ""};
}

}  // namespace tessera::testkit
