// The "Aide" page's web-site button and the information that "Plus
// d'images..." gives before it re-applies the page-edit state.
#include "comic_editor/Unit1.h"
#include "platform/widgets/AdvGlowButton.h"

void TForm1::AdvGlowButton5Click() {
    // The result is not checked: without a browser nothing happens.
    if (OpenUrl) OpenUrl(QString::fromUtf8(kPagefolioSite));
}

void TForm1::AdvGlowButton4Click() {
    if (ShowInformation)
        ShowInformation(QStringLiteral(
            "Pour insérer plus d'images, editer la page et ajouter des nouvelles vignettes !"));
    // Re-applies the page-edit state as the button shows it, without
    // toggling the button.
    btnEditPageClick();
}
