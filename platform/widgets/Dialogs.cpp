/*
 * Message boxes and file dialogs are built with French labels and the application's display name
 * as title. Filters come in the "Description|patterns" form; ToQtFilter turns them into Qt's
 * "Description (patterns);;..." form, and the save dialog maps the chosen Qt filter back to its
 * 1-based place in that list. The open and save dialogs take a run callback in place of exec, so a
 * caller can drive them without a modal loop. TRegistryStore opens its own native, per-user
 * QSettings under its key on every call.
 */
#include "platform/widgets/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {
QString title() {
    return QApplication::applicationDisplayName();
}

void box(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    // Starting with no buttons and adding one gives a single "OK" button whatever translator is
    // loaded.
    QMessageBox m(icon, title(), text, QMessageBox::NoButton, parent);
    m.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    m.exec();
}

// The extension of the first pattern of a filter entry, without "*.".
QString firstExtension(const QString& patterns) {
    // The first "*.ext" pattern wins: "*.jpg *.jpeg" gives "jpg"; a pattern like "*.*" does not
    // match, giving an empty string.
    QRegularExpression re(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    auto m = re.match(patterns);
    return m.hasMatch() ? m.captured(1) : QString();
}

// A name typed without an extension gets the one of the filter the user
// chose, whichever filter the dialog started on; defaultExt only when that
// filter names no extension.
QString withFilterExtension(const QString& typed, const QString& filter, QString defaultExt) {
    // A typed name that already has a suffix is kept as it is, even when it differs from the
    // filter's.
    if (!QFileInfo(typed).suffix().isEmpty()) return typed;
    QString ext = firstExtension(filter);
    // Both removes accept "*.jpg", ".jpg" or "jpg", each giving "jpg".
    if (ext.isEmpty()) ext = defaultExt.remove(QStringLiteral("*.")).remove(u'.');
    // "photo" with the filter "Image PNG (*.png)" becomes "photo.png"; with no extension found the
    // name stays as typed.
    return ext.isEmpty() ? typed : typed + u'.' + ext;
}

void frenchLabels(QFileDialog& d, bool save) {
    d.setLabelText(QFileDialog::LookIn, QStringLiteral("Regarder dans :"));
    d.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du fichier :"));
    d.setLabelText(QFileDialog::FileType, QStringLiteral("Type :"));
    d.setLabelText(QFileDialog::Accept,
                   save ? QStringLiteral("Enregistrer") : QStringLiteral("Ouvrir"));
    d.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
}
} // namespace

void ShowMessage(QWidget* parent, const QString& text) {
    box(parent, QMessageBox::Information, text);
}

void ShowErrorMessage(QWidget* parent, const QString& text) {
    box(parent, QMessageBox::Critical, text);
}

bool AskYesNo(QWidget* parent, const QString& text) {
    QMessageBox m(QMessageBox::Question, title(), text, QMessageBox::NoButton, parent);
    QPushButton* yes = m.addButton(QStringLiteral("&Oui"), QMessageBox::YesRole);
    QPushButton* no = m.addButton(QStringLiteral("&Non"), QMessageBox::NoRole);
    // "Non" is the default, so Enter alone answers no.
    m.setDefaultButton(no);
    m.exec();
    return m.clickedButton() == yes;
}

QString GraphicFileFilter() {
    return QStringLiteral(
        "Toutes les images (*.jpg;*.jpeg;*.png;*.bmp;*.gif)|*.jpg;*.jpeg;*.png;*.bmp;*.gif"
        "|Image JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg|Image PNG (*.png)|*.png"
        "|Bitmap (*.bmp)|*.bmp|Image GIF (*.gif)|*.gif");
}

QString ToQtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Pieces are read in pairs, description then patterns; an odd trailing piece without patterns
    // is dropped.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        QString patterns = parts[i + 1];
        patterns = patterns.replace(u';', u' ').trimmed();
        // Qt reads the patterns from the parentheses of the description.
        description.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
        out << description + QStringLiteral(" (") + patterns + u')';
    }
    return out.join(QStringLiteral(";;"));
}

