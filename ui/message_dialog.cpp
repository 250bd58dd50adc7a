#include "ui/message_dialog.h"

#include <QMessageBox>

#include "core/message_box.h"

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

}  // namespace

int showMessageBox(QWidget* parent, const std::string& text, const std::string& caption, int flags)
{
    QMessageBox box(iconFor(flags), QString::fromStdString(caption), QString::fromStdString(text),
                    QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    const bool yesNo = (flags & 0x0F) == mb::YESNO;
    if (yesNo) {
        box.addButton(QMessageBox::Yes);
        box.addButton(QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.addButton(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    const int answer = box.exec();
    if (!yesNo)
        return IDOK;
    return answer == QMessageBox::Yes ? IDYES : IDNO;
}

}  // namespace tessera
