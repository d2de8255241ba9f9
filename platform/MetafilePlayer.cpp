/*
 * Works out a metafile's kind from its first bytes and sends it to the matching player. Enhanced
 * files go to the EMF code, and files starting 0xD7 0xCD go to wmfLayout and playWmf. Anything
 * else of 18 bytes or more is played as a Windows metafile whose frame comes from a first pass
 * with no target.
 */
#include "platform/MetafilePlayer.h"

#include "platform/Codecs.h"
#include "platform/MetafileDc.h"
#include "platform/MetafilePlay.h"

using namespace mfplay;

TMetafileFacts ReadMetafileFacts(std::span<const uint8_t> bytes) {
    const TImageFormat fmt = SniffImageFormat(bytes.data(), bytes.size());
    if (fmt == TImageFormat::Emf) return emfFacts(bytes);
    if (bytes.size() >= 4 && bytes[0] == 0xD7 && bytes[1] == 0xCD) {
        const WmfLayout w = wmfLayout(bytes);
        TMetafileFacts f;
        f.Enhanced = false;
        // The box's far edges are one past the frame: a box 1441 wide gives a frame 1440 wide,
        // which at 1440 per inch is 96 pixels and 2540 hundredths of a millimetre.
        f.Frame =
            QRectF(w.box.topLeft(), QSizeF(w.box.width() - 1, w.box.height() - 1)).normalized();
        if (f.Frame.isEmpty()) fail("dimensions nulles");
        f.Width = MulDiv(int(f.Frame.width()), 96, w.inch);
        f.Height = MulDiv(int(f.Frame.height()), 96, w.inch);
        f.MMWidth = MulDiv(int(f.Frame.width()), 2540, w.inch);
        f.MMHeight = MulDiv(int(f.Frame.height()), 2540, w.inch);
        return f;
    }
    if (bytes.size() >= 18) {
        TMetafileFacts f;
        f.Enhanced = false;
        QRectF frame;
        playWmf(bytes, nullptr, &frame, nullptr);
        f.Frame = frame.normalized();
        // This frame is counted at 1440 per inch, and each size is at least one pixel.
        f.Width = std::max(1, int(std::lround(f.Frame.width() * 96 / 1440)));
        f.Height = std::max(1, int(std::lround(f.Frame.height() * 96 / 1440)));
        f.MMWidth = MulDiv(f.Width, 2540, 96);
        f.MMHeight = MulDiv(f.Height, 2540, 96);
        return f;
    }
    throw EInvalidGraphic("Métafichier incorrect : format inconnu");
}

void PlayMetafile(std::span<const uint8_t> bytes, TPlayTarget* target) {
    if (SniffImageFormat(bytes.data(), bytes.size()) == TImageFormat::Emf)
        playEmf(bytes, target);
    else if (bytes.size() >= 4 && bytes[0] == 0xD7 && bytes[1] == 0xCD)
        playWmf(bytes, target, nullptr, nullptr);
    else {
        // The first pass only finds the frame; the second draws with it.
        QRectF frame;
        playWmf(bytes, nullptr, &frame, nullptr);
        playWmf(bytes, target, nullptr, &frame);
    }
}