bool ExecFileDialog(QFileDialog& dialog) {
    return dialog.exec() == QDialog::Accepted;
}

bool ExecuteOpenDialog(QWidget* parent, const QString& title, const QString& filter,
                       QString& fileName, const TFileDialogRun& run) {
    QFileDialog d(parent, title);
    // Qt's own dialog is used, so frenchLabels and the run callback both apply to it.
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    d.setNameFilter(ToQtFilter(filter));
    frenchLabels(d, false);
    // A rejected dialog or an empty selection leaves fileName untouched.
    if (!(run ? run(d) : ExecFileDialog(d)) || d.selectedFiles().isEmpty()) return false;
    fileName = d.selectedFiles().first();
    return true;
}

bool ExecuteOpenPictureDialog(QWidget* parent, QString& fileName) {
    return ExecuteOpenDialog(parent, QStringLiteral("Ouvrir"), GraphicFileFilter(), fileName);
}

bool ExecuteSaveDialog(QWidget* parent, const TSaveDialogOptions& options, QString& fileName,
                       int& filterIndex) {
    QFileDialog d(parent, options.title);
    d.setOption(QFileDialog::DontUseNativeDialog);
    // Qt's overwrite question is turned off; the loop asks its own once the name has been
    // completed.
    d.setOption(QFileDialog::DontConfirmOverwrite);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    // The converted list is kept so the chosen filter string can be looked up below.
    const QStringList filters = ToQtFilter(options.filter).split(QStringLiteral(";;"));
    d.setNameFilters(filters);
    frenchLabels(d, true);
    if (!fileName.isEmpty()) d.selectFile(fileName);
    for (;;) {
        if (!(options.run ? options.run(d) : ExecFileDialog(d)) || d.selectedFiles().isEmpty())
            return false;
        // A filter not found gives -1+1 = 0; the first filter gives 1.
        const int chosenFilter = int(filters.indexOf(d.selectedNameFilter())) + 1;
        QString chosen = d.selectedFiles().first();
        if (options.complete)
            chosen = options.complete(chosen, chosenFilter);
        else
            chosen = withFilterExtension(chosen, d.selectedNameFilter(), options.defaultExt);
        const QString question = QStringLiteral("%1 existe déjà.\nVoulez-vous le remplacer ?")
                                     .arg(QFileInfo(chosen).fileName());
        // "Non" loops back and shows the same dialog again, selection kept.
        if (QFileInfo::exists(chosen) &&
            !(options.askYesNo ? options.askYesNo(&d, question) : AskYesNo(&d, question)))
            continue;
        fileName = chosen;
        // Both outputs are written only on success.
        filterIndex = chosenFilter;
        return true;
    }
}

bool ExecuteSavePictureDialog(QWidget* parent, const QString& filter, const QString& defaultExt,
                              QString& fileName, const TFileDialogRun& run) {
    TSaveDialogOptions options;
    options.title = QStringLiteral("Enregistrer sous");
    options.filter = filter;
    options.defaultExt = defaultExt;
    options.run = run;
    // The chosen filter's index is not passed back to the caller.
    int filterIndex = 0;
    return ExecuteSaveDialog(parent, options, fileName, filterIndex);
}

QString TRegistryStore::ReadString(const QString& section, const QString& item,
                                   const QString& defaultValue) const {
    // A fresh QSettings per call; values set are stored when it is destroyed.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, keyName_);
    s.beginGroup(section);
    return s.value(item, defaultValue).toString();
}

void TRegistryStore::WriteString(const QString& section, const QString& item,
                                 const QString& value) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, keyName_);
    s.beginGroup(section);
    s.setValue(item, value);
}

void TRegistryStore::DeleteValue(const QString& section, const QString& item) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, keyName_);
    s.beginGroup(section);
    s.remove(item);
}

QString ApplicationDataFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty location stays empty rather than becoming "/".
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder;
}
