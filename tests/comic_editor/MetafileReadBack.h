#pragma once
// A metafile drawn by an independent reader, ImageMagick, at 72 dots an
// inch: three quarters of the page's pixels. (Asked for another density it
// misplaces pictures.)
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

struct TReadBack {
    QImage drawn;   // null when not drawn
    QString skip;   // why the reader could not be asked
    QString failed; // what the reader said when it failed
};

inline TReadBack DrawnByImageMagick(const QString& wmf) {
    TReadBack r;
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty()) {
        r.skip = QStringLiteral("ImageMagick's convert is not installed");
        return r;
    }
    const QString png = wmf + QStringLiteral(".png");
    QProcess p;
    p.start(QStringLiteral("convert"), {wmf, QStringLiteral("PNG24:") + png});
    if (!p.waitForFinished(60000)) {
        r.failed = QStringLiteral("convert did not finish");
        return r;
    }
    const QByteArray errors = p.readAllStandardError();
    if (p.exitCode() != 0 && errors.contains("no decode delegate"))
        r.skip = QStringLiteral("ImageMagick cannot read WMF here");
    else if (p.exitCode() != 0)
        r.failed = QString::fromUtf8(errors);
    else
        r.drawn = QImage(png).convertToFormat(QImage::Format_RGB32);
    return r;
}
