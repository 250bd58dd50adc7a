// The event handlers of the main window: each user action wired to the image
// list, the probe and the join.
#include "ui/main_window.h"

#include <QLineEdit>
#include <QComboBox>

namespace tessera {

void TfrmMain::FormCreate()
{
    edFileSave->setText(defaultOutputPath());
    cbPalleat->setCurrentIndex(0);
    refreshState();
}

void TfrmMain::FormShow()
{
    // From now on files dropped from the file manager arrive in WMDropFiles.
    setAcceptDrops(true);
}

void TfrmMain::bbFileSelectClick() {}
void TfrmMain::bbRunClick() {}
void TfrmMain::btSaveFileClick() {}
void TfrmMain::bbClearClick() {}
void TfrmMain::bbDeleteClick() {}
void TfrmMain::lvFileSelectClick() {}
void TfrmMain::bbUpClick() {}
void TfrmMain::bbDownClick() {}
void TfrmMain::lvFileSelectKeyDown(int /*key*/, Qt::KeyboardModifiers /*shift*/) {}
void TfrmMain::lvFileSelectDblClick() {}
void TfrmMain::lvFileSelectColumnClick(int /*column*/) {}

void TfrmMain::About1Click()
{
    if (dialogs.about)
        dialogs.about();
}

void TfrmMain::TesseraX1Click()
{
    close();
}

void TfrmMain::seTurnChange() {}
void TfrmMain::N1Click() {}
void TfrmMain::S1Click() {}
void TfrmMain::R1Click() {}
void TfrmMain::cbTurnClick() {}
void TfrmMain::WMDropFiles(const QStringList& /*paths*/) {}

}  // namespace tessera
