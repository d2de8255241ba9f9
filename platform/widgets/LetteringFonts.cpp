#include "platform/widgets/LetteringFonts.h"

#include <QFont>
#include <utility>

namespace {
// Bold display lettering, hand lettering, script-like lettering: each name
// gets the free face closest in spirit, then the general comic faces.
const QStringList kDisplay{QStringLiteral("Tomson Talks"), QStringLiteral("Humor Sans"),
                           QStringLiteral("Comic Neue")};
const QStringList kHand{QStringLiteral("Humor Sans"), QStringLiteral("Comic Neue"),
                        QStringLiteral("Tomson Talks")};
const QStringList kMarker{QStringLiteral("Steve"), QStringLiteral("Humor Sans"),
                          QStringLiteral("Comic Neue")};
const QStringList kScript{QStringLiteral("Delphine"), QStringLiteral("Breip"),
                          QStringLiteral("Comic Neue")};
const QStringList kRound{QStringLiteral("Comic Neue"), QStringLiteral("Humor Sans")};
const QStringList kScrawl{QStringLiteral("Breip"), QStringLiteral("Humor Sans"),
                          QStringLiteral("Comic Neue")};

const std::pair<const char*, const QStringList*> kTable[] = {
    {"BadaBoom BB", &kDisplay},     {"BlamBlam BB", &kHand},        {"Quorvin Script", &kScript},
    {"Char BB", &kMarker},          {"Crashcourse BB", &kDisplay},  {"Damn Noisy Kids", &kScrawl},
    {"Geek a byte 2", &kHand},      {"Gwibble", &kScript},          {"Keelhauled BB", &kMarker},
    {"MaroonedOnMars BB", &kRound}, {"Oh Crud BB", &kScrawl},       {"PottyMouth BB", &kHand},
    {"SmackAttack BB", &kDisplay},  {"Spectre Verde BB", &kMarker}, {"Zud Juice", &kRound},
    {"Comic Sans Ms", &kRound},     {"Comic Sans MS", &kRound},
};
} // namespace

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
