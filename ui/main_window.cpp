/*
 * Builds the application's main window, with its controls, menus, dialogs and preview, and
 * connects them to the handlers that do the work. The constructor creates everything first and
 * connects it last. Changes to the list go through changeList(), after which refreshState()
 * recomputes from the list and the wrap settings what is enabled and what the status bar says.
 * runJoin() collects the same inputs into a request and hands it to JoinImages, which talks back
 * through WindowJoinHost. While a join runs, busy_ makes guarded() drop what it is given,
 * including the quit question and dropped files.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

#include "core/message_box.h"
#include "ui/bitmap_image.h"
#include "ui/button_pictures.h"
#include "ui/depth_choices.h"
#include "ui/error_box.h"
#include "ui/file_dialogs.h"
#include "ui/file_list_view.h"
#include "ui/message_dialog.h"
#include "ui/native_path.h"
#include "ui/progress_box.h"
#include "ui/spin_edit.h"
#include "ui/status_panels.h"
#include "ui/wait_cursor.h"
#include "ui/window_frame.h"

using namespace Qt::StringLiterals;

namespace tessera {

namespace {

// The client area under the menu bar; every control sits at a fixed place in it.
constexpr int kClientWidth = 520;
// Includes the status bar but not the menu bar: 344 - 19 leaves 325 for the central widget, and
// the lowest controls, bbRun (296 + 25) and bvView (207 + 114), end at 321.
constexpr int kClientHeight = 344;
constexpr int kStatusBarHeight = 19;

const std::string kQuitQuestion = "Ｔｅｓｓｅｒａを終了しますか？";
const std::string kConfirmCaption = "確認";

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The button shows a picture and no text, so the hint is the only wording that tells the user what
// it does.
QPushButton* makeBitmapButton(QWidget* parent, const char* name, ButtonPicture picture,
                              const QString& hint, QRect geometry)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    button->setIcon(buttonIcon(picture));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(hint);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// The join's questions go through the window's message box; its result into the preview.
class WindowJoinHost : public JoinHost {
public:
    // Holds references only, so the window and the progress box must outlive the host; in
    // runJoin() it is declared after the box.
    WindowJoinHost(TfrmMain& window, ProgressBox& progress) : window_(window), progress_(progress) {}
    int messageBox(const std::string& text, const std::string& caption, int flags) override
    {
        progress_.interrupt();
        // A question must show the normal cursor, not the busy one.
        QApplication::setOverrideCursor(Qt::ArrowCursor);
        // Override cursors form a stack: popping the arrow brings back the cursor set before it.
        // Done in a destructor, it happens after the answer is in, and also when the message box
        // throws.
        struct Restore {
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        return window_.dialogs.messageBox(text, caption, flags);
    }
    void showPreview(const std::string& path) override
    {
        progress_.close();
        window_.loadPreview(path);
    }
    // The callback returns nothing, so a cancel, told by step() returning true, leaves it as an
    // exception through JoinImages. runJoin() has no handler of its own for it; its locals are
    // undone by unwinding.
    void progress(std::size_t done, std::size_t total) override
    {
        if (progress_.step(done, total))
            throw JoinCancelled{};
    }

private:
    TfrmMain& window_;
    ProgressBox& progress_;
};

}  // namespace

// The order matters: wireEvents() and setTabOrder() use the pointers the build methods fill in,
// and the menus must exist before the menu bar's height is asked for. Values set while building
// raise no handler, as nothing is connected yet.
TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(u"frmMain"_s);
    setWindowTitle(u"Tessera"_s);
    buildControls();
    buildMenus();
    buildDialogs();
    wireEvents();
    setTabOrder();
    // The controls keep their places at any size; a larger window, maximized (its
    // edges do not resize it, window_frame.h), only takes the status bar further
    // down and across.
    resize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
    // The starting size is also the smallest, since controls at fixed places would be cut off in a
    // smaller window.
    setMinimumSize(size());
}

TfrmMain::~TfrmMain() = default;

// Positions are relative to the client widget, which begins below the menu bar. Each control has a
// parent, so Qt deletes it with the window and no method here has to.
void TfrmMain::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(u"client"_s);
    setCentralWidget(client);

    // Creation order matters: later siblings lie above earlier ones, so the
    // labels and the picture stay below every control, and the bevel lies over
    // the picture and gives the preview area its hint.
    Label2 = makeLabel(client, "Label2", u"にする"_s, {360, 210, 33, 12});

    imView = new QLabel(client);
    imView->setObjectName(u"imView"_s);
    imView->setGeometry(401, 209, 110, 110);
    imView->setScaledContents(true);  // stretched over the whole area, proportions not kept

    bvView = new QFrame(client);
    bvView->setObjectName(u"bvView"_s);
    // Two pixels larger than the picture on each side: 399 to 401 on the left, and 401 + 110 = 511
    // to 399 + 114 = 513 on the right. Move or resize the two together.
    bvView->setGeometry(399, 207, 114, 114);
    bvView->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bvView->setLineWidth(1);
    bvView->setToolTip(u"画像内容"_s);

    Label1 = makeLabel(client, "Label1", u"パレット"_s, {280, 236, 39, 12});

    bbRun = makeBitmapButton(client, "bbRun", ButtonPicture::Run, u"実行"_s, {15, 296, 25, 25});
    bbFileSelect = makeBitmapButton(client, "bbFileSelect", ButtonPicture::FileSelect, u"読込元"_s,
                                    {16, 8, 25, 25});
    btSaveFile = makeBitmapButton(client, "btSaveFile", ButtonPicture::SaveFile, u"保存先"_s,
                                  {16, 232, 25, 25});

    edFileSave = new QLineEdit(client);
    edFileSave->setObjectName(u"edFileSave"_s);
    edFileSave->setGeometry(8, 264, 385, 20);
    // QLineEdit otherwise cuts text at 32767 characters.
    edFileSave->setMaxLength(std::numeric_limits<int>::max());
    edFileSave->setToolTip(u"保存先ファイル"_s);

    bbClear = makeBitmapButton(client, "bbClear", ButtonPicture::Clear, u"全て削除"_s, {320, 8, 25, 25});

    lvFileSelect = new FileListView(client);
    lvFileSelect->setObjectName(u"lvFileSelect"_s);
    lvFileSelect->setGeometry(8, 40, 505, 161);

    bbDelete = makeBitmapButton(client, "bbDelete", ButtonPicture::Delete, u"選択削除"_s, {280, 8, 25, 25});
    bbUp = makeBitmapButton(client, "bbUp", ButtonPicture::Up, u"ファイルを上に移動"_s, {448, 8, 25, 25});
    bbDown = makeBitmapButton(client, "bbDown", ButtonPicture::Down, u"ファイルを下に移動"_s, {480, 8, 25, 25});

    cbTurn = new QCheckBox(u"折り返しを"_s, client);
    cbTurn->setObjectName(u"cbTurn"_s);
    cbTurn->setGeometry(224, 208, 81, 17);
    cbTurn->setToolTip(u"チェック時折り返しする"_s);

    seTurn = new SpinEdit(client);
    seTurn->setObjectName(u"seTurn"_s);
    seTurn->setGeometry(304, 206, 49, 21);
    seTurn->setRange(1, kMaxWrapCount);
    seTurn->setToolTip(u"１～９９９まで"_s);

    StatusBar1 = new StatusPanels(this);
    StatusBar1->setObjectName(u"StatusBar1"_s);
    StatusBar1->setFixedHeight(kStatusBarHeight);
    setStatusBar(StatusBar1);

    cbPalleat = new QComboBox(client);
    cbPalleat->setObjectName(u"cbPalleat"_s);
    cbPalleat->setGeometry(320, 232, 73, 20);
    cbPalleat->setEditable(false);
    cbPalleat->setMaxVisibleItems(8);
    // Items go in by the table's order, because runJoin() passes on only the index of the chosen
    // one; sorting or inserting items here alone would select a different format.
    for (const DepthChoice& choice : kDepthChoices)
        cbPalleat->addItem(choice.text.toString());
    // Adding the first item to an empty combo box selects it; this takes that back, so
    // currentIndex() is -1 until something is chosen.
    cbPalleat->setCurrentIndex(-1);
}

void TfrmMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(u"MainManu"_s);

    File1 = bar->addMenu(u"ﾌｧｲﾙ(&F)"_s);
    File1->setObjectName(u"File1"_s);
    N1 = File1->addAction(u"読込元(&O)"_s);
    N1->setObjectName(u"N1"_s);
    S1 = File1->addAction(u"保存先(&S)"_s);
    S1->setObjectName(u"S1"_s);
    N2 = File1->addSeparator();
    N2->setObjectName(u"N2"_s);
    TesseraX1 = File1->addAction(u"Tesseraの終了(&X)"_s);
    TesseraX1->setObjectName(u"TesseraX1"_s);

    Run = bar->addMenu(u"実行(&R)"_s);
    Run->setObjectName(u"Run"_s);
    R1 = Run->addAction(u"実行(&R)"_s);
    R1->setObjectName(u"R1"_s);

    Help1 = bar->addMenu(u"ﾍﾙﾌﾟ(&H)"_s);
    Help1->setObjectName(u"Help1"_s);
    About1 = Help1->addAction(u"ﾊﾞｰｼﾞｮﾝ情報(&A)"_s);
    About1->setObjectName(u"About1"_s);
}

// Boxes and dialogs are reached through the functions in `dialogs`, so error boxes, the quit
// question and the join's questions all go through the one messageBox set here.
void TfrmMain::buildDialogs()
{
    odFileSelect = makeOpenDialog(this);
    sdFileSave = makeSaveDialog(this);

    dialogs.messageBox = [this](const std::string& text, const std::string& caption, int flags) {
        return showMessageBox(this, text, caption, flags);
    };
    dialogs.openFiles = [this] { return runFileDialog(*odFileSelect); };
    // Cancelling comes back as an empty list and is passed on as no value, so a caller can tell it
    // from a path.
    dialogs.saveFile = [this]() -> std::optional<QString> {
        const QStringList chosen = runFileDialog(*sdFileSave);
        if (chosen.isEmpty())
            return std::nullopt;
        // Shown as the system writes paths: with backslashes on Windows.
        return QDir::toNativeSeparators(chosen.first());
    };
}

// Work that arrives during a join is dropped, not queued. A caller that needs a result must
// therefore set a default beforehand, as closeEvent() does with `closing`.
void TfrmMain::guarded(const std::function<void()>& handler)
{
    if (busy_)
        return;
    runGuarded(dialogs.messageBox, handler);
}

// edFileSave and cbPalleat are not connected here: runJoin() reads them when the join starts.
void TfrmMain::wireEvents()
{
    connect(bbRun, &QPushButton::clicked, this, handler(&TfrmMain::bbRunClick));
    connect(bbFileSelect, &QPushButton::clicked, this, handler(&TfrmMain::bbFileSelectClick));
    connect(btSaveFile, &QPushButton::clicked, this, handler(&TfrmMain::btSaveFileClick));
    connect(bbClear, &QPushButton::clicked, this, handler(&TfrmMain::bbClearClick));
    connect(bbDelete, &QPushButton::clicked, this, handler(&TfrmMain::bbDeleteClick));
    connect(bbUp, &QPushButton::clicked, this, handler(&TfrmMain::bbUpClick));
    connect(bbDown, &QPushButton::clicked, this, handler(&TfrmMain::bbDownClick));
    connect(lvFileSelect, &FileListView::listClicked, this, handler(&TfrmMain::lvFileSelectClick));
    // A double click raises listClicked first, from its first release, then listDoubleClicked; its
    // second release raises nothing.
    connect(lvFileSelect, &FileListView::listDoubleClicked, this, handler(&TfrmMain::lvFileSelectDblClick));
    connect(lvFileSelect, &FileListView::keyDown, this, handler(&TfrmMain::lvFileSelectKeyDown));
    connect(lvFileSelect->header(), &QHeaderView::sectionClicked, this, handler(&TfrmMain::lvFileSelectColumnClick));
    // toggled also fires when code changes the check mark, where clicked would tell of the user's
    // clicks only.
    connect(cbTurn, &QCheckBox::toggled, this, handler(&TfrmMain::cbTurnClick));
    connect(seTurn, &SpinEdit::changed, this, handler(&TfrmMain::seTurnChange));
    connect(N1, &QAction::triggered, this, handler(&TfrmMain::N1Click));
    connect(S1, &QAction::triggered, this, handler(&TfrmMain::S1Click));
    connect(TesseraX1, &QAction::triggered, this, handler(&TfrmMain::TesseraX1Click));
    connect(R1, &QAction::triggered, this, handler(&TfrmMain::R1Click));
    connect(About1, &QAction::triggered, this, handler(&TfrmMain::About1Click));
}

void TfrmMain::setTabOrder()
{
    // Each call places one control right after another, so the pairs must be linked from front to
    // back: 12 controls give 11 calls. The calls are qualified because this method's own name
    // hides QWidget's.
    const QWidget* chain[] = {bbFileSelect, bbDelete, bbClear, bbUp, bbDown, lvFileSelect,
                              btSaveFile, cbTurn, seTurn, cbPalleat, edFileSave, bbRun};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(const_cast<QWidget*>(chain[i]), const_cast<QWidget*>(chain[i + 1]));
    for (QWidget* none : std::initializer_list<QWidget*>{Label1, Label2, imView, bvView, StatusBar1})
        none->setFocusPolicy(Qt::NoFocus);
}

// Offers OUTPUT.BMP in the current folder if that can be written to, else in the home folder. Only
// the folder is tested: a file of that name may already be there.
QString TfrmMain::defaultOutputPath()
{
    const QFileInfo working(QDir::currentPath());
    const QDir folder(working.isDir() && working.isWritable() ? working.absoluteFilePath() : QDir::homePath());
    return QDir::toNativeSeparators(folder.absoluteFilePath(u"OUTPUT.BMP"_s));
}

void TfrmMain::endSession()
{
    // Set before close(), which sends the close event at once; closeEvent() reads the flag to skip
    // the question.
    sessionEnding_ = true;
    close();
}

// A change that throws may have altered part of the list, and the view then shows the entries as
// they stand. The buttons and the status bar are brought in line with them too, before the
// exception goes on to the caller.
void TfrmMain::changeList(const std::function<void(ImageList&)>& change)
{
    try {
        lvFileSelect->change(change);
    } catch (...) {
        refreshState();
        throw;
    }
    refreshState();
}

WrapSettings TfrmMain::wrapSettings()
{
    return WrapSettings{cbTurn->isChecked(), seTurn->Value()};
}

void TfrmMain::refreshState()
{
    applyState(RefreshState(lvFileSelect->entries(), wrapSettings(), fields_));
}

// Run's button and menu item share one flag, so they can't disagree. Panels 1 and 3 are left
// alone.
void TfrmMain::applyState(const ViewState& state)
{
    bbUp->setEnabled(state.upEnabled);
    bbDown->setEnabled(state.downEnabled);
    bbDelete->setEnabled(state.deleteEnabled);
    bbClear->setEnabled(state.clearEnabled);
    bbRun->setEnabled(state.runEnabled);
    R1->setEnabled(state.runEnabled);
    seTurn->setEnabled(state.wrapCountEnabled);
    StatusBar1->setText(0, QString::fromStdString(state.panel0));
    StatusBar1->setText(2, QString::fromStdString(state.panel2));
    StatusBar1->setText(4, QString::fromStdString(state.panel4));
}

void TfrmMain::loadPreview(const std::string& path)
{
    // Read shrunk to the frame's device pixels: a large picture is never whole in memory.
    const QSize frame = imView->size() * imView->devicePixelRatio();
    // The frame is 110 by 110, so at a device pixel ratio of 2 the picture is asked for at 220 by
    // 220. If loading throws, setPixmap is not reached and the previous picture stays.
    imView->setPixmap(QPixmap::fromImage(loadPreviewImage(path, frame)));
}

void TfrmMain::runJoin()
{
    WaitCursor waiting;
    ProgressBox progress(this, u"結合処理中"_s, progressDelay);
    WindowJoinHost host(*this, progress);
    // Declared after the progress box, so it is released before the box and the wait cursor go, on
    // an exception too. Until then guarded handlers can't alter the list being joined.
    const Busy busy(busy_);
    const JoinRequest request{lvFileSelect->entries(), wrapSettings(), fields_,
                              outputFormatForChoice(cbPalleat->currentIndex()), toNativePath(edFileSave->text())};
    JoinImages(request, host);
}

// Only Yes lets the window close; any other result counts as a refusal.
bool TfrmMain::FormClose()
{
    return dialogs.messageBox(kQuitQuestion, kConfirmCaption, mb::YESNO | mb::ICONQUESTION) == IDYES;
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (shownOnce_ || event->spontaneous())
        return;
    // Set before FormShow() runs, so a show event arriving meanwhile can't start it twice.
    // Spontaneous events, such as a restore from minimized, come from the window system and are
    // passed over above.
    shownOnce_ = true;
    keepEdgesFromResizing(*this);
    guarded([this] { FormShow(); });
    // Centred on the screen on the first showing only, never off its top-left.
    if (QScreen* screen = this->screen()) {
        // With an area of 1920 by 1040 at 0,0 the centre is 959,519, so a window 520 wide starts
        // at 959 - 260 = 699. On an area only 400 wide this would give 199 - 260 = -61, and the
        // left edge, 0, is used instead.
        const QRect area = screen->availableGeometry();
        const QPoint topLeft = area.center() - QPoint(width() / 2, height() / 2);
        move(std::max(area.left(), topLeft.x()), std::max(area.top(), topLeft.y()));
    }
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Logging out asks nothing; every other way of closing asks the quit question.
    // A question that fails keeps the window open.
    bool closing = sessionEnding_ || qApp->isSavingSession();
    // During a join the question is dropped and `closing` stays false, so the window can't be
    // closed under a running join.
    if (!closing)
        guarded([&] { closing = FormClose(); });
    event->setAccepted(closing);
}

namespace {

// Keeps the order of the drop and leaves out web addresses and other URLs that are no local file;
// a mixed drop yields just its local files. Empty when there is no data or no URL.
QStringList localPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

}  // namespace

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    // A drag not accepted on entering gets no drop, so the test here is the same as in
    // dropEvent().
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    // Taken out now, since the event's data can't be relied on once the drop is over; the queued
    // call carries its own copy. busy_ is looked at when that call runs, not at the drop, and a
    // call still waiting when the window is destroyed is never made.
    const QStringList paths = localPaths(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    // The files are taken in once the drop is over, as a posted message would be:
    // an error box shown inside the drop would hold the file manager's drag open.
    QMetaObject::invokeMethod(this, [this, paths] { guarded([&] { WMDropFiles(paths); }); }, Qt::QueuedConnection);
}

}  // namespace tessera
