#include "core/band_writers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>

#include "core/worker_threads.h"

namespace tessera {

namespace {

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

struct Slot {
    std::atomic<std::size_t> band{kNone};  // the band it holds, once read
    std::atomic<std::size_t> readers{0};   // its cells that still read it
};

// The bands are read by the writers themselves, in order, by whichever finds a slot
// free (a thread of its own for the reading would leave every writer waiting while
// a busy machine lets it sleep).
class Run {
public:
    explicit Run(const BandWork& work) : work_(work), cells_(work.firstCell(work.bands)) {}

    void writeCells();
    void rethrow()
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

    // Whether a failure came before cell `i`, which is then not begun.
    bool failedBefore(std::size_t i) const { return failedAt_.load() <= before(i); }
    void release(Slot& slot)
    {
        if (slot.readers.fetch_sub(1) == 1)
            readWhatFits();
    }

private:
    // Failures are placed between cells: at 2 i before cell i (its band's reading) and
    // at 2 i + 1 right after it (its own), so that the first in order is the least.
    static std::size_t before(std::size_t i) { return 2 * i; }
    static std::size_t after(std::size_t i) { return 2 * i + 1; }
    void fail(std::size_t at, std::exception_ptr failure);
    void readWhatFits();

    const BandWork& work_;
    const std::size_t cells_;
    std::array<Slot, BandWork::kSlots> slots_;
    std::atomic<std::size_t> next_{0};  // the next cell to hand out
    std::atomic<std::size_t> failedAt_{kNone};
    std::exception_ptr failure_;  // the first failure's, under mutex_
    std::mutex mutex_;
    std::condition_variable changed_;  // a band read, or a failure
    std::mutex readMutex_;             // for reading, and for nextBand_
    std::size_t nextBand_ = 0;
    std::atomic<bool> readAgain_{false};
};

class Turn final : public CellTurn {
public:
    Turn(Run& run, Slot& slot, std::size_t cell) : run_(run), slot_(slot), cell_(cell) {}
    ~Turn() { slotDone(); }
    void slotDone() override
    {
        if (!done_) {
            done_ = true;
            run_.release(slot_);
        }
    }
    bool earlierFailed() const override { return run_.failedBefore(cell_); }

private:
    Run& run_;
    Slot& slot_;
    const std::size_t cell_;
    bool done_ = false;
};

void Run::fail(std::size_t at, std::exception_ptr failure)
{
    {
        std::lock_guard lock(mutex_);
        if (at < failedAt_.load()) {
            failedAt_.store(at);
            failure_ = std::move(failure);
        }
    }
    changed_.notify_all();
}

// Reads the bands that come next into the slots that are free. A thread that finds
// another reading asks it to look once more (a slot may have come free after its
// look), so that no free slot is left waiting for a reader.
void Run::readWhatFits()
{
    for (;;) {
        readAgain_.store(true);
        std::unique_lock reading(readMutex_, std::try_to_lock);
        if (!reading.owns_lock())
            return;
        readAgain_.store(false);
        while (nextBand_ < work_.bands) {
            const std::size_t b = nextBand_;
            const std::size_t first = work_.firstCell(b);
            Slot& slot = slots_[b % BandWork::kSlots];
            if (slot.readers.load() != 0 || failedBefore(first))
                break;
            try {
                work_.read(b, b % BandWork::kSlots);
            } catch (...) {
                fail(before(first), std::current_exception());
                break;
            }
            slot.readers.store(work_.firstCell(b + 1) - first);
            {
                std::lock_guard lock(mutex_);
                slot.band.store(b);
            }
            changed_.notify_all();
            ++nextBand_;
        }
        reading.unlock();
        if (!readAgain_.load())
            return;
    }
}

// Cells are handed out in their order, so every cell before a failed one has been
// begun by the time the failure is seen, and ends as it would alone.
void Run::writeCells()
{
    for (;;) {
        const std::size_t i = next_.fetch_add(1);
        if (i >= cells_ || failedBefore(i))
            return;
        const std::size_t b = work_.bandOf(i);
        Slot& slot = slots_[b % BandWork::kSlots];
        if (slot.band.load() != b) {
            readWhatFits();
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return slot.band.load() == b || failedBefore(i); });
        }
        if (slot.band.load() != b)
            return;  // a failure before it: the band will not be read
        Turn turn(*this, slot, i);
        try {
            work_.write(i, b % BandWork::kSlots, turn);
        } catch (...) {
            fail(after(i), std::current_exception());
        }
    }
}

}  // namespace

void writeBands(const BandWork& work)
{
    Run run(work);
    WorkerThreads threads(static_cast<unsigned>(std::max<std::size_t>(work.writers, 1)));
    threads.runOnEach([&run](unsigned) { run.writeCells(); });
    run.rethrow();
}

}  // namespace tessera
