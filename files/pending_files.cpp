#include "files/pending_files.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "files/temporary_removal.h"

namespace tessera {
namespace {

// A slot is Held while its output is pending, Making while its thread makes the file
// of a temporary name, and Named while that file exists; the name is only written
// while the slot is Held, so the handler, which reads the other two only, never sees
// half a name. Several threads write outputs at once (a split's tiles): a handler
// that finds another thread's slot Making waits for the file to be made before it
// removes it, and a thread that would start making one while the handler acts waits
// instead (named()), so that no file comes into being after the handler's look.
enum SlotState : int { kFree, kHeld, kMaking, kNamed };

struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<long> maker{0};  // the thread making the file, while Making
    SystemHandle folder;
    char name[PendingFile::kMaxName + 1] = {};
};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long>::is_always_lock_free,
              "a signal handler may only use lock-free atomics");

Slot slots[PendingFile::kSlots];
// Where the search for a free slot starts: right after the slot last taken, since
// outputs written together (a split's tiles) end in the order they started.
std::atomic<std::size_t> nextSlot{0};

// Commits under way; the signal a handler is acting on (0: none); a signal that came
// during a commit and waits for its end.
std::atomic<int> commits{0};
std::atomic<int> stopping{0};
std::atomic<int> waitingSignal{0};
// A signal that waited for a commit that succeeded, for the outputs after it.
std::atomic<int> lateSignal{0};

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
    else if (signal != 0)
        lateSignal.store(signal);
}

void stopForSignalThatWaited()
{
    if (const int signal = lateSignal.exchange(0); signal != 0)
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

// Making is announced before this thread looks for a handler at work, and the handler
// announces itself before it looks at the slots (sequentially consistent), so one of
// the two always sees the other: the handler waits for the file and removes it, or
// this thread waits for the handler before it makes the file.
void PendingFile::named(SystemHandle folder, std::string_view name)
{
    if (slot_ < 0 || name.size() > kMaxName)
        return;
    Slot& slot = slots[slot_];
    slot.state.store(kHeld);
    slot.folder = folder;
    std::copy(name.begin(), name.end(), slot.name);
    slot.name[name.size()] = '\0';
    slot.maker.store(currentThreadNumber());
    for (;;) {
        slot.state.store(kMaking);
        if (stopping.load() == 0)
            return;
        slot.state.store(kHeld);
        while (stopping.load() != 0)
            std::this_thread::yield();
    }
}

void PendingFile::created()
{
    if (slot_ >= 0 && slots[slot_].state.load() == kMaking)
        slots[slot_].state.store(kNamed);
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
    // A file another thread is making is removed once it exists; one this thread was
    // making when the signal came may exist already.
    const long self = currentThreadNumber();
    for (const Slot& slot : slots) {
        int state = slot.state.load();
        while (state == kMaking && slot.maker.load() != self) {
            std::this_thread::yield();
            state = slot.state.load();
        }
        if (state == kMaking || state == kNamed)
            removeTemporaryForSignal(slot.folder, slot.name);
    }
    std::_Exit(128 + signal);  // no exit handlers: they may allocate or lock
}

}  // namespace tessera
