// Page-edit mode: while btnEditPage is down the panels are edited as plain
// blocks and the buttons that add and delete panels show.
#include "comic_editor/Unit1.h"
#include "platform/widgets/AdvGlowButton.h"

void TForm1::btnEditPageClick() {
    VignettesContainer->setVisible(btnEditPage->isChecked());
    // FIXME: entering and leaving the mode (the canvas handlers swapped, the
    // restrictions of panels and bubbles) comes with the page templates.
}
