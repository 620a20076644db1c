// The file and folder choosers of the dialogs, behind one replaceable function
// so that tests answer them without a modal chooser.
#pragma once

#include <functional>

#include <QString>

class QWidget;

struct FileChoice {
    enum Kind { OpenFile, Directory, SaveFile };
    Kind kind = OpenFile;
    QString caption;
    // The proposed file name of a save chooser.
    QString proposed;
    QString filter;
};

// Empty when cancelled.
using FileChooserFunction = std::function<QString(QWidget* parent, const FileChoice& choice)>;

// The toolkit's choosers unless replaced.
QString chooseFile(QWidget* parent, const FileChoice& choice);
// Replaces the choosers for the whole program; an empty function restores the
// toolkit's. Returns the one replaced.
FileChooserFunction setFileChooser(FileChooserFunction chooser);
