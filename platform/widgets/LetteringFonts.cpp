#include "platform/widgets/LetteringFonts.h"

#include <QFont>
#include <utility>

namespace {
// Bold display lettering, hand lettering, marker lettering, script, round
// and scrawled lettering: each name gets the free face closest in spirit,
// then the general comic face. Every face here draws all the letters French
// writes (accented capitals, Œ œ, « ») itself: a face lacking them would
// draw each accented letter in another font, in the middle of a word. And
// every face spaces its lines at most a quarter wider than its size: Steve,
// whose line height is three times its size, and Kaushan Script, nearly one
// and a half, push the first or last of four lines across a default speech
// bubble's outline, so they stand in for nothing.
const QStringList kDisplay{QStringLiteral("Comic Neue")};
const QStringList kHand{QStringLiteral("Comic Neue")};
const QStringList kMarker{QStringLiteral("Lobster Two"), QStringLiteral("Comic Neue")};
const QStringList kScript{QStringLiteral("Dancing Script"), QStringLiteral("Comic Neue")};
const QStringList kRound{QStringLiteral("Comic Neue")};
const QStringList kScrawl{QStringLiteral("Lobster Two"), QStringLiteral("Comic Neue")};

const std::pair<const char*, const QStringList*> kTable[] = {
    {"BadaBoom BB", &kDisplay},     {"BlamBlam BB", &kHand},        {"Quorvin Script", &kScript},
    {"Char BB", &kMarker},          {"Crashcourse BB", &kDisplay},  {"Damn Noisy Kids", &kScrawl},
    {"Geek a byte 2", &kHand},      {"Gwibble", &kScript},          {"Keelhauled BB", &kMarker},
    {"MaroonedOnMars BB", &kRound}, {"Oh Crud BB", &kScrawl},       {"PottyMouth BB", &kHand},
    {"SmackAttack BB", &kDisplay},  {"Spectre Verde BB", &kMarker}, {"Zud Juice", &kRound},
    {"Comic Sans Ms", &kRound},     {"Comic Sans MS", &kRound},
};
} // namespace

QStringList LetteringFontNames() {
    QStringList names;
    for (const auto& [name, faces] : kTable)
        names << QLatin1String(name);
    return names;
}

QStringList LetteringSubstitutes(const QString& family) {
    for (const auto& [name, faces] : kTable)
        if (family.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return *faces;
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    // No free face has Verdana's metrics; DejaVu Sans shares its wide,
    // open design and comes closest.
    if (family.compare(QLatin1String("Verdana"), Qt::CaseInsensitive) == 0)
        return {QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")};
    return {};
}

void InstallLetteringFonts() {
    static const bool installed = [] {
        for (const auto& [name, faces] : kTable)
            QFont::insertSubstitutions(name, *faces);
        for (const char* name : {"Arial", "Verdana"})
            QFont::insertSubstitutions(name, LetteringSubstitutes(QLatin1String(name)));
        return true;
    }();
    (void)installed;
}
