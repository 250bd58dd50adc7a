// seTurn: a one-line number field with up and down arrow buttons inside its right
// end. Its text is the truth: Value() reads it (repairing a text that is not a
// number), setValue() writes it limited to the range, and every change of the
// text raises changed(), also the ones made from inside Value() and setValue().
#pragma once

#include <QLineEdit>

#include <optional>

class QToolButton;

namespace tessera {

class SpinEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit SpinEdit(QWidget* parent = nullptr);

    void setRange(int min, int max);

    // The text as a signed 32-bit number. A text that is not one is replaced by
    // the minimum's text (raising changed() at once) and the minimum is returned.
    int Value();
    // Writes v limited to the range (no limit when min == max), only if the text differs.
    void setValue(int v);

    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

    static constexpr int kButtonWidth = 15;

signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void step(int delta);

    int min_ = 1;
    int max_ = 1;  // equal to min_: no limit until setRange gives one
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

// The text as a signed 32-bit whole number: an optional sign and digits, nothing
// else; nothing for an empty text, a lone sign, a fraction or a number too large.
std::optional<int> parseInt32(const QString& text);

}  // namespace tessera
