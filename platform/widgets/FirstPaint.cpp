#include "platform/widgets/FirstPaint.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <unistd.h>

namespace {

class TFirstPaintWatch : public QObject {
public:
    explicit TFirstPaintWatch(int fd) : QObject(qApp), fd_(fd) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && !seen_) {
            seen_ = true;
            // Queued: it runs once this round of painting is over and the
            // window's picture has been handed to the screen.
            QTimer::singleShot(0, this, [this] { report(); });
        }
        return false;
    }

private:
    void report() {
        static const char line[] = "painted\n";
        [[maybe_unused]] const ssize_t written = ::write(fd_, line, sizeof line - 1);
        ::close(fd_);
        qApp->removeEventFilter(this);
        deleteLater();
    }

    int fd_;
    bool seen_ = false;
};

} // namespace

void ReportFirstPaint() {
    const char* value = std::getenv("GRIMASKA_FIRST_PAINT_FD");
    if (!value || !*value || !qApp) return;
    char* end = nullptr;
    const long fd = std::strtol(value, &end, 10);
    if (*end || fd < 3 || fd > 1023) return; // never the standard streams
    qApp->installEventFilter(new TFirstPaintWatch(int(fd)));
}
