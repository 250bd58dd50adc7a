#include "ui/progress_box.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/dialog_window.h"

using namespace Qt::StringLiterals;

namespace tessera {

namespace {

// Often enough for the window to follow a window dragged over it, seldom enough
// that looking for events costs nothing beside the work.
constexpr qint64 kPaintEveryMs = 40;
constexpr int kBarSteps = 1000;

// Over its owner, never larger than the screen, with nothing to minimize, as every
// box of the window.
class ProgressDialog : public QDialog {
public:
    explicit ProgressDialog(QWidget* owner) : QDialog(owner), owner_(owner)
    {
        setWindowFlags(dialogWindowFlags() | Qt::MSWindowsFixedSizeDialogHint);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        if (event->spontaneous())
            return;
        keepFromMinimizing(*this);
        placeOnScreen(*this, owner_);
    }

private:
    QPointer<QWidget> owner_;
};

}  // namespace

ProgressBox::ProgressBox(QWidget* owner, QString caption, std::chrono::milliseconds delay)
    : owner_(owner), caption_(std::move(caption)), delay_(delay)
{
    started_.start();
    sincePainted_.start();
}

ProgressBox::~ProgressBox()
{
    close();
}

bool ProgressBox::step(std::size_t done, std::size_t total)
{
    if (closed_)
        return cancelled_;
    const bool boxDue = !bar_ && started_.elapsed() >= delay_.count();
    if (!boxDue && sincePainted_.elapsed() < kPaintEveryMs)
        return cancelled_;
    if (boxDue)
        show();
    if (bar_ && total > 0)
        bar_->setValue(static_cast<int>(static_cast<double>(std::min(done, total)) / static_cast<double>(total) * kBarSteps));
    sincePainted_.restart();
    // Until the box is up, only painting and the like: a click then would reach
    // the window's commands in the middle of the work.
    QCoreApplication::processEvents(bar_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    return cancelled_;
}

void ProgressBox::show()
{
    auto* box = new ProgressDialog(owner_);
    box->setObjectName(u"progressBox"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(caption_);
    box->setWindowModality(Qt::ApplicationModal);
    bar_ = new QProgressBar(box);
    bar_->setObjectName(u"progressBar"_s);
    bar_->setRange(0, kBarSteps);
    bar_->setFixedSize(240, 16);
    auto* cancel = new QPushButton(u"キャンセル"_s, box);
    cancel->setObjectName(u"cancelButton"_s);
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(box);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    // A close of the box or Escape asks to stop, as the button does.
    QObject::connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
    QObject::connect(box, &QDialog::rejected, [this] { cancelled_ = true; });
    box_ = box;
    // The work's wait cursor would hide that キャンセル can be clicked.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    box->show();
}

void ProgressBox::interrupt()
{
    if (bar_)
        close();
    else
        started_.restart();
}

void ProgressBox::close()
{
    if (closed_)
        return;
    closed_ = true;
    if (!bar_)
        return;
    QApplication::restoreOverrideCursor();
    if (box_)
        box_->close();
}

}  // namespace tessera
