// Long lists opened by several threads (OpenedInputs::addEvery, InputReaders::openEvery):
// what a caller sees follows the list's order alone, as when each input is opened in
// turn, and no more inputs stay open than the budget allows.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bitmap/errors.h"
#include "core/image_list.h"
#include "core/input_readers.h"
#include "core/join_request.h"
#include "core/opened_inputs.h"
#include "core/opening_threads.h"
#include "files/open_file_budget.h"
#include "tests/testkit/bmp_builder.h"
#include "tests/testkit/failure.h"
#include "tests/testkit/temp_dir.h"

namespace tessera {
namespace {

using namespace testkit;
namespace fs = std::filesystem;

// More than one batch of inputs, so that a batch boundary lies inside the list.
constexpr std::size_t kBatch = OpeningThreads::kBatch;
constexpr std::size_t kInputs = kBatch + 300;

enum class Broken { Missing, NotABitmap, TableCut, Folder };

// A failure with the file it names, as a report shows both.
struct Named {
    Failure failure = kNoFailure;
    std::string file;
    friend bool operator==(const Named&, const Named&) = default;
};

void PrintTo(const Named& n, std::ostream* os)
{
    PrintTo(n.failure, os);
    *os << " / " << n.file;
}

template <typename Action>
Named namedFailureOf(Action action)
{
    try {
        action();
    } catch (const Exception& e) {
        return {{e.reason(), typeid(e).name(), e.what()}, e.file()};
    }
    return {};
}

// One folder of tiles for every case: tile i is (1 + i % 7) x 2 pixels, so that each
// row of the list tells which file it came from; beside them one broken input of each kind.
class Inputs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        raiseOpenFileLimit();  // a thousand inputs and more stay open
        dir_ = new TempDir;
        for (std::size_t i = 0; i < kInputs; ++i) {
            BmpSpec recipe;
            recipe.width = static_cast<std::int32_t>(1 + i % 7);
            recipe.height = 2;
            recipe.pixels = packRows(std::vector(2, std::vector<std::uint32_t>(recipe.width, 0x102030 * i)), 24);
            writeFile(tile(i), buildBmp(recipe));
        }
        writeFile(dir_->file("text.bmp"), {'n', 'o', 't', ' ', 'a', ' ', 'B', 'M', 'P', ' ', 'a', 't', ' ', 'a', 'l', 'l'});
        writeFile(dir_->file("cut.bmp"), bmpWithTableCut());
        fs::create_directory(dir_->file("folder.bmp"));
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

    static std::string tile(std::size_t i) { return dir_->file("tile" + std::to_string(i) + ".bmp"); }
    static std::string broken(Broken kind)
    {
        switch (kind) {
        case Broken::Missing:
            return dir_->file("missing.bmp");
        case Broken::NotABitmap:
            return dir_->file("text.bmp");
        case Broken::TableCut:
            return dir_->file("cut.bmp");
        case Broken::Folder:
            return dir_->file("folder.bmp");
        }
        return {};
    }
    // The tiles in order, with `kind` at `at` and, some way after it, a missing file
    // whose failure must never be the one shown.
    static std::vector<std::string> listWith(std::size_t at, Broken kind)
    {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < kInputs; ++i)
            paths.push_back(tile(i));
        paths[at] = broken(kind);
        if (at + 7 < kInputs)
            paths[at + 7] = dir_->file("also-missing.bmp");
        return paths;
    }

    static OpenedInputs::NextPath from(const std::vector<std::string>& paths)
    {
        return [&paths, next = std::size_t{0}]() mutable -> std::optional<std::string> {
            if (next == paths.size())
                return std::nullopt;
            return paths[next++];
        };
    }

    static TempDir* dir_;
};

TempDir* Inputs::dir_ = nullptr;

struct BrokenAt {
    std::size_t at;
    Broken kind;
    Reason reason;
};

const BrokenAt kBrokenInputs[] = {
    {0, Broken::Missing, Reason::FileCannotOpen},
    {1, Broken::NotABitmap, Reason::BadSignature},
    {255, Broken::TableCut, Reason::TableCutShort},
    {500, Broken::Folder, Reason::FileCannotOpen},
    {kBatch - 1, Broken::Missing, Reason::FileCannotOpen},
    {kBatch, Broken::TableCut, Reason::TableCutShort},
    {kBatch + 1, Broken::NotABitmap, Reason::BadSignature},
    {kInputs - 1, Broken::Folder, Reason::FileCannotOpen},
    {700, Broken::NotABitmap, Reason::BadSignature},
    {kBatch + 100, Broken::TableCut, Reason::TableCutShort},
};

