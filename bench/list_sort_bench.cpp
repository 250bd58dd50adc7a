// Times a sort of the window's list of 100,000 rows by each column, from the click on
// the column's header until the rows are painted again and the state refreshed, with sizes and names in a scattered order so that
// every sort moves nearly every row; with no row selected, every row, and every other
// row (a selection of 50,000 pieces). Target: at most 0.5 s for any column. Run on
// demand, headless:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_list_sort [ROWS] [RUNS]
#include <QHeaderView>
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

// Row i's entry: numbers and names that sort in orders unlike each other's.
ImageEntry entryOf(std::size_t i)
{
    const std::size_t scattered = i * 7919 % 100003;
    return {"/home/user/pictures/tile" + std::to_string(scattered) + ".bmp", std::to_string(scattered % 997 + 1),
            std::to_string(scattered % 991 + 1), scattered % 3 ? "24bit" : "8bit"};
}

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
    QHeaderView& header = *view.header();
    const std::string_view captions[] = {columns::kName, columns::kWidth, columns::kHeight, columns::kDepth};
    bool over = false;
    std::printf("%-14s %-12s %10s\n", "selected", "column", "median s");
    for (const char* selection : {"none", "all", "every other"}) {
        for (int column = 0; column < 4; ++column) {
            const std::string_view caption = captions[column];
            std::vector<double> seconds;
            for (int run = 0; run < runs; ++run) {
                // Back to the scattered order and the selection, then the click timed alone.
                view.change([rows](ImageList& list) {
                    list.ClearEntries();
                    for (std::size_t i = 0; i < rows; ++i)
                        list.append(entryOf(i));
                });
                view.setCurrentItem(view.topLevelItem(0));
                if (selection == std::string_view("all")) {
                    view.selectAll();
                } else if (selection == std::string_view("every other")) {
                    QItemSelection every;
                    for (int i = 0; i < static_cast<int>(rows); i += 2)
                        every.select(view.model()->index(i, 0), view.model()->index(i, 3));
                    view.selectionModel()->select(every, QItemSelectionModel::ClearAndSelect);
                }
                QCoreApplication::processEvents();
                const auto start = Clock::now();
                const QPoint at(header.sectionViewportPosition(column) + 5, header.height() / 2);
                QTest::mouseClick(header.viewport(), Qt::LeftButton, Qt::NoModifier, at);
                window.repaint();
                QCoreApplication::processEvents();
                seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
                // The click sorted the rows: the first shows the least value of the column.
                const auto least = column == 1 || column == 2 ? QStringLiteral("1") : QString();
                if (!least.isEmpty() && view.topLevelItem(0)->text(column) != least) {
                    std::fprintf(stderr, "bench_list_sort: the rows were not sorted by column %d\n", column);
                    return 1;
                }
            }
            const double m = median(seconds);
            over = over || m > 0.5;
            std::printf("%-14s %-12.*s %10.3f\n", selection, static_cast<int>(caption.size()), caption.data(), m);
        }
    }
    std::printf("%zu rows; target: at most 0.5 s for every column\n", rows);
    return over ? 1 : 0;
}
