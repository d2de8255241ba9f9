// The lettering fonts a comic page names are seldom installed on Linux. The
// page keeps the names as written; drawing falls back, through the font
// system's substitution table, to free comic-style fonts the setup installs,
// and the office fonts to metric-compatible ones.
#pragma once

#include <QString>
#include <QStringList>

// Enters the substitutes once per process; later calls do nothing.
void InstallLetteringFonts();
// The lettering names that get comic substitutes, as pages write them.
QStringList LetteringFontNames();
// The substitutes tried, in order, for a family that is not installed.
QStringList LetteringSubstitutes(const QString& family);
