// What the engine's small dialogs share: their font and fixed placement.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>

class QDialog;

// The stand-in for the original 8 pt dialog face: an Arial-metric sans at
// 11 pixels, so the captions fit the fixed layout.
QFont DialogFont();
// Sets font, tool-window border and centring on the screen.
void PrepareDialog(QDialog& dialog, const char* caption);
QLabel* PlaceLabel(QWidget* parent, int x, int y, const char* caption);
// OK (default, accepts) and Cancel (Escape, rejects).
QPushButton* PlaceOkButton(QDialog& dialog, int x, int y);
QPushButton* PlaceCancelButton(QDialog& dialog, int x, int y);