void PrintTo(const BrokenAt& c, std::ostream* os)
{
    *os << "broken input " << static_cast<int>(c.kind) << " at " << c.at;
}

std::string caseName(const ::testing::TestParamInfo<BrokenAt>& info)
{
    constexpr const char* kNames[] = {"Missing", "NotABitmap", "TableCut", "Folder"};
    return std::string(kNames[static_cast<int>(info.param.kind)]) + "At" + std::to_string(info.param.at);
}

class ListingInThreads : public Inputs, public ::testing::WithParamInterface<BrokenAt> {};

// The list, the failure and the readers kept are those of adding the inputs one at a
// time: the first broken input in the list's order fails, whichever thread met it, and
// nothing of those after it shows.
TEST_P(ListingInThreads, TheFirstFailureInTheListsOrderIsTheOneRaised)
{
    const auto& c = GetParam();
    const auto paths = listWith(c.at, c.kind);

    // One at a time, keeping no reader: the open files are the threaded listing's.
    ImageList oneByOne;
    JoinLimits none;
    none.openInputs = 1;
    OpenedInputs keptOneByOne(none);
    const Named expected = namedFailureOf([&] {
        for (const auto& path : paths)
            keptOneByOne.add(oneByOne, path);
    });
    ASSERT_EQ(expected.failure.reason, c.reason);
    ASSERT_EQ(expected.file, paths[c.at]);

    ImageList list;
    OpenedInputs opened;
    EXPECT_EQ(namedFailureOf([&] { opened.addEvery(list, from(paths)); }), expected);
    ASSERT_EQ(list.count(), c.at);
    for (std::size_t i = 0; i < c.at; ++i) {
        EXPECT_EQ(list.entry(i), oneByOne.entry(i)) << i;
        EXPECT_EQ(list.entry(i).width, std::to_string(1 + i % 7)) << i;
        EXPECT_EQ(opened.take(i).has_value(), i < opened.mayKeep()) << i;
    }
    EXPECT_FALSE(opened.take(c.at).has_value());
}

INSTANTIATE_TEST_SUITE_P(Inputs, ListingInThreads, ::testing::ValuesIn(kBrokenInputs), caseName);

// A list that cannot be read further fails once the paths it gave are added, unless
// one of those fails first.
TEST_F(Inputs, AListThatFailsPartWayFailsAfterThePathsItGave)
{
    const auto paths = listWith(kInputs - 1, Broken::Missing);
    for (const std::size_t given : {std::size_t{100}, kInputs}) {
        SCOPED_TRACE(given);
        ImageList list;
        OpenedInputs opened;
        std::size_t next = 0;
        const auto failure = namedFailureOf([&] {
            opened.addEvery(list, [&]() -> std::optional<std::string> {
                if (next == given)
                    forInput("list.txt", [] { fail(Reason::ReadFailed); });
                return paths[next++];
            });
        });
        if (given == kInputs) {
            EXPECT_EQ(failure.file, paths.back()) << "the input before the list's failure";
            EXPECT_EQ(list.count(), kInputs - 1);
        } else {
            EXPECT_EQ(failure.failure.reason, Reason::ReadFailed);
            EXPECT_EQ(failure.file, "list.txt");
            EXPECT_EQ(list.count(), given);
        }
    }
}

// A list longer than the inputs that may stay open: the first ones up to the budget keep
// their readers, the rest are listed only, and no more files than that stay open.
TEST_F(Inputs, AListLongerThanTheBudgetKeepsOnlyWhatItAllows)
{
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < kInputs; ++i)
        paths.push_back(tile(i));
    JoinLimits limits;
    limits.openInputs = 100;
    limits.bandInputs = 10;
    const auto before = filesOpenNow();
    ASSERT_TRUE(before.has_value());
    ImageList list;
    OpenedInputs opened(limits);
    ASSERT_EQ(opened.mayKeep(), 90u);
    opened.addEvery(list, from(paths));
    EXPECT_EQ(filesOpenNow(), *before + 90);
    ASSERT_EQ(list.count(), kInputs);
    for (std::size_t i = 0; i < kInputs; ++i) {
        EXPECT_EQ(list.entry(i).path, paths[i]);
        EXPECT_EQ(opened.take(i).has_value(), i < 90) << i;
    }
}

class OpeningEveryInThreads : public Inputs, public ::testing::WithParamInterface<BrokenAt> {};

