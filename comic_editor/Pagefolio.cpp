// Pagefolio: makes comic pages from photographs.
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"
#include "diagram/ElectricBlocks.h"
#include "diagram/FlowchartBlocks.h"
#include "diagram_widgets/DiagramShadowEditor.h"
#include "platform/widgets/ActionBinding.h"
#include "platform/widgets/Application.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {
// For the start-up benchmark: quits once the window has painted, telling
// how long that took from the start of main.
class TFirstPaintProbe : public QObject {
public:
    explicit TFirstPaintProbe(const QElapsedTimer& clock) : clock_(clock) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, [this] {
                std::printf("first paint after %lld ms\n",
                            static_cast<long long>(clock_.elapsed()));
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const QElapsedTimer& clock_;
    bool done_ = false;
};
} // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    // The engine's units start in link order before any window exists:
    // documents name their elements by class.
    InitializeDiagramUnit();
    RegisterElectricBlocks();
    RegisterFlowchartBlocks();
    int result = 0;
    {
        TApplication app(argc, argv, QString::fromUtf8(kPagefolioTitle));
        InstallDiagramEditors();
        InstallActionUpdates();
        TForm1 form;
        TFirstPaintProbe probe(clock);
        if (std::getenv("PAGEFOLIO_QUIT_AFTER_FIRST_PAINT")) form.installEventFilter(&probe);
        // Maximised; a desktop without a window manager gets the whole screen too.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            form.setGeometry(screen->availableGeometry());
        form.showMaximized();
        result = app.exec();
    }
    FinalizeDiagramUnit();
    return result;
}
