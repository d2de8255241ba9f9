#pragma once
// Random pages, random operations and random handlers on the canvas's
// events and on its elements' notification methods, with the promises the
// engine keeps checked after every operation: nothing freed is read (the
// sanitizer build stops at such a use), the canvas lists only its own
// controls, every anchored end lies on its anchor, every group frames its
// members, a change is announced and the last Modified saw the page as it
// stays, what a handler throws reaches the caller, and the page reads back as
// saved. A program is plain data (the page's seed, the handlers, the steps),
// so that a failing one can be shrunk by dropping steps and handlers and
// printed as readable steps. The test program runs fixed seeds; the fuzz
// target in tools/fuzz runs the fuzzer's bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace handlerfuzz {

// Where a program's choices come from.
class TChoices {
public:
    virtual ~TChoices() = default;
    virtual uint32_t Next() = 0;
    int Pick(int n) { return n <= 0 ? 0 : int(Next() % uint32_t(n)); }
};

class TSeededChoices : public TChoices {
public:
    explicit TSeededChoices(uint32_t seed) : random_(seed) {}
    uint32_t Next() override { return uint32_t(random_()); }

private:
    std::mt19937 random_;
};

// The fuzzer's bytes, four to a choice; zeros once they run out.
class TByteChoices : public TChoices {
public:
    TByteChoices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t Next() override;

private:
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

// What a handler listens to: the canvas's events, an element's own link
// events, and the notification methods the page's blocks and lines override.
enum class TEvent : uint8_t {
    Modified,
    RemoveDControl,
    InsertDControl,
    InsertBlock,
    InsertLink,
    SelectDControl,
    UnselectDControl,
    SelectionChanging,
    SelectionChanged,
    LinkAdded,
    LinkRemoved,
    BeforeMove,
    Moving,
    AfterMove,
    BeforeResize,
    AfterResize,
    DControlResizing,
    DrawBlock,
    DrawShape,
    AfterDrawBlock,
    BeforePaint,
    AfterPaint,
    GetSurroundPts,
    DrawLinkPoint,
    AcceptAnchor,
    AcceptLink,
    DControlMouseDown,
    DControlMouseUp,
    DControlMouseMove,
    DControlClick,
    BlockMouseEnter,
    BlockMouseLeave,
    ElementLinkAdded,
    ElementLinkRemoved,
    AfterBoundsChanged,
    AngleChanged,
    AnchorUpdated,
    AnchorChanged,
    SelectedChanged,
    Count
};

enum class TAction : uint8_t {
    Nothing,
    FreeSender,
    FreeOther,
    FreeSelection,
    FreeAll,
    Clear,
    DeleteSelection,
    Paste,
    MoveBlock,
    Throw,
    Count
};

enum class TOp : uint8_t {
    KeyMove,
    Drag,
    HandleDrag,
    GroupMove,
    Resize,
    Turn,
    Add,
    Free,
    Copy,
    Paste,
    Cut,
    Delete,
    Clear,
    Group,
    Ungroup,
    KeepInBounds,
    RangeShift,
    Repaint,
    PaintTo,
    Read,
    Count
};

const char* Name(TEvent e);
const char* Name(TAction a);
const char* Name(TOp o);

// Acts from its skip-th call on, at most times times in one step; target
// picks the other control it works on.
struct THandler {
    TEvent event = TEvent::Modified;
    TAction action = TAction::Nothing;
    uint8_t skip = 0, times = 1;
    uint32_t target = 0;
};

// An operation; its numbers pick the controls it works on and its amounts.
struct TStep {
    TOp op = TOp::Repaint;
    uint32_t a = 0, b = 0, c = 0, d = 0;
};

struct TProgram {
    uint32_t page = 0;
    std::vector<THandler> handlers;
    std::vector<TStep> steps;
};

TProgram Generate(TChoices& choices, int steps);

// One line per program, to hand a shrunk program back to the test
// (HANDLER_FUZZ_PROGRAM) and read it again.
std::string Encode(const TProgram& p);
bool Decode(const std::string& text, TProgram& p);

struct TOutcome {
    bool failed = false;
    // The promise broken ("crash", "hang", "lists", "anchors", "groups",
    // "announce", "exception", "read back"), and what shows it.
    std::string kind, what;
    // For a crash: the sanitizer's report, from its first line to the
    // first frame in the engine or the class library.
    std::string report;
    // The page as built, the handlers and the steps as they ran, readable;
    // the last step is the one after which, or in which, it failed.
    std::vector<std::string> trace;
    int steps = 0;
    // The operation of the step that failed.
    std::string op;
    // Failures of the same cause share a key: the kind and the operation,
    // and for a crash the sanitizer's words and the first engine frame.
    std::string Key() const;
};

// The classes of the page, registered by name so that paste and read can
// make them. Called by Run too.
void RegisterHookedClasses();

// Runs the program in this process; each trace line is passed to trace as
// it is written. A use of freed memory ends the process here.
TOutcome Run(const TProgram& p, const std::function<void(const std::string&)>& trace = {});

// Runs the program in a child process forked from this one, which ends
// after timeoutSeconds at the latest: a crash or a hang is a failure like a
// broken promise.
TOutcome RunApart(const TProgram& p, int timeoutSeconds = 60);

// The program with as few steps and handlers as delta debugging finds that
// still fails by fails; at most tries runs of fails.
TProgram Shrink(const TProgram& p, const std::function<bool(const TProgram&)>& fails,
                int tries = 400);

// The outcome as a reader wants it: the failure, the page, the handlers and
// the steps, and the line that replays it.
std::string Describe(const TProgram& p, const TOutcome& o);

} // namespace handlerfuzz
