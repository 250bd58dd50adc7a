// The main window as built: its start state, the place of every control, the
// tab order, the menus, the quit question and the error box around handlers.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/shell.h"
#include "bitmap/errors.h"
#include "core/message_box.h"
#include "ui/file_list_view.h"
#include "ui/main_window.h"
#include "ui/spin_edit.h"
#include "ui/status_panels.h"
#include "ui_test_support.h"

using namespace Qt::StringLiterals;
using tessera::testing::app;

namespace {

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    tessera::testing::OpenWindows open_;
    tessera::TfrmMain* w = nullptr;

    template <typename T>
    T* find(const char* name)
    {
        return w->findChild<T*>(QString::fromLatin1(name));
    }

    // Where a widget sits in the client area, the area under the menu bar.
    QRect clientGeometry(QWidget* widget) const
    {
        const QPoint topLeft = widget->mapTo(w, QPoint(0, 0)) - w->centralWidget()->pos();
        return {topLeft, widget->size()};
    }

private slots:
    void init()
    {
        QVERIFY(open_.open(tessera::IDNO));
        w = open_.w;
    }

    void cleanup()
    {
        open_.close();
        w = nullptr;
    }

    void startState()
    {
        QCOMPARE(w->windowTitle(), u"Tessera"_s);
        const QString out = find<QLineEdit>("edFileSave")->text();
        QCOMPARE(QFileInfo(out).fileName(), u"OUTPUT.BMP"_s);
        QCOMPARE(QFileInfo(out).absolutePath(), QCoreApplication::applicationDirPath());
        QCOMPARE(find<QComboBox>("cbPalleat")->currentText(), u"３２ｂｉｔ"_s);
        QVERIFY(!find<QCheckBox>("cbTurn")->isChecked());
        QCOMPARE(find<tessera::SpinEdit>("seTurn")->text(), u"1"_s);
        QCOMPARE(find<QTreeWidget>("lvFileSelect")->topLevelItemCount(), 0);
        QVERIFY(find<QLabel>("imView")->pixmap().isNull());

        auto* status = find<tessera::StatusPanels>("StatusBar1");
        const QString panels[] = {u"画像ファイルを読み込んでください"_s, u"ファイル数"_s, u"0"_s, u"サイズ"_s, QString()};
        for (int i = 0; i < tessera::StatusPanels::kPanelCount; ++i)
            QCOMPARE(status->text(i), panels[i]);

        for (const char* off : {"bbRun", "bbDelete", "bbClear", "bbUp", "bbDown"})
            QVERIFY2(!find<QPushButton>(off)->isEnabled(), off);
        QVERIFY(!find<QWidget>("seTurn")->isEnabled());
        QVERIFY(!find<QAction>("R1")->isEnabled());
        for (const char* on : {"bbFileSelect", "btSaveFile"})
            QVERIFY2(find<QPushButton>(on)->isEnabled(), on);
        for (const char* on : {"N1", "S1", "TesseraX1", "About1"})
            QVERIFY2(find<QAction>(on)->isEnabled(), on);
    }

    void clientArea()
    {
        QCOMPARE(w->centralWidget()->width(), 520);
        QCOMPARE(w->centralWidget()->height() + find<QWidget>("StatusBar1")->height(), 344);
        QCOMPARE(w->height(), 344 + w->menuBar()->height());
        QCOMPARE(w->minimumSize(), w->maximumSize());
    }

    void geometry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("expected");
        const struct {
            const char* name;
            QRect rect;
        } rows[] = {
            {"Label2", {360, 210, 33, 12}},     {"imView", {401, 209, 110, 110}},
            {"bvView", {399, 207, 114, 114}},   {"Label1", {280, 236, 39, 12}},
            {"bbRun", {15, 296, 25, 25}},       {"bbFileSelect", {16, 8, 25, 25}},
            {"btSaveFile", {16, 232, 25, 25}},  {"edFileSave", {8, 264, 385, 20}},
            {"bbClear", {320, 8, 25, 25}},      {"lvFileSelect", {8, 40, 505, 161}},
            {"bbDelete", {280, 8, 25, 25}},     {"bbUp", {448, 8, 25, 25}},
            {"bbDown", {480, 8, 25, 25}},       {"cbTurn", {224, 208, 81, 17}},
            {"seTurn", {304, 206, 49, 21}},     {"StatusBar1", {0, 325, 520, 19}},
            {"cbPalleat", {320, 232, 73, 20}},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.rect;
    }

