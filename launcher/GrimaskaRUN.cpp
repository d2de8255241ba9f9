// GrimaskaRUN: offers the two programs of the suite and starts the chosen one.
#include "launcher/ProgramStart.h"
#include "launcher/fMain.h"

#include "platform/widgets/Application.h"
#include "platform/widgets/FirstPaint.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv, QString::fromUtf8(kLauncherTitle));
    QApplication::setApplicationName(QStringLiteral("GrimaskaRUN"));
    TForm1 form(LauncherFolder());
    form.show();
    ReportFirstPaint();
    return app.exec();
}
