// Page templates: the seven selectors of "Planche dessin", their pictures,
// and the load of a template as the new page.
#include "comic_editor/PageTemplates.h"
#include "comic_editor/Unit1.h"
#include "diagram/Diagram.h"
#include "platform/Streams.h"
#include "platform/widgets/AdvGlowButton.h"
#include "platform/widgets/OfficeSelectors.h"

#include <QFile>
#include <QImage>

void TForm1::wireTemplates() {
    TAdvOfficeToolSelector* selectors[] = {AdvOfficeToolSelector11, AdvOfficeToolSelector1,
                                           AdvOfficeToolSelector2,  AdvOfficeToolSelector3,
                                           AdvOfficeToolSelector4,  AdvOfficeToolSelector5,
                                           AdvOfficeToolSelector6};
    const std::string& folder = session_->State().installFolder;
    for (int n = 1; n <= 7; ++n) {
        TAdvOfficeToolSelector* s = selectors[n - 1];
        s->OnSelect = [this, n](int index) { AdvOfficeToolSelectorSelect(n, index); };
        // The pictures lie beside the templates they show.
        for (int m = 1; m <= 4 && m <= s->ToolCount(); ++m) {
            const std::string file =
                folder + "planches/" + std::to_string(n) + "/" + std::to_string(m) + ".png";
            QImage picture(QString::fromStdString(file));
            if (!picture.isNull()) s->SetToolPicture(m - 1, picture);
        }
    }
}

void TForm1::AdvOfficeToolSelectorSelect(int panels, int toolIndex) {
    loadPageTemplate(PageTemplateName(panels, toolIndex));
}

void TForm1::loadPageTemplate(const std::string& name) {
    // Read and checked whole first: a missing or broken template raises here
    // and the page stays as it was.
    std::unique_ptr<TMemoryStream> document =
        ReadPageTemplate(PageTemplateFileName(session_->State().installFolder, name));
    if (!mayDiscardPage()) return;
    btnEditPage->setEnabled(true);
    hidePanelInfo();
    Diagram1->Clear();
    enablePages();
    ApplyPageTemplate(*Diagram1, *document);
    syncZoomBar();
    Diagram1->Redraw();
    markPageSaved();
}
