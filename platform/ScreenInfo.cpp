/*
 * Reports the screen's colour depth and pixels per inch from the primary screen, falling back to
 * 24 bits and 96 dpi when there is no GUI application, when the platform is offscreen, or when the
 * screen reports zero or less.
 */
#include <QGuiApplication>
#include <QScreen>

#include "platform/Screen.h"

namespace {
constexpr int referenceDepth = 24, referenceDpi = 96;

// The offscreen platform reports a made-up screen; it stands for none.
QScreen* realScreen() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return nullptr;
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return nullptr;
    return QGuiApplication::primaryScreen();
}
} // namespace

int ScreenColorDepth() {
    const QScreen* s = realScreen();
    return s && s->depth() > 0 ? s->depth() : referenceDepth;
}

int ScreenPixelsPerInch() {
    const QScreen* s = realScreen();
    // Adding 0.5 rounds to nearest, so 119.6 logical dpi gives 120.
    return s && s->logicalDotsPerInch() > 0 ? int(s->logicalDotsPerInch() + 0.5) : referenceDpi;
}
