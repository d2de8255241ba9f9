#include "platform/widgets/Application.h"

#include "platform/widgets/Dialogs.h"

TApplication::TApplication(int& argc, char** argv, const QString& title)
    : QApplication(argc, argv) {
    setApplicationName(title);
    setApplicationDisplayName(title);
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

void TApplication::ShowException(const std::exception& e) {
    ShowErrorMessage(activeWindow(), QString::fromUtf8(e.what()));
}
