// A failure as tests compare it: its reason, the exception's class and its message.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <typeinfo>

#include "bitmap/errors.h"

namespace tessera::testkit {

struct Failure {
    std::optional<Reason> reason;  // none when nothing failed
    std::string type;
    std::string message;
    friend bool operator==(const Failure&, const Failure&) = default;
};

inline const Failure kNoFailure{std::nullopt, "(none)", ""};

inline void PrintTo(const Failure& f, std::ostream* os)
{
    if (f.reason)
        *os << reasonName(*f.reason) << ", ";
    *os << f.type << ": " << f.message;
}

// The failure a test expects, every part of it written out.
template <typename E>
Failure failureOf(Reason reason, const std::string& message)
{
    return {reason, typeid(E).name(), message};
}

// What `action` raised, or kNoFailure.
template <typename Action>
Failure failureOfCall(Action action)
{
    try {
        action();
    } catch (const Exception& e) {
        return {e.reason(), typeid(e).name(), e.what()};
    }
    return kNoFailure;
}

}  // namespace tessera::testkit
