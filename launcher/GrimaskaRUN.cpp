// GrimaskaRUN: offers the two programs of the suite and starts the chosen one.
#include "launcher/ProgramStart.h"
#include "launcher/fMain.h"
#include "platform/widgets/FirstPaint.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("GrimaskaRUN"));
    QApplication::setApplicationDisplayName(QString::fromUtf8(kLauncherTitle));
    TForm1 form(LauncherFolder());
    form.show();
    ReportFirstPaint();
    return app.exec();
}
