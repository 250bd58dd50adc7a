#include "ui/spin_edit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

#include <limits>

namespace tessera {

namespace {

// The repeat of a held arrow button: the first step after 400 ms, then one every
// 100 ms. Qt's auto-repeat also gives the single step of a click and one more on
// release, as the classic spin buttons do.
constexpr int kRepeatDelayMs = 400;
constexpr int kRepeatIntervalMs = 100;

QToolButton* makeArrow(QWidget* parent, Qt::ArrowType arrow)
{
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::ArrowCursor);
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(kRepeatDelayMs);
    b->setAutoRepeatInterval(kRepeatIntervalMs);
    b->setIconSize(QSize(7, 4));
    return b;
}

}  // namespace

std::optional<int> parseInt32(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min())
        return std::nullopt;
    return static_cast<int>(v);
}

SpinEdit::SpinEdit(QWidget* parent) : QLineEdit(parent)
{
    up_ = makeArrow(this, Qt::UpArrow);
    down_ = makeArrow(this, Qt::DownArrow);
    setTextMargins(0, 0, kButtonWidth, 0);
    setText(QString::number(min_));
    connect(this, &QLineEdit::textChanged, this, &SpinEdit::changed);
    connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
}

void SpinEdit::setRange(int min, int max)
{
    min_ = min;
    max_ = max;
}

int SpinEdit::Value()
{
    if (auto v = parseInt32(text()))
        return *v;
    setText(QString::number(min_));
    return min_;
}

void SpinEdit::setValue(int v)
{
    if (min_ != max_)
        v = std::clamp(v, min_, max_);
    const QString t = QString::number(v);
    if (t != text())
        setText(t);
}

void SpinEdit::step(int delta)
{
    const long long next = static_cast<long long>(Value()) + delta;
    setValue(static_cast<int>(std::clamp<long long>(next, std::numeric_limits<int>::min(),
                                                    std::numeric_limits<int>::max())));
}

void SpinEdit::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        step(+1);
        return;
    case Qt::Key_Down:
        step(-1);
        return;
    default:
        break;
    }
    // Typing lets digits, signs and the decimal separator through; any other
    // printable character is refused with a beep. Editing keys pass as usual.
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint()
                           && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable) {
        const QString allowed = QStringLiteral("0123456789+-") + locale().decimalPoint();
        for (QChar c : typed) {
            if (!allowed.contains(c)) {
                QApplication::beep();
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent* event)
{
    // Only a value typed as 0 can be out of range here (every other text is
    // repaired as it is read); leaving the field limits it. The menus and the
    // window losing the activation take the focus only for a while and give it
    // back: that is no leaving, and a join from the menu sees the 0 typed.
    const auto v = parseInt32(text());
    const Qt::FocusReason reason = event->reason();
    const bool leaving = reason != Qt::PopupFocusReason && reason != Qt::MenuBarFocusReason
                         && reason != Qt::ActiveWindowFocusReason;
    if (leaving && v && (*v < min_ || *v > max_) && min_ != max_)
        setValue(*v);
    QLineEdit::focusOutEvent(event);
}

void SpinEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    // Both arrows sit inside the field's frame at its right end.
    const int frame = 2;
    const int h = height() - 2 * frame;
    const int x = width() - frame - kButtonWidth;
    up_->setGeometry(x, frame, kButtonWidth, h / 2);
    down_->setGeometry(x, frame + h / 2, kButtonWidth, h - h / 2);
}

}  // namespace tessera
