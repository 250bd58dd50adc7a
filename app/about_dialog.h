// dlgVersionInf: the About dialog. Created once, hidden, and shown modally from
// the Help menu; it keeps the place the user moved it to.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tessera {

class TdlgVersionInf : public QDialog {
    Q_OBJECT

public:
    explicit TdlgVersionInf(QWidget* parent = nullptr);

    QPushButton* OKBtn = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QWidget* Splitter1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool placed_ = false;
};

}  // namespace tessera
