// Message boxes titled with the application's title and French buttons, the
// picture open and save dialogs, the settings store and the per-user data
// folder.
#pragma once

#include <QString>

class QWidget;

void ShowMessage(QWidget* parent, const QString& text);
void ShowErrorMessage(QWidget* parent, const QString& text);
// "&Oui" / "&Non" (Alt+O, Alt+N); true for "Oui".
bool AskYesNo(QWidget* parent, const QString& text);

// Filters in the "Description|*.a;*.b|Description|*.c" form.
// Every picture format the suite reads, together and one by one.
QString GraphicFileFilter();
// The same filter in the form Qt's dialogs take.
QString ToQtFilter(const QString& filter);

// The open dialog for an existing picture file.
bool ExecuteOpenPictureDialog(QWidget* parent, QString& fileName);
// The save dialog: the filter's extension (or defaultExt, "*.jpg") is added to
// a name typed without one; an existing file is replaced only after "Oui".
bool ExecuteSavePictureDialog(QWidget* parent, const QString& filter, const QString& defaultExt,
                              QString& fileName);

// Strings kept per user under a key, as sections of named items.
class TRegistryStore {
public:
    explicit TRegistryStore(const QString& keyName) : keyName_(keyName) {}
    QString ReadString(const QString& section, const QString& item,
                       const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& item, const QString& value);

private:
    QString keyName_;
};

// The per-user application-data folder, ending with '/'.
QString ApplicationDataFolder();