// The join's own opening of every input: `seen` hears of the inputs before the broken
// one in order, and the broken one's failure is raised.
TEST_P(OpeningEveryInThreads, SeesTheInputsInOrderAndRaisesTheFirstFailure)
{
    const auto& c = GetParam();
    const auto paths = listWith(c.at, c.kind);
    ImageList list;
    for (const auto& path : paths)
        list.append({path, "1", "2", "24bit"});
    const Named expected = namedFailureOf([&] { openInputReader(paths[c.at]); });
    ASSERT_EQ(expected.failure.reason, c.reason);

    std::vector<std::size_t> seen;
    InputReaders readers(list);
    EXPECT_EQ(namedFailureOf([&] {
                  readers.openEvery(0, 10, 100, [&](std::size_t input, const Bitmap& shape) {
                      EXPECT_EQ(shape.width, static_cast<std::int32_t>(1 + input % 7)) << input;
                      seen.push_back(input);
                  });
              }),
              expected);
    ASSERT_EQ(seen.size(), c.at);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], i);
}

INSTANTIATE_TEST_SUITE_P(Inputs, OpeningEveryInThreads, ::testing::ValuesIn(kBrokenInputs), caseName);

// What `seen` raises ends the opening there, though later inputs fail.
TEST_F(Inputs, WhatSeenRaisesEndsTheOpening)
{
    const auto paths = listWith(kInputs - 1, Broken::Missing);
    ImageList list;
    for (const auto& path : paths)
        list.append({path, "1", "2", "24bit"});
    std::size_t last = 0;
    InputReaders readers(list);
    const auto failure = namedFailureOf([&] {
        readers.openEvery(0, 0, 0, [&](std::size_t input, const Bitmap&) {
            last = input;
            if (input == 130)
                forInput("seen", [] { fail(Reason::BadSignature); });
        });
    });
    EXPECT_EQ(failure.file, "seen");
    EXPECT_EQ(last, 130u);
}

struct Keeping {
    const char* name;
    std::size_t firstBand, endBand, more;
    std::size_t listed;  // readers kept by a listing before, the first ones; 0: none
    std::size_t open;    // files the readers hold open afterwards
    std::size_t lastKept;  // the last input outside the first band whose reader stays open; none: kInputs
};

void PrintTo(const Keeping& c, std::ostream* os) { *os << c.name; }

class OpeningEveryKeeps : public Inputs, public ::testing::WithParamInterface<Keeping> {};

// The readers openEvery keeps: the first band's, and the first `more` others in the
// list's order (every reader a listing kept among them), as one at a time.
TEST_P(OpeningEveryKeeps, TheFirstBandAndTheFirstOthersUpToTheCount)
{
    const auto& c = GetParam();
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < kInputs; ++i)
        paths.push_back(tile(i));
    const auto before = filesOpenNow();
    ASSERT_TRUE(before.has_value());
    ImageList list;
    JoinLimits limits;
    limits.openInputs = c.listed + 1;
    limits.bandInputs = 1;
    OpenedInputs opened(limits);
    if (c.listed > 0)
        opened.addEvery(list, from(paths));
    else
        for (const auto& path : paths)
            list.append({path, "1", "2", "24bit"});
    {
        InputReaders readers(list, [&](std::size_t input) { return opened.take(input); });
        readers.openEvery(c.firstBand, c.endBand, c.more);
        EXPECT_EQ(filesOpenNow(), *before + c.open);
        // A reader kept is used as it is; one not kept is opened again.
        for (const std::size_t input : {std::size_t{0}, std::size_t{1}, c.lastKept - 1, c.lastKept, c.lastKept + 1,
                                        c.endBand, kBatch - 1, kBatch, kInputs - 1}) {
            if (input >= kInputs || (input >= c.firstBand && input < c.endBand))
                continue;
            const bool kept = input <= c.lastKept && c.lastKept != kInputs;
            readers.reader(input);
            EXPECT_EQ(filesOpenNow(), *before + c.open + (kept ? 0 : 1)) << input;
            if (!kept)
                readers.close(input, input + 1);
        }
    }
    EXPECT_EQ(filesOpenNow(), *before);
}

INSTANTIATE_TEST_SUITE_P(Counts, OpeningEveryKeeps,
                         ::testing::Values(Keeping{"Nothing", 0, 0, 0, 0, 0, kInputs},
                                           Keeping{"FirstBandOnly", kBatch - 4, kBatch + 8, 0, 0, 12, kInputs},
                                           Keeping{"FirstBandAndMore", kBatch - 4, kBatch + 8, 20, 0, 32, 19},
                                           Keeping{"MoreThanFitBeforeTheBand", 20, 30, kBatch + 76, 0, kBatch + 86,
                                                   kBatch + 85},
                                           Keeping{"ListedOnly", 0, 0, 0, 40, 40, 39},
                                           Keeping{"ListedAndMore", kBatch - 4, kBatch + 8, 45, 40, 57, 44}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessera
