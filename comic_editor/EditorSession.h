// What Pagefolio's window works on: the page (the canvas Diagram1 and the
// owner of every element on it) and the editor's state that the handlers
// share. The window owns one session and resets it first when it closes, so
// that no element outlives the widgets its handlers touch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TComponent;
class TDiagram;
class TDiagramBlock;
class TDiagramControl;

// The state the editor's handlers share. Only the session owns what these
// point to; currentBlock is cleared when its block leaves the page.
struct TEditorState {
    // The root of page templates and clip art: the program's own folder,
    // ending with '/'.
    std::string installFolder;
    // The panel or bubble the editor works on; not owned.
    TDiagramBlock* currentBlock = nullptr;
    // Mouse position and picture offsets at the last mouse-down on the page.
    int32_t panStartX = 0, panStartY = 0;
    int32_t panStartOffsetX = 0, panStartOffsetY = 0;
    // Size of the last unlocked panel the mouse moved over.
    int32_t panelWidth = 0, panelHeight = 0;
    // Set after a picture load: the next mouse move on the page only clears it.
    bool skipMouseMove = false;
};

class TEditorSession {
public:
    // installFolder: the folder templates and clip art are read from.
    explicit TEditorSession(std::string installFolder);
    ~TEditorSession();
    TEditorSession(const TEditorSession&) = delete;
    TEditorSession& operator=(const TEditorSession&) = delete;

    TDiagram& Diagram() const { return *diagram_; }
    // Owns the canvas and, through it, every element placed on the page.
    TComponent& PageOwner() const { return *owner_; }
    TEditorState& State() { return state_; }
    const TEditorState& State() const { return state_; }

    // A control is leaving the page: forget every reference to it.
    void Forget(const TDiagramControl* control);
    // Empties the page and the state (the install folder stays).
    void Reset();

private:
    std::unique_ptr<TComponent> owner_;
    TDiagram* diagram_;
    TEditorState state_;
};

// The folder Pagefolio reads its templates and clip art from: the folder of
// the running program, or PAGEFOLIO_HOME when set (tests), ending with '/'.
std::string PagefolioInstallFolder();
