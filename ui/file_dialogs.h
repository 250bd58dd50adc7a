// odFileSelect and sdFileSave: the open and the save dialog. Each is kept for the
// whole run, so that it opens with the filter and the name last confirmed in it.
// Where the desktop offers its own file dialog (through Qt's platform theme or
// the desktop portal) that one is shown; elsewhere Qt's, with columns wide enough
// to be read.
#pragma once

#include <QStringList>

class QFileDialog;
class QWidget;

namespace tessera {

QFileDialog* makeOpenDialog(QWidget* parent);
QFileDialog* makeSaveDialog(QWidget* parent);

// Runs `dialog` modally: the chosen files as full paths in the dialog's order,
// empty when cancelled. The first of them is the name the dialog opens with next
// time. No pop-up of the dialog outlives it.
QStringList runFileDialog(QFileDialog& dialog);

}  // namespace tessera