    void geometry()
    {
        QFETCH(QString, name);
        QFETCH(QRect, expected);
        auto* widget = w->findChild<QWidget*>(name);
        QVERIFY(widget);
        QCOMPARE(clientGeometry(widget), expected);
    }

    // The labels, the picture and the bevel lie below every control; the bevel
    // lies over the picture, so the preview area shows the bevel's hint.
    void stackingAndHints()
    {
        QWidget* client = w->centralWidget();
        QCOMPARE(client->childAt(450, 250), find<QWidget>("bvView"));
        QCOMPARE(find<QWidget>("bvView")->toolTip(), u"画像内容"_s);
        QVERIFY(find<QWidget>("imView")->toolTip().isEmpty());
        const QList<QObject*> order = client->children();
        const auto at = [&](const char* name) { return order.indexOf(find<QObject>(name)); };
        QVERIFY(at("imView") < at("bvView"));
        for (const char* low : {"Label1", "Label2", "imView", "bvView"})
            for (const char* control : {"bbRun", "edFileSave", "cbTurn", "seTurn", "cbPalleat", "lvFileSelect"})
                QVERIFY2(at(low) < at(control), low);

        const struct {
            const char* name;
            QString hint;
        } hints[] = {
            {"bbRun", u"実行"_s},
            {"bbFileSelect", u"読込元"_s},
            {"btSaveFile", u"保存先"_s},
            {"edFileSave", u"保存先ファイル"_s},
            {"bbClear", u"全て削除"_s},
            {"bbDelete", u"選択削除"_s},
            {"bbUp", u"ファイルを上に移動"_s},
            {"bbDown", u"ファイルを下に移動"_s},
            {"cbTurn", u"チェック時折り返しする"_s},
            {"seTurn", u"１～９９９まで"_s},
        };
        for (const auto& h : hints)
            QCOMPARE(find<QWidget>(h.name)->toolTip(), h.hint);
        QVERIFY(find<QWidget>("lvFileSelect")->toolTip().isEmpty());
    }

    void captions()
    {
        QCOMPARE(find<QLabel>("Label1")->text(), u"パレット"_s);
        QCOMPARE(find<QLabel>("Label2")->text(), u"にする"_s);
        QCOMPARE(find<QCheckBox>("cbTurn")->text(), u"折り返しを"_s);

        auto* list = find<QTreeWidget>("lvFileSelect");
        const QString columns[] = {u"ファイル名"_s, u"Ｗｉｄｔｈ"_s, u"Ｈｅｉｇｈｔ"_s, u"パレット"_s};
        const int widths[] = {300, 55, 55, 70};
        QCOMPARE(list->columnCount(), 4);
        for (int c = 0; c < 4; ++c) {
            QCOMPARE(list->headerItem()->text(c), columns[c]);
            QCOMPARE(list->columnWidth(c), widths[c]);
        }
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!list->isSortingEnabled());
        QVERIFY(list->header()->sectionsClickable());

