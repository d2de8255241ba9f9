// GrimaskaPhoto: warps a photograph into a caricature.
#include "warper/MainUnit.h"

#include "platform/widgets/Application.h"
#include "platform/widgets/FirstPaint.h"

int main(int argc, char** argv) {
    TApplication app(argc, argv, QString::fromUtf8(kWarperTitle));
    TMainForm form;
    form.show();
    form.FormCreate();
    ReportFirstPaint();
    return app.exec();
}
