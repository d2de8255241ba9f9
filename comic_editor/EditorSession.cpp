/*
 * Owns the page canvas through a root component and keeps the state the handlers share; Reset and
 * the destructor empty both, and only the install folder survives a Reset.
 */
#include "comic_editor/EditorSession.h"

#include "diagram/Diagram.h"

#include <QCoreApplication>
#include <QDir>
#include <utility>

TEditorSession::TEditorSession(std::string installFolder)
    : owner_(std::make_unique<TComponent>()), diagram_(owner_->CreateComponent<TDiagram>()) {
    diagram_->SetName("Diagram1");
    state_.installFolder = std::move(installFolder);
}

TEditorSession::~TEditorSession() {
    Reset();
}

void TEditorSession::Forget(const TDiagramControl* control) {
    if (control && static_cast<const TDiagramControl*>(state_.currentBlock) == control)
        state_.currentBlock = nullptr;
}

void TEditorSession::Reset() {
    // No handler of the window may run on a page being taken down.
    diagram_->Clear();
    TEditorState fresh;
    fresh.installFolder = std::move(state_.installFolder);
    state_ = std::move(fresh);
}

std::string PagefolioInstallFolder() {
    QString folder = qEnvironmentVariable("PAGEFOLIO_HOME");
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
    folder = QDir::fromNativeSeparators(folder);
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder.toStdString();
}