        auto* depth = find<QComboBox>("cbPalleat");
        const QString items[] = {u"３２ｂｉｔ"_s, u"２４ｂｉｔ"_s, u"１６ｂｉｔ"_s, u"１５ｂｉｔ"_s,
                                 u"\u3000８ｂｉｔ"_s, u"\u3000４ｂｉｔ"_s, u"\u3000１ｂｉｔ"_s};
        QCOMPARE(depth->count(), 7);
        for (int i = 0; i < 7; ++i)
            QCOMPARE(depth->itemText(i), items[i]);
        QVERIFY(!depth->isEditable());
    }

    // Panel edges fall on the running sums of the widths; the last one runs on.
    void statusPanels()
    {
        auto* status = find<tessera::StatusPanels>("StatusBar1");
        const QRect expected[] = {{0, 0, 250, 19}, {250, 0, 60, 19}, {310, 0, 35, 19}, {345, 0, 40, 19}, {385, 0, 135, 19}};
        for (int i = 0; i < tessera::StatusPanels::kPanelCount; ++i)
            QCOMPARE(status->panel(i)->geometry(), expected[i]);
    }

    void tabOrder_data()
    {
        QTest::addColumn<bool>("allEnabled");
        QTest::addColumn<QStringList>("visited");
        QTest::newRow("every control enabled")
            << true
            << QStringList{u"bbDelete"_s, u"bbClear"_s, u"bbUp"_s, u"bbDown"_s, u"lvFileSelect"_s,
                           u"btSaveFile"_s, u"cbTurn"_s, u"seTurn"_s, u"cbPalleat"_s, u"edFileSave"_s,
                           u"bbRun"_s, u"bbFileSelect"_s};
        QTest::newRow("start state passes over the disabled")
            << false
            << QStringList{u"lvFileSelect"_s, u"btSaveFile"_s, u"cbTurn"_s, u"cbPalleat"_s, u"edFileSave"_s,
                           u"bbFileSelect"_s};
    }

    void tabOrder()
    {
        QFETCH(bool, allEnabled);
        QFETCH(QStringList, visited);
        if (allEnabled)
            for (const char* name : {"bbRun", "bbDelete", "bbClear", "bbUp", "bbDown", "seTurn"})
                find<QWidget>(name)->setEnabled(true);
        find<QWidget>("bbFileSelect")->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), find<QWidget>("bbFileSelect"));
        QStringList seen;
        for (qsizetype i = 0; i < visited.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            seen << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(seen, visited);
    }

    void menus()
    {
        const struct {
            const char* name;
            QString caption;
        } items[] = {
            {"File1", u"ﾌｧｲﾙ(&F)"_s},          {"N1", u"読込元(&O)"_s},
            {"S1", u"保存先(&S)"_s},           {"TesseraX1", u"Tesseraの終了(&X)"_s},
            {"Run", u"実行(&R)"_s},            {"R1", u"実行(&R)"_s},
            {"Help1", u"ﾍﾙﾌﾟ(&H)"_s},          {"About1", u"ﾊﾞｰｼﾞｮﾝ情報(&A)"_s},
        };
        for (const auto& item : items) {
            if (auto* menu = find<QMenu>(item.name))
                QCOMPARE(menu->title(), item.caption);
            else
                QCOMPARE(find<QAction>(item.name)->text(), item.caption);
        }
        QVERIFY(find<QAction>("N2")->isSeparator());
        QCOMPARE(find<QMenu>("File1")->actions(),
                 (QList<QAction*>{find<QAction>("N1"), find<QAction>("S1"), find<QAction>("N2"),
                                  find<QAction>("TesseraX1")}));
        for (QAction* header : w->menuBar()->actions()) {
            QVERIFY(header->shortcut().isEmpty());
            for (QAction* item : header->menu()->actions())
                QVERIFY2(item->shortcut().isEmpty(), qPrintable(item->text()));
        }
    }

    void accessKeys_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("menuKey");
        QTest::addColumn<int>("itemKey");
        QTest::addColumn<QString>("item");
        QTest::newRow("Alt+F then X") << u"File1"_s << int(Qt::Key_F) << int(Qt::Key_X) << u"TesseraX1"_s;
        QTest::newRow("Alt+F then O") << u"File1"_s << int(Qt::Key_F) << int(Qt::Key_O) << u"N1"_s;
        QTest::newRow("Alt+F then S") << u"File1"_s << int(Qt::Key_F) << int(Qt::Key_S) << u"S1"_s;
        QTest::newRow("Alt+R then R") << u"Run"_s << int(Qt::Key_R) << int(Qt::Key_R) << u"R1"_s;
        QTest::newRow("Alt+H then A") << u"Help1"_s << int(Qt::Key_H) << int(Qt::Key_A) << u"About1"_s;
    }

    void accessKeys()
    {
        QFETCH(QString, menu);
        QFETCH(int, menuKey);
        QFETCH(int, itemKey);
        QFETCH(QString, item);
        auto* action = w->findChild<QAction*>(item);
        action->setEnabled(true);
        // Keep the items' own work out of this test: only which item the keys reach counts.
        action->disconnect(w);
        QSignalSpy triggered(action, &QAction::triggered);
        QTest::keyClick(w, Qt::Key(menuKey), Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget*>(w->findChild<QMenu*>(menu)));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key(itemKey));
        QTRY_COMPARE(triggered.count(), 1);
    }

    void ctrlLettersReachNoItem()
    {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QAction* header : w->menuBar()->actions())
            for (QAction* item : header->menu()->actions())
                spies.push_back(std::make_unique<QSignalSpy>(item, &QAction::triggered));
        for (Qt::Key key : {Qt::Key_F, Qt::Key_O, Qt::Key_S, Qt::Key_X, Qt::Key_R, Qt::Key_H, Qt::Key_A})
            QTest::keyClick(w, key, Qt::ControlModifier);
        for (const auto& spy : spies)
            QVERIFY(spy->isEmpty());
        QVERIFY(open_.boxes.empty());
    }

    void quitQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("byMenu");
        QTest::addColumn<bool>("stillOpen");
        QTest::newRow("close button, No") << int(tessera::IDNO) << false << true;
        QTest::newRow("close button, Yes") << int(tessera::IDYES) << false << false;
        QTest::newRow("File menu, No") << int(tessera::IDNO) << true << true;
        QTest::newRow("File menu, Yes") << int(tessera::IDYES) << true << false;
    }

    void quitQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, byMenu);
        QFETCH(bool, stillOpen);
        open_.answer = answer;
        auto* out = find<QLineEdit>("edFileSave");
        out->setText(u"/tmp/kept.bmp"_s);
        find<QCheckBox>("cbTurn")->setChecked(true);

        if (byMenu)
            find<QAction>("TesseraX1")->trigger();
        else
            w->close();

        QCOMPARE(open_.boxes.size(), std::size_t{1});
        QCOMPARE(open_.boxes[0].text, std::string("Ｔｅｓｓｅｒａを終了しますか？"));
        QCOMPARE(open_.boxes[0].caption, std::string("確認"));
        QCOMPARE(open_.boxes[0].flags, 0x24);
        QCOMPARE(w->isVisible(), stillOpen);
        if (stillOpen) {
            QCOMPARE(out->text(), u"/tmp/kept.bmp"_s);
            QVERIFY(find<QCheckBox>("cbTurn")->isChecked());
        }
    }

    void sessionEndAsksNothing()
    {
        w->endSession();
        QVERIFY(!w->isVisible());
        QVERIFY(open_.boxes.empty());
    }

    // The real box, answered from inside its loop: Qt's Japanese button texts, the
    // flags' icon, and the answer's code.
    void realMessageBox_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("press");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("code");
        QTest::newRow("question, No") << 0x24 << u"いいえ(&N)"_s << QStringList{u"はい(&Y)"_s, u"いいえ(&N)"_s}
                                      << int(QMessageBox::Question) << int(tessera::IDNO);
        QTest::newRow("question, Yes") << 0x24 << u"はい(&Y)"_s << QStringList{u"はい(&Y)"_s, u"いいえ(&N)"_s}
                                       << int(QMessageBox::Question) << int(tessera::IDYES);
        QTest::newRow("warning, OK") << 0x30 << u"OK"_s << QStringList{u"OK"_s} << int(QMessageBox::Warning)
                                     << int(tessera::IDOK);
        QTest::newRow("error, OK") << 0x10 << u"OK"_s << QStringList{u"OK"_s} << int(QMessageBox::Critical)
                                   << int(tessera::IDOK);
    }

    void realMessageBox()
    {
        QFETCH(int, flags);
        QFETCH(QString, press);
        QFETCH(QStringList, buttons);
        QFETCH(int, icon);
        QFETCH(int, code);
        tessera::TfrmMain own;  // its own dialogs are the real ones
        QStringList seen;
        QString title, text;
        int seenIcon = -1;
        tessera::testing::answerNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            seenIcon = box->icon();
            QAbstractButton* target = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                seen << b->text();
                if (b->text() == press)
                    target = b;
            }
            if (target)
                target->click();
            else
                box->done(0);
        });
        const int answer = own.dialogs.messageBox("読込元ファイルがありません", "エラー", flags);
        QCOMPARE(title, u"エラー"_s);
        QCOMPARE(text, u"読込元ファイルがありません"_s);
        QCOMPARE(seenIcon, icon);
        QCOMPARE(seen, buttons);
        QCOMPARE(answer, code);
    }

    // A failure escaping a handler ends it, shows the error box once, and the
    // window goes on taking commands.
    void errorBoxForHandlerFailure()
    {
        int shown = 0;
        w->dialogs.about = [] { tessera::throwFileCannotOpen("/no/such/a.bmp"); };
        QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);

        QCOMPARE(open_.boxes.size(), std::size_t{1});
        QCOMPARE(open_.boxes[0].text, std::string("ﾌｧｲﾙ /no/such/a.bmp は開けません."));
        QCOMPARE(open_.boxes[0].caption, std::string("Ｔｅｓｓｅｒａ"));
        QCOMPARE(open_.boxes[0].flags, tessera::mb::ICONERROR);
        QVERIFY(w->isVisible());
        QVERIFY(!QApplication::activePopupWidget());

        w->dialogs.about = [&] { ++shown; };
        QTest::keyClick(w, Qt::Key_H, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_A);
        QCOMPARE(shown, 1);
        QCOMPARE(open_.boxes.size(), std::size_t{1});
    }

    void errorBoxText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("message ending in a kana") << 0 << u"ｽﾄﾘｰﾑからの読み込みｴﾗｰ."_s;
        QTest::newRow("message ending in a line break") << 1 << u"disk full\n"_s;
        QTest::newRow("memory exhausted in the standard library") << 2 << u"ﾒﾓﾘが足りません."_s;
    }

    void errorBoxText()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        try {
            if (kind == 0)
                throw tessera::EReadError(tessera::Reason::ReadFailed, "ｽﾄﾘｰﾑからの読み込みｴﾗｰ");
            if (kind == 1)
                throw tessera::EOutOfResources(tessera::Reason::OutputOutOfMemory, "disk full\n");
            throw std::bad_alloc();
        } catch (const std::exception& failure) {
            app().showException(failure);
        }
        QCOMPARE(open_.boxes.size(), std::size_t{1});
        QCOMPARE(QString::fromStdString(open_.boxes[0].text), text);
        QCOMPARE(open_.boxes[0].caption, std::string("Ｔｅｓｓｅｒａ"));
    }

    void aboutFromHelpMenu()
    {
        // The shell's About runs the real dialog modally; answer it with OK.
        QString title;
        tessera::testing::answerNextModal([&](QWidget* modal) {
            title = modal->windowTitle();
            if (auto* ok = modal->findChild<QPushButton*>(u"OKBtn"_s))
                ok->click();
        });
        find<QAction>("About1")->trigger();
        QCOMPARE(title, u"Tesseraのバージョン情報"_s);
        QVERIFY(!open_.windows.dlgVersionInf->isVisible());
        QCOMPARE(open_.windows.dlgVersionInf->result(), int(QDialog::Accepted));
    }

    void screenshot()
    {
        // For eyes only: the window as drawn headless, next to the test binary.
        QVERIFY(w->grab().save(QCoreApplication::applicationDirPath() + u"/main_window.png"_s));
    }
};

TESSERA_UI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
