/*
 * Adapts the library-style save settings to Qt's file dialog. Execute builds a SaveFileDialog,
 * Prepare copies the filter, title, default suffix, options, folder and name onto it, and the
 * dialog runs modally. On acceptance the chosen path goes back into FileName and its folder into
 * AppInfo.LastFolder, where the next dialog's constructor finds it as the starting folder.
 */
#include "gui/ui/save_dialog.h"

#include <QFileDialog>
#include <QStringList>

#include "foundation/app_info.h"
#include "foundation/dialogs.h"
#include "foundation/folder_ops.h"
#include "foundation/translate.h"
#include "gui/ui/dialog_focus.h"

namespace tavo {
namespace {

// "*.*" means every file to the library; to Qt it would mean only names with a dot.
QString QtMask(const QString& mask) {
    const QString trimmed = mask.trimmed();
    return trimmed == "*.*" ? QString("*") : trimmed;
}

// The description without the masks it may show in brackets at its end.
QString BareDescription(const QString& description) {
    QString text = description.trimmed();
    if (text.endsWith(')')) {
        // Only a bracket after the first character counts: "Text (*.txt)" gives "Text", while
        // "(*.txt)" keeps its brackets because open is 0.
        const qsizetype open = text.lastIndexOf('(');
        if (open > 0) text = text.left(open).trimmed();
    }
    return text;
}

// The save dialog that refuses a file in a folder that does not exist.
class SaveFileDialog : public QFileDialog {
  public:
    SaveFileDialog(QWidget* owner, bool pathMustExist)
        : QFileDialog(owner), pathMustExist_(pathMustExist) {}

    void accept() override {
        const QStringList files = selectedFiles();
        // The accept is refused and the dialog stays open while the chosen file's folder is
        // missing; when FolderOfPath gives an empty folder, the check is skipped.
        if (pathMustExist_ && !files.isEmpty()) {
            const std::string folder = FolderOfPath(files.first().toStdString());
            if (!folder.empty() && !FolderExists(folder)) {
                ShowNotice("Das Verzeichnis %a existiert nicht.|" + MessageValue(folder));
                return;
            }
        }
        QFileDialog::accept();
    }

  private:
    bool pathMustExist_;
};

}  // namespace

TMySaveDialog::TMySaveDialog(QWidget* owner) : owner_(owner) {
    InitialDir = AppInfo.LastFolder.empty() ? AppInfo.LogDir : AppInfo.LastFolder;
}

QStringList TMySaveDialog::QtNameFilters(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList filters;
    // Parts are read in pairs, so a trailing description without masks is dropped, as is a pair
    // whose masks are all empty. For example, "Text (*.txt)|*.txt" gives "Text (*.txt)" and
    // "Alle|*.*" gives "Alle (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList masks;
        for (const QString& mask : parts[i + 1].split(';', Qt::SkipEmptyParts))
            masks << QtMask(mask);
        if (masks.isEmpty()) continue;
        filters << BareDescription(parts[i]) + " (" + masks.join(' ') + ")";
    }
    // With no usable pair, the dialog still gets one filter that matches every file.
    if (filters.isEmpty()) filters << "*";
    return filters;
}

void TMySaveDialog::Prepare(QFileDialog& dialog) const {
    dialog.setObjectName("MySaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(QtNameFilters(Filter));
    if (!Title.empty()) dialog.setWindowTitle(QString::fromStdString(Title));
    if (!DefaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(DefaultExt));
    // Qt asks before overwriting unless this option is set, so the option is the negation of
    // overwritePrompt.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !Opts.overwritePrompt);
    dialog.setSizeGripEnabled(Opts.resizable);
    if (!InitialDir.empty()) dialog.setDirectory(QString::fromStdString(InitialDir));
    if (!FileName.empty()) dialog.selectFile(QString::fromStdString(FileName));
}

bool TMySaveDialog::Execute() {
    // A preset name that is a folder would only select that folder.
    if (!FileName.empty() && FileName.back() == '/') FileName.clear();
    SaveFileDialog dialog(owner_, Opts.pathMustExist);
    Prepare(dialog);
    // Cancel, or an accept with no selection, returns false and leaves LastFolder alone.
    if (ExecKeepingKeyboard(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().first().toStdString();
    AppInfo.LastFolder = FolderOfPath(FileName);
    return true;
}

}  // namespace tavo
