// The application object of a program: its title names every message box,
// and an exception that escapes an event handler is shown in a French error
// box instead of ending the program.
#pragma once

#include <QApplication>
#include <exception>

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv, const QString& title);
    ~TApplication() override;
    bool notify(QObject* receiver, QEvent* event) override;

    // The error box for an exception, titled with the application's title.
    static void ShowException(const std::exception& e);
};

// Shows what a platform control's handler threw, as an exception leaving
// any handler is shown; the application installs it for every control.
void ShowControlException(std::exception_ptr error);

class QTranslator;

// Loads Qt's own French texts (dialog buttons, column headers) into app,
// which owns the translator; null when the translations are not installed,
// in which case Qt's texts stay English.
QTranslator* InstallFrenchTranslations(QCoreApplication& app);
