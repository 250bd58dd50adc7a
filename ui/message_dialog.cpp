/*
 * Shows a modal message box and turns the button pressed into a result code. showMessageBox splits
 * the flags into buttons and icon, builds a MessageBox for them and blocks until it is answered.
 * The class places itself when first shown and, for a question, holds off Escape and closing, so
 * exec ends with a button.
 */
#include "ui/message_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>

#include <memory>

#include "core/message_box.h"
#include "ui/dialog_window.h"
#include "ui/reactivate_on_return.h"

namespace tessera {

namespace {

QMessageBox::Icon iconFor(int flags)
{
    // Bits 4 to 7 hold the icon and bits 0 to 3 the buttons, so each part is masked out before it
    // is compared.
    switch (flags & 0xF0) {
    case mb::ICONERROR: return QMessageBox::Critical;
    case mb::ICONQUESTION: return QMessageBox::Question;
    case mb::ICONWARNING: return QMessageBox::Warning;
    default: return QMessageBox::NoIcon;
    }
}

// A box over its owner, never larger than the screen, with nothing to minimize.
// QMessageBox takes No as the answer to Escape and to a close; a question of
// this program has no such answer, so both are refused while it is up.
class MessageBox : public QMessageBox {
public:
    MessageBox(QWidget* owner, bool question) : QMessageBox(owner), owner_(owner), question_(question)
    {
        setWindowFlags(dialogWindowFlags() | Qt::MSWindowsFixedSizeDialogHint);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        // Placing again on a window system's show would undo a move by the user.
        if (event->spontaneous())
            return;
        keepFromMinimizing(*this);
        placeOnScreen(*this, owner_);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (question_ && event->matches(QKeySequence::Cancel)) {
            // Accepted, so that the key does not travel on to the owner.
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (question_)
            event->ignore();
        else
            QMessageBox::closeEvent(event);
    }

private:
    QPointer<QWidget> owner_;
    bool question_;
};

void addPlainButton(QMessageBox& box, QMessageBox::StandardButton which)
{
    box.addButton(which)->setIcon(QIcon());
}

}  // namespace

int showMessageBox(QWidget* owner, const std::string& text, const std::string& caption, int flags)
{
    const bool yesNo = (flags & 0x0F) == mb::YESNO;
    auto box = std::make_unique<MessageBox>(owner, yesNo);
    box->setIcon(iconFor(flags));
    box->setWindowTitle(QString::fromStdString(caption));
    box->setText(QString::fromStdString(text));
    // Keeps Qt from guessing at rich text: a file name holding <b> appears as written.
    box->setTextFormat(Qt::PlainText);
    if (yesNo) {
        addPlainButton(*box, QMessageBox::Yes);
        addPlainButton(*box, QMessageBox::No);
        box->setDefaultButton(QMessageBox::Yes);
    } else {
        addPlainButton(*box, QMessageBox::Ok);
        box->setDefaultButton(QMessageBox::Ok);
    }
    int answer = 0;
    {
        // The inner scope ends this object right after exec, while the box still exists.
        ReactivateOnReturn reactivate;
        answer = box->exec();
    }
    // A box with only OK gives IDOK however it was closed, Escape included.
    if (!yesNo)
        return IDOK;
    return answer == QMessageBox::Yes ? IDYES : IDNO;
}

}  // namespace tessera
