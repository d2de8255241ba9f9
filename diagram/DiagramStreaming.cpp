// Diagram documents: the canvas as the root of a component stream, its
// controls as child objects.
#include "diagram/DiagramCanvas.h"
#include "diagram/GroupBlock.h"
#include "platform/ComponentStreams.h"
#include "platform/ScopeExit.h"

namespace {

// While a document is written or read the canvas carries no name, so the
// root line has none; the name comes back whatever happens.
class TNameCleared {
public:
    explicit TNameCleared(TDiagram& d) : diagram_(d), name_(d.Name()) { d.SetName(""); }
    ~TNameCleared() {
        try {
            diagram_.SetName(name_);
        } catch (const Exception&) {
            // A control read from the document took the name; the canvas
            // stays unnamed rather than raise from here.
        }
    }
    TNameCleared(const TNameCleared&) = delete;
    TNameCleared& operator=(const TNameCleared&) = delete;

private:
    TDiagram& diagram_;
    std::string name_;
};

class TStreamingScope {
public:
    explicit TStreamingScope(TDiagram& d) : diagram_(d) { d.BeginStreaming(); }
    ~TStreamingScope() { diagram_.EndStreaming(); }
    TStreamingScope(const TStreamingScope&) = delete;
    TStreamingScope& operator=(const TStreamingScope&) = delete;

private:
    TDiagram& diagram_;
};

// The text from the stream's position to its end, parsed where it lies when
// the stream is in memory: a page's pictures make it large.
TStreamObject ReadTextTree(TStream& stream) {
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        const int64_t at = memory->Position();
        const std::string_view text(reinterpret_cast<const char*>(memory->Memory()) + at,
                                    size_t(memory->Size() - at));
        memory->Seek(0, soEnd);
        return TextToTree(text);
    }
    const TBytes bytes = ReadRemainingBytes(stream);
    return TextToTree(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

void TDiagram::GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) {
    TCustomControl::GetChildren(proc, root);
    if (writeClipControls_) {
        for (int i = 0; i < controls_.Count(); ++i)
            if (controls_[i]->Name().starts_with(clipPrefix_)) proc(controls_[i]);
        return;
    }
    if (!writeAllControls_ && !ComponentState().Contains(csDesigning)) return;
    for (int i = 0; i < controls_.Count(); ++i)
        proc(controls_[i]);
}

void TDiagram::SaveToStream(TStream& stream, bool textForm) {
    writeAllControls_ = true;
    struct TClearFlag {
        bool& flag;
        ~TClearFlag() { flag = false; }
    } clearFlag{writeAllControls_};
    TNameCleared unnamed(*this);
    if (textForm) {
        WriteComponentText(stream, *this);
        return;
    }
    // The binary form is written straight from the controls: every editing
    // step takes one of these for the undo history.
    TBytes bytes = ComponentToBinary(*this);
    auto* memory = dynamic_cast<TMemoryStream*>(&stream);
    if (memory && memory->Size() == 0 && memory->Position() == 0) {
        memory->SetBytes(std::move(bytes));
        memory->Seek(0, soEnd);
    } else {
        stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    }
}

void TDiagram::LoadFromStream(TStream& stream, bool textForm) {
    TStreamingScope streaming(*this);
    // The whole document is parsed, and every control in it built, before
    // the canvas is touched: a broken document leaves the page as it was.
    const TStreamObject tree =
        textForm ? ReadTextTree(stream) : BinaryToTree(ReadRemainingBytes(stream));
    CheckGroupMembership(tree);
    TNameCleared unnamed(*this);
    TStagedTreeRead read(tree, *this);
    // The controls now on the page go with Clear, so their names are free;
    // any other component of the form keeps its own.
    TComponent* owner = Owner();
    read.Build([&](const std::string& name) {
        TComponent* holder = owner ? owner->FindComponent(name) : FindComponent(name);
        auto* control = dynamic_cast<TDiagramControl*>(holder);
        return holder && !(control && control->Diagram() == this);
    });
    {
        std::unique_ptr<TPersistent> standIn = TempDiagramClass().NewInstance();
        read.ApplyRootProps(*standIn);
    }
    Clear();
    // Whatever happens now, the canvas does not stay flagged as loading.
    ScopeExit endLoading([this] {
        if (Loading()) TComponent::Loaded();
    });
    read.ApplyRootProps(*this);
    // Clear left the rulers at the zoom of the page before it, which a page
    // at that same factor does not change: they take this page's now.
    zoomRulers();
    // What hangs on the controls read follows once they are all loaded, in
    // one round: a handler it tells may free one of them, which then no
    // longer runs its own loading.
    std::vector<TDiagramControl*> held;
    for (TComponent* c : read.Built())
        if (auto* control = dynamic_cast<TDiagramControl*>(c)) held.push_back(control);
    changeStep_.Hold(std::move(held), [&] { read.Commit(); });
}

void TDiagram::SaveToFile(const std::string& fileName) {
    TMemoryStream text;
    SaveToStream(text, true);
    WriteFileAtomic(fileName, text.Memory(), size_t(text.Size()));
}

void TDiagram::LoadFromFile(const std::string& fileName) {
    TMemoryStream file;
    file.LoadFromFile(fileName);
    LoadFromStream(file, true);
    ClearUndoStack();
}

void TDiagramControl::ReadState(const std::function<void()>& readData, TComponent* parent) {
    TComponent::ReadState(readData, parent);
    if (auto* d = dynamic_cast<TDiagram*>(parent)) SetDiagram(d);
}
