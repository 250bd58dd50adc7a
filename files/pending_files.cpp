#include "files/pending_files.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "files/temporary_removal.h"

namespace tessera {
namespace {

// A slot is Held while its output is pending and Named while it also has a
// temporary name; the name is only written while the slot is Held, so the handler,
// which reads Named slots only, never sees half a name.
enum SlotState : int { kFree, kHeld, kNamed };

struct Slot {
    std::atomic<int> state{kFree};
    SystemHandle folder;
    char name[PendingFile::kMaxName + 1] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only use lock-free atomics");

Slot slots[PendingFile::kSlots];
// Where the search for a free slot starts: right after the slot last taken, since
// outputs written together (a split's tiles) end in the order they started.
std::atomic<std::size_t> nextSlot{0};

// Commits under way; the signal a handler is acting on (0: none); a signal that came
// during a commit and waits for its end.
std::atomic<int> commits{0};
std::atomic<int> stopping{0};
std::atomic<int> waitingSignal{0};

}  // namespace

// The handler announces itself before it looks for commits and a commit before it
// looks for the handler (sequentially consistent), so one of the two always sees the
// other: a commit that starts while the handler is removing files waits for the
// process to end, and a handler that finds a commit under way leaves the signal to it.
CommitSection::CommitSection()
{
    commits.fetch_add(1);
    while (stopping.load() != 0)
        std::this_thread::yield();
}

CommitSection::~CommitSection()
{
    commits.fetch_sub(1);
    const int signal = waitingSignal.exchange(0);
    if (signal != 0 && !succeeded_)
        stopForSignal(signal);
}

PendingFile::PendingFile()
{
    const std::size_t start = nextSlot.load(std::memory_order_relaxed);
    for (std::size_t k = 0; k < std::size(slots); ++k) {
        const std::size_t i = (start + k) % std::size(slots);
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kHeld)) {
            slot_ = static_cast<int>(i);
            nextSlot.store(i + 1, std::memory_order_relaxed);
            return;
        }
    }
}

PendingFile::~PendingFile()
{
    if (slot_ >= 0)
        slots[slot_].state.store(kFree);
}

void PendingFile::named(SystemHandle folder, std::string_view name)
{
    if (slot_ < 0 || name.size() > kMaxName)
        return;
    Slot& slot = slots[slot_];
    slot.state.store(kHeld);
    slot.folder = folder;
    std::copy(name.begin(), name.end(), slot.name);
    slot.name[name.size()] = '\0';
    slot.state.store(kNamed, std::memory_order_release);
}

void PendingFile::unnamed()
{
    if (slot_ >= 0)
        slots[slot_].state.store(kHeld);
}

bool outputsPending()
{
    return std::any_of(std::begin(slots), std::end(slots), [](const Slot& s) { return s.state.load() != kFree; });
}

void stopForSignal(int signal)
{
    stopping.store(signal);
    if (commits.load() > 0) {
        waitingSignal.store(signal);
        stopping.store(0);
        return;
    }
    for (const Slot& slot : slots)
        if (slot.state.load(std::memory_order_acquire) == kNamed)
            removeTemporaryForSignal(slot.folder, slot.name);
    std::_Exit(128 + signal);  // no exit handlers: they may allocate or lock
}

}  // namespace tessera
