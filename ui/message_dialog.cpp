#include "ui/message_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

#include "core/message_box.h"
#include "ui/reactivate_on_return.h"

namespace tessera {

namespace {

QMessageBox::Icon iconFor(int flags)
{
    switch (flags & 0xF0) {
    case mb::ICONERROR: return QMessageBox::Critical;
    case mb::ICONQUESTION: return QMessageBox::Question;
    case mb::ICONWARNING: return QMessageBox::Warning;
    default: return QMessageBox::NoIcon;
    }
}

// QMessageBox takes No as the answer to Escape and to a close; a question of
// this program has no such answer, so both are refused while it is up.
class QuestionBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            event->accept();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

void addPlainButton(QMessageBox& box, QMessageBox::StandardButton which)
{
    box.addButton(which)->setIcon(QIcon());
}

}  // namespace

int showMessageBox(QWidget* parent, const std::string& text, const std::string& caption, int flags)
{
    const bool yesNo = (flags & 0x0F) == mb::YESNO;
    std::unique_ptr<QMessageBox> box = yesNo ? std::make_unique<QuestionBox>(parent) : std::make_unique<QMessageBox>(parent);
    box->setIcon(iconFor(flags));
    box->setWindowTitle(QString::fromStdString(caption));
    box->setText(QString::fromStdString(text));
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
        ReactivateOnReturn reactivate;
        answer = box->exec();
    }
    if (!yesNo)
        return IDOK;
    return answer == QMessageBox::Yes ? IDYES : IDNO;
}

}  // namespace tessera
