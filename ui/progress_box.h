// Long work on the window's thread that shows it is alive: the window is painted
// again as the work goes on, and once it has run for a second a small box over the
// window shows how far it is, with キャンセル to stop it. Work of less than a second
// shows nothing new. While the box is up it is modal, so the window takes no
// commands; before that the user's input waits until the work is done, as it
// waited when the window was not painted at all.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstddef>

class QDialog;
class QProgressBar;
class QWidget;

namespace tessera {

class ProgressBox {
public:
    static constexpr std::chrono::milliseconds kDelay{1000};

    // The box, when it comes, is titled `caption` and centred over `owner`.
    ProgressBox(QWidget* owner, QString caption, std::chrono::milliseconds delay = kDelay);
    ~ProgressBox();
    ProgressBox(const ProgressBox&) = delete;
    ProgressBox& operator=(const ProgressBox&) = delete;

    // The work has done `done` of `total`: paints what needs painting, and shows the
    // box once the delay has passed. True once the user has asked to stop.
    bool step(std::size_t done, std::size_t total);

    // The work asks a question or tells something: a box up goes for good, since
    // only the end of the work asks or tells; else the second starts again after
    // the answer, the time spent answering being no work.
    void interrupt();

    // The work is over: the box goes.
    void close();

private:
    void show();

    QPointer<QWidget> owner_;
    QString caption_;
    std::chrono::milliseconds delay_;
    QElapsedTimer started_;
    QElapsedTimer sincePainted_;
    QPointer<QDialog> box_;
    QProgressBar* bar_ = nullptr;
    bool cancelled_ = false;
    bool closed_ = false;
};

}  // namespace tessera
