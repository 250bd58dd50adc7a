#include "app/about_dialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "app/app_icon.h"
#include "ui/dialog_window.h"

using namespace Qt::StringLiterals;

namespace tessera {

namespace {

constexpr int kMiddle = 146;

// An etched groove of three rows: shadow, face, highlight. It only looks like a
// splitter (and shows its cursor); dragging it moves nothing.
class EtchedLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPalette& pal = palette();
        p.fillRect(0, 0, width(), 1, pal.color(QPalette::Dark));
        p.fillRect(0, 1, width(), 1, pal.color(QPalette::Window));
        p.fillRect(0, 2, width(), 1, pal.color(QPalette::Light));
    }
};

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Every line is sized to its text and centred on the dialog's middle, as the
// design places them; with a font other than the designed one the widths
// differ, so fixed left edges would cut or shift the texts.
void centre(QLabel* label, int top)
{
    label->adjustSize();
    label->move(kMiddle - label->width() / 2, top);
}

QLabel* centredLabel(QWidget* parent, const char* name, const QString& text, int top)
{
    QLabel* label = makeLabel(parent, name, text);
    centre(label, top);
    return label;
}

}  // namespace

TdlgVersionInf::TdlgVersionInf(QWidget* parent)
    : QDialog(parent, dialogWindowFlags())
{
    setObjectName(u"dlgVersionInf"_s);
    setWindowTitle(u"Tesseraのバージョン情報"_s);
    setFixedSize(293, 195);

    Label1 = makeLabel(this, "Label1", u"Tessera for Win32"_s);
    QFont product = font();
    product.setPixelSize(16);
    product.setBold(true);
    Label1->setFont(product);
    centre(Label1, 16);

    Label2 = centredLabel(this, "Label2", u"Version 0.1"_s, 40);

    Label3 = centredLabel(this, "Label3", u"Copyright (C) 2026 the Tessera authors"_s, 64);

    Label4 = centredLabel(this, "Label4", u"tessera@example.org  Tessera authors"_s, 80);

    Image1 = new QLabel(this);
    Image1->setObjectName(u"Image1"_s);
    Image1->setPixmap(QPixmap::fromImage(tesseraIcon()));
    Image1->setGeometry(8, 8, 32, 32);

    Label5 = centredLabel(this, "Label5", u"バグ及び感想等ございましたら、メールをお願いします。"_s, 136);

    Label6 = centredLabel(this, "Label6", u"このソフトはフリーウェアです。"_s, 112);

    Splitter1 = new EtchedLine(this);
    Splitter1->setObjectName(u"Splitter1"_s);
    Splitter1->setGeometry(15, 97, 263, 3);
    Splitter1->setCursor(Qt::SplitHCursor);

    OKBtn = new QPushButton(u"OK"_s, this);
    OKBtn->setObjectName(u"OKBtn"_s);
    OKBtn->setGeometry(201, 160, 75, 25);
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TdlgVersionInf::keyPressEvent(QKeyEvent* event)
{
    // No button cancels this dialog: Escape leaves it open.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TdlgVersionInf::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    keepFromMinimizing(*this);
    if (placed_)
        return;
    placed_ = true;
    // Centred on the screen once; later showings open where it was last.
    placeOnScreen(*this, nullptr);
}

}  // namespace tessera
