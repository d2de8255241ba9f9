// Message boxes titled with the application's title and French buttons, the
// picture open and save dialogs, the settings store and the per-user data
// folder.
#pragma once

#include <QString>
#include <functional>

class QWidget;
class QFileDialog;

void ShowMessage(QWidget* parent, const QString& text);
void ShowErrorMessage(QWidget* parent, const QString& text);
// "&Oui" / "&Non" (Alt+O, Alt+N); true for "Oui".
bool AskYesNo(QWidget* parent, const QString& text);

// Filters in the "Description|*.a;*.b|Description|*.c" form.
// Every picture format the suite reads, together and one by one.
QString GraphicFileFilter();
// The same filter in the form Qt's dialogs take.
QString ToQtFilter(const QString& filter);

// Runs a file dialog modally: true when the user accepted it. The dialogs
// below take another in its place, so that a test can fill one in and accept
// it without a modal loop.
using TFileDialogRun = std::function<bool(QFileDialog& dialog)>;
bool ExecFileDialog(QFileDialog& dialog);

// The open dialog for an existing file of the filter.
bool ExecuteOpenDialog(QWidget* parent, const QString& title, const QString& filter,
                       QString& fileName, const TFileDialogRun& run = {});
// The open dialog for an existing picture file.
bool ExecuteOpenPictureDialog(QWidget* parent, QString& fileName);

struct TSaveDialogOptions {
    QString title;
    QString filter;
    // The name written for the name typed and the 1-based filter chosen.
    // Without it, a name typed with no extension gets the extension of the
    // filter chosen in the dialog, or defaultExt ("*.jpg") when that filter
    // names none.
    std::function<QString(const QString& typed, int filterIndex)> complete;
    QString defaultExt;
    TFileDialogRun run;
    // The replace question, asked over the dialog; AskYesNo without it.
    std::function<bool(QWidget* dialog, const QString& text)> askYesNo;
};
// The save dialog. The name is completed before an existing file is replaced,
// only after "Oui", so that the question names the file really written; "Non"
// shows the dialog again. fileName: proposed, then chosen; filterIndex: the
// 1-based filter chosen.
bool ExecuteSaveDialog(QWidget* parent, const TSaveDialogOptions& options, QString& fileName,
                       int& filterIndex);
// The save dialog of a picture: a name typed without an extension gets the
// filter's (or defaultExt, "*.jpg").
bool ExecuteSavePictureDialog(QWidget* parent, const QString& filter, const QString& defaultExt,
                              QString& fileName, const TFileDialogRun& run = {});

// Strings kept per user under a key, as sections of named items.
class TRegistryStore {
public:
    explicit TRegistryStore(const QString& keyName) : keyName_(keyName) {}
    QString ReadString(const QString& section, const QString& item,
                       const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& item, const QString& value);
    // The value is gone: the next read gives the default.
    void DeleteValue(const QString& section, const QString& item);

private:
    QString keyName_;
};

// The per-user application-data folder, ending with '/'.
QString ApplicationDataFolder();
