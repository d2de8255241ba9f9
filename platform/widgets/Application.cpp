#include "platform/widgets/Application.h"

#include "platform/CustomControl.h"
#include "platform/widgets/Dialogs.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

TApplication::TApplication(int& argc, char** argv, const QString& title)
    : QApplication(argc, argv) {
    setApplicationName(title);
    setApplicationDisplayName(title);
    // Dates, months and decimal marks in Qt's own widgets read as French.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    InstallFrenchTranslations(*this);
    // What a platform control's handler throws is caught at the control's
    // window; it is shown the same way.
    SetControlExceptionHandler(ShowControlException);
}

TApplication::~TApplication() {
    SetControlExceptionHandler(nullptr);
}

QTranslator* InstallFrenchTranslations(QCoreApplication& app) {
    // The interface is French whatever the user's locale: Qt's own dialogs
    // (files, colours, fonts) speak it too.
    auto* qt = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!qt->load(QStringLiteral("qtbase_fr"), folder)) {
        delete qt;
        return nullptr;
    }
    QCoreApplication::installTranslator(qt);
    return qt;
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowErrorMessage(nullptr, QStringLiteral("Une erreur inattendue s'est produite."));
    }
    return false;
}

void ShowControlException(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        TApplication::ShowException(e);
    } catch (...) {
        ShowErrorMessage(QApplication::activeWindow(),
                         QStringLiteral("Une erreur inattendue s'est produite."));
    }
}

void TApplication::ShowException(const std::exception& e) {
    ShowErrorMessage(activeWindow(), QString::fromUtf8(e.what()));
}
