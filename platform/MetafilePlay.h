#pragma once
// INTERNAL: the two players behind PlayMetafile and ReadMetafileFacts.
#include <QRectF>
#include <cstdint>
#include <span>

#include "platform/MetafilePlayer.h"

namespace mfplay {
TMetafileFacts emfFacts(std::span<const uint8_t> bytes);
void playEmf(std::span<const uint8_t> bytes, TPlayTarget* target);
struct WmfLayout {
    size_t start = 0; // the 18-byte metafile header
    QRect box;
    int inch = 1440;
    bool placeable = false;
};
WmfLayout wmfLayout(std::span<const uint8_t> bytes);
// Plays a Windows metafile; frameOut receives the frame of a plain one (from
// its window records), plainFrame gives it when playing a plain one.
void playWmf(std::span<const uint8_t> bytes, TPlayTarget* target, QRectF* frameOut,
             const QRectF* plainFrame);
} // namespace mfplay
