// Where the program's boxes and dialogs appear: every box centred over the main
// window, whichever window is active; every dialog within the screen's free area.
// Run again at a scale factor of 2, where the screen is half as large in the
// program's own units.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

#include "core/message_box.h"
#include "ui/file_dialogs.h"
#include "ui/main_window.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
using tessera::testing::app;

namespace {

// A path too long to wrap, as a message naming a deeply nested file holds.
std::string longPath()
{
    std::string path = "/home/user";
    while (path.size() < 400)
        path += "/とても長いフォルダーの名前";
    return path + "/画像.bmp";
}

// Runs `open` and records, from inside the modal loop, the frame of the modal
// widget that came up; then closes it.
QRect frameOfModal(const std::function<void()>& open)
{
    QRect frame;
    tessera::testing::answerNextModal([&frame](QWidget* modal) {
        frame = modal->frameGeometry();
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(0);
    });
    open();
    return frame;
}

QString describe(const QRect& r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class DialogWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(open_.open(tessera::IDOK)); }
    void cleanup() { open_.close(); }

    // The result of a long join comes up over the main window also when the user
    // has gone to another window meanwhile.
    void boxCentredOverMainWindow_data()
    {
        QTest::addColumn<bool>("otherWindowActive");
        QTest::newRow("main window active") << false;
        QTest::newRow("another window active") << true;
    }

    void boxCentredOverMainWindow()
    {
        QFETCH(bool, otherWindowActive);
        const QRect area = open_.w->screen()->availableGeometry();
        // Away from the middle of the screen, where a box without an owner lands.
        open_.w->move(area.topLeft());
        QWidget other;
        if (otherWindowActive) {
            other.resize(120, 80);
            other.move(area.bottomRight() - QPoint(130, 90));
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }
        const QRect box = frameOfModal([] { app().showBox("結合が完了しました", "完了", tessera::mb::OK); });
        QVERIFY(!box.isNull());
        const QPoint offCentre = box.center() - open_.w->frameGeometry().center();
        QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
                 qPrintable(describe(box) + u" over "_s + describe(open_.w->frameGeometry())));
    }

    // Every dialog of the program lies wholly within the screen's free area.
    void dialogsFitTheScreen_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("open dialog") << 0;
        QTest::newRow("save dialog") << 1;
        QTest::newRow("About dialog") << 2;
        QTest::newRow("error box naming a long path") << 3;
    }

    void dialogsFitTheScreen()
    {
        QFETCH(int, which);
        tessera::TfrmMain* w = open_.w;
        const std::function<void()> openers[] = {
            [w] { tessera::runFileDialog(*w->odFileSelect); },
            [w] { tessera::runFileDialog(*w->sdFileSave); },
            [this] { open_.windows.dlgVersionInf->exec(); },
            [] { app().showBox(longPath() + " が開けません", "エラー", tessera::mb::ICONERROR); },
        };
        const QRect frame = frameOfModal(openers[which]);
        const QRect area = w->screen()->availableGeometry();
        QVERIFY(!frame.isNull());
        QVERIFY2(area.contains(frame), qPrintable(describe(frame) + u" outside "_s + describe(area)));
    }

private:
    tessera::testing::OpenWindows open_;
};

TESSERA_UI_TEST_MAIN(DialogWindowTest)
#include "dialog_window_test.moc"
