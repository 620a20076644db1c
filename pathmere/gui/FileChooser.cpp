#include "FileChooser.h"

#include <QFileDialog>

namespace {

FileChooserFunction& replacement() {
    static FileChooserFunction chooser;
    return chooser;
}

} // namespace

QString chooseFile(QWidget* parent, const FileChoice& choice) {
    if (replacement())
        return replacement()(parent, choice);
    switch (choice.kind) {
    case FileChoice::Directory:
        return QFileDialog::getExistingDirectory(parent, choice.caption, QString(), QFileDialog::ShowDirsOnly);
    case FileChoice::SaveFile:
        return QFileDialog::getSaveFileName(parent, choice.caption, choice.proposed, choice.filter);
    case FileChoice::OpenFile:
        break;
    }
    return QFileDialog::getOpenFileName(parent, choice.caption, QString(), choice.filter);
}

FileChooserFunction setFileChooser(FileChooserFunction chooser) {
    FileChooserFunction previous = std::move(replacement());
    replacement() = std::move(chooser);
    return previous;
}
