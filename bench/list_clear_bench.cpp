// Times 全て削除 and ✂ on the window's list of 100,000 rows, from the click on the button
// until the list is painted again and the state refreshed, with the current row at the
// top, in the middle and last; ✂ of every row (Shift+End from the top), of the second
// half, and of every other row. Target: at most 0.2 s for each. Run on demand, headless:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_list_clear [ROWS] [RUNS]
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app_look.h"
#include "app/application.h"
#include "bench/median.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"

using namespace tessera;
using tessera::bench::median;
using Clock = std::chrono::steady_clock;

namespace {

struct Case {
    const char* button;  // "clear" or "delete"
    const char* name;
    // The current row and the selected rows [first, end) in steps of `step`, given the row count.
    std::size_t (*current)(std::size_t rows);
    std::size_t (*first)(std::size_t rows);
    std::size_t step;
    std::size_t survivors(std::size_t rows) const
    {
        if (std::string_view(button) == "clear")
            return 0;
        const std::size_t selected = (rows - first(rows) + step - 1) / step;
        return rows - selected;
    }
};

const Case kCases[] = {
    {"clear", "current row first", [](std::size_t) { return std::size_t{0}; }, nullptr, 0},
    {"clear", "current row in the middle", [](std::size_t r) { return r / 2; }, nullptr, 0},
    {"clear", "current row last", [](std::size_t r) { return r - 1; }, nullptr, 0},
    {"delete", "every row, current last", [](std::size_t r) { return r - 1; }, [](std::size_t) { return std::size_t{0}; }, 1},
    {"delete", "second half, current last", [](std::size_t r) { return r - 1; }, [](std::size_t r) { return r / 2; }, 1},
    {"delete", "every other row", [](std::size_t r) { return r - 1; }, [](std::size_t) { return std::size_t{0}; }, 2},
};

}  // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    applyAppLook(app);
    const std::size_t rows = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;

    TfrmMain window;
    window.FormCreate();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    FileListView& view = *window.lvFileSelect;
    bool over = false;
    std::printf("%-8s %-28s %10s\n", "button", "rows", "median s");
    for (const Case& c : kCases) {
        std::vector<double> seconds;
        for (int run = 0; run < runs; ++run) {
            const std::size_t current = c.current(rows);
            view.change([&](ImageList& list) {
                list.ClearEntries();
                for (std::size_t i = 0; i < rows; ++i)
                    list.append({"/home/user/pictures/tile" + std::to_string(i) + ".bmp", "32", "32", "24bit"});
                if (c.first)
                    for (std::size_t i = c.first(rows); i < rows; i += c.step)
                        list.setSelected(i, true);
                list.setFocused(current);
            });
            window.refreshState();
            QCoreApplication::processEvents();
            QPushButton* button = std::string_view(c.button) == "clear" ? window.bbClear : window.bbDelete;
            const auto start = Clock::now();
            QTest::mouseClick(button, Qt::LeftButton);
            window.repaint();
            QCoreApplication::processEvents();
            seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
            if (view.topLevelItemCount() != static_cast<int>(c.survivors(rows))) {
                std::fprintf(stderr, "bench_list_clear: %s left %d rows, not %zu\n", c.name, view.topLevelItemCount(),
                             c.survivors(rows));
                return 1;
            }
        }
        const double m = median(seconds);
        over = over || m > 0.2;
        std::printf("%-8s %-28s %10.3f\n", c.button, c.name, m);
    }
    std::printf("%zu rows; target: at most 0.2 s for each\n", rows);
    return over ? 1 : 0;
}
