// odFileSelect and sdFileSave: the open and the save dialog. Each is kept for the
// whole run, so that it opens in the folder, with the filter and the name last
// confirmed in it.
//
// Always Qt's own dialog, never the desktop's: the desktop's (GTK's through Qt's
// platform theme, or the portal's) keeps a list of recently used files and its
// settings between runs, decodes a whole picture for its preview, matches "*.bmp"
// in one case only, and confirms nothing with Enter. Qt's keeps nothing here (its
// settings go nowhere), shows no preview and matches in any case. Enter confirms
// the names in the name field as typed, or else the files selected in the list; a
// folder typed there is entered, a pattern such as *.BMP lists what it matches.
#pragma once

#include <QFileDialog>
#include <QStringList>

class QWidget;

namespace tessera {

class FileDialog : public QFileDialog {
    Q_OBJECT

public:
    FileDialog(QWidget* parent, AcceptMode mode);

    // The files the user confirmed, as full paths: the names typed in the name
    // field in the typed order when the user typed them, else the files selected in
    // the list in the list's order. Empty when cancelled.
    QStringList chosenFiles() const { return chosen_; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool namesTyped() const;
    QStringList selectedRows() const;
    static bool isPattern(const QString& text);
    QStringList namesInField() const;
    void applyListedPatterns();
    void listMatching(const QString& pattern);
    void closeCompletion();
    void keepCompletionClosedWhenEmpty();

    QStringList chosen_;
    QString typed_;  // the name field's text as the user last typed it
};

FileDialog* makeOpenDialog(QWidget* parent);
FileDialog* makeSaveDialog(QWidget* parent);

// Runs `dialog` modally: the chosen files as full paths in the order the user gave
// them, empty when cancelled. The first of them is the name the dialog opens with
// next time. No pop-up of the dialog outlives it.
QStringList runFileDialog(FileDialog& dialog);

}  // namespace tessera
