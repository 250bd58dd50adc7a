// Times a drop of many files onto the window, from the drop event until the rows
// are laid out and painted and the state is refreshed, against probing the same
// files alone. Run on demand, headless:
//   QT_QPA_PLATFORM=offscreen build/bench/bench_window_drop DIR [RUNS]
// DIR holds the BMP files (bench/probe_bench.sh makes 10,000 of them).
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "app/app_look.h"
#include "app/application.h"
#include "core/image_probe.h"
#include "bench/median.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"

using namespace tessera;
using tessera::bench::median;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    Application app(argc, argv);
    applyAppLook(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_window_drop DIR [RUNS]\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // atoi gives 0 for text that is no number, so the lower bound of 1 keeps at least one sample
    // for the medians.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QList<QUrl> urls;
    std::vector<std::string> paths;
    // One pass fills both lists, so the probe and the drop work on the same files in the same
    // order.
    for (const QString& name : dir.entryList({QStringLiteral("*.bmp")}, QDir::Files, QDir::Name)) {
        urls.append(QUrl::fromLocalFile(dir.filePath(name)));
        paths.push_back(dir.filePath(name).toStdString());
    }
    if (paths.empty()) {
        std::fprintf(stderr, "bench_window_drop: no .bmp files in %s\n", argv[1]);
        return 2;
    }

    TfrmMain window;
    window.FormCreate();
    window.show();
    // The timing includes painting, so it must not start before the window is really exposed.
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QMimeData mime;
    mime.setUrls(urls);
    // The events below go to the native window, so a point inside the list's viewport is converted
    // to window coordinates.
    const QPoint at = window.lvFileSelect->viewport()->mapTo(&window, QPoint(20, 20));

    std::vector<double> probeMs, dropMs;
    for (int run = 0; run < runs; ++run) {
        // The baseline: the same files are probed into a fresh list, with no widget involved.
        auto start = Clock::now();
        ImageList list;
        for (const std::string& path : paths)
            AddImageFile(list, path);
        probeMs.push_back(msSince(start));

        // Clearing happens before the clock restarts, and its queued events are drained so that
        // they aren't charged to the drop.
        window.bbClearClick();
        QCoreApplication::processEvents();
        start = Clock::now();
        // The enter event has to come first: Qt passes a drop on only to a widget that accepted
        // the drag.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.windowHandle(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.windowHandle(), &drop);
        // Queued work runs first, then repaint paints at once, and the second pass handles
        // whatever the painting posted.
        QCoreApplication::processEvents();
        window.repaint();
        QCoreApplication::processEvents();
        dropMs.push_back(msSince(start));
        // A drop that was refused or only partly taken would look fast, so a wrong row count ends
        // the benchmark with code 1.
        if (window.lvFileSelect->topLevelItemCount() != static_cast<int>(paths.size())) {
            std::fprintf(stderr, "bench_window_drop: %d rows for %zu files\n",
                         window.lvFileSelect->topLevelItemCount(), paths.size());
            return 1;
        }
    }
    // The ratio shows what the window adds to probing: 200 ms for the probe and 300 ms for the
    // drop print as 1.50.
    const double probe = median(probeMs), drop = median(dropMs);
    std::printf("files %zu, runs %d: probe %.1f ms, drop to rows and state %.1f ms, ratio %.2f\n", paths.size(),
                runs, probe, drop, drop / probe);
    return 0;
}
