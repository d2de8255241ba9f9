#include "comic_editor/PageTemplates.h"

#include "diagram/Diagram.h"
#include "platform/Properties.h"
#include "platform/Streams.h"

std::string PageTemplateFileName(const std::string& installFolder, const std::string& name) {
    return installFolder + "planches/" + name + ".dgr";
}

std::string PageTemplateName(int panels, int toolIndex) {
    return std::to_string(panels) + "/" + std::to_string(toolIndex + 1);
}

namespace {
// The page's owner stand-in for the trial load.
struct TScratchPage : TComponent {
    TDiagram* diagram = CreateComponent<TDiagram>();
    ~TScratchPage() override { DestroyComponents(); }
};
} // namespace

std::unique_ptr<TMemoryStream> ReadPageTemplate(const std::string& fileName) {
    // Templates are made of plain blocks: their class must be known by name.
    if (!GetClass(TDiagramBlock::StaticClass().Name())) RegisterClass(TDiagramBlock::StaticClass());
    auto document = std::make_unique<TMemoryStream>();
    document->LoadFromFile(fileName);
    TScratchPage scratch;
    try {
        scratch.diagram->LoadFromStream(*document, true);
    } catch (const Exception& e) {
        // The reader's message says what and on which line; the file is ours
        // to name.
        throw Exception("Modèle de planche « " + fileName + " » illisible : " + e.Message);
    }
    document->SetPosition(0);
    return document;
}

void MarkTemplatePanels(TDiagram& diagram) {
    for (int i = 0; i < diagram.BlockCount(); ++i) {
        TCustomDiagramBlock* block = diagram.GetBlock(i);
        block->SetRestrictions(block->Restrictions() +
                               TControlRestrictions{crNoDelete, crNoSelect});
        block->SetTag(1);
    }
}

void ApplyPageTemplate(TDiagram& diagram, TMemoryStream& document) {
    document.SetPosition(0);
    diagram.LoadFromStream(document, true);
    diagram.ClearUndoStack();
    MarkTemplatePanels(diagram);
    diagram.SnapGrid()->SetActive(false);
    diagram.SnapGrid()->SetVisible(false);
    diagram.SetHandlesStyle(hsVisio);
}
