// Metafiles written by other programs from the SVG drawings beside them
// (tools/metafile_corpus), played and compared with those drawings as an
// independent SVG renderer draws them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "platform/Graphics.h"
#include "platform/Metafile.h"
#include "platform/QtBridge.h"

namespace {

struct Difference {
    double meanPerChannel = 0; // 0..255
    double strongShare = 0;    // share of pixels off by more than a quarter in some channel
};

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    int64_t sum = 0, strong = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int dr = std::abs(qRed(p) - qRed(q)), dg = std::abs(qGreen(p) - qGreen(q)),
                      db = std::abs(qBlue(p) - qBlue(q));
            sum += dr + dg + db;
            strong += std::max({dr, dg, db}) > 64;
        }
    const double n = double(a.width()) * a.height();
    d.meanPerChannel = double(sum) / (3 * n);
    d.strongShare = double(strong) / n;
    return d;
}

// The box of what is drawn: pixels away from white.
QRect inkBox(const QImage& img) {
    int l = img.width(), t = img.height(), r = -1, b = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (std::min({qRed(p), qGreen(p), qBlue(p)}) < 224) {
                l = std::min(l, x), r = std::max(r, x);
                t = std::min(t, y), b = std::max(b, y);
            }
        }
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

TEST(MetafileCorpus, OtherProgramsFilesLookLikeTheirDrawings) {
    const QDir dir(QStringLiteral(GRIMASKA_SAMPLE_DIR "/metafiles/corpus"));
    const QStringList files =
        dir.entryList({QStringLiteral("*.emf"), QStringLiteral("*.wmf")}, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 18);
    for (const QString& name : files) {
        // lo_shapes_emf.emf: writer, drawing, format.
        const QString drawing = name.section(u'_', 1, 1);
        const QImage ref = QImage(dir.filePath(drawing + QStringLiteral(".png")))
                               .convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(ref.isNull()) << drawing.toStdString();
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray raw = f.readAll();
        TMetafile m;
        ASSERT_NO_THROW(m.LoadFromBytes(std::vector<uint8_t>(raw.begin(), raw.end())))
            << name.toStdString();
        TBitmap bmp(ref.width(), ref.height());
        m.Draw(*bmp.Canvas(), {0, 0, ref.width(), ref.height()});
        const QImage got = TCanvasAccess::Image(bmp).convertToFormat(QImage::Format_RGB32);
        // Writers frame a drawing by what it holds, not by the page it was
        // drawn on: both are compared over what is drawn.
        const QRect gotBox = inkBox(got), refBox = inkBox(ref);
        ASSERT_FALSE(gotBox.isEmpty()) << name.toStdString();
        const QImage refIn =
            ref.copy(refBox).scaled(gotBox.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const Difference d = compare(got.copy(gotBox), refIn);
        // Edges land a fraction of a pixel apart after the writers' own
        // rounding; a lost picture, hole, gradient or string costs far more.
        EXPECT_LT(d.meanPerChannel, 14) << name.toStdString();
        EXPECT_LT(d.strongShare, 0.12) << name.toStdString();
    }
}

} // namespace
