/*
 * Runs generated programs against a shown diagram canvas and checks what the canvas promises after
 * each step. A program comes from a byte stream through Generate, or from replay text through
 * Decode. It holds a page seed, handlers that bind a canvas or element event to an action, and
 * weighted steps. TRun builds the page with its handlers disarmed, then hooks every canvas event
 * and, through the hooked element classes, every element notification into notify. After each
 * step, check tests the lists, anchored ends, group frames, Modified announcements and the
 * save/read-back round trip. RunApart runs a program in a forked child and classifies crashes and
 * hangs from its pipes and exit status; Shrink removes handlers and steps while a predicate still
 * reports the failure.
 */
#include "HandlerFuzz.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

#include "AnchorProbes.h"
#include "CanvasMouse.h"
#include "LineFixtures.h"
#include "ReadBack.h"
#include "diagram/CurveLines.h"
#include "diagram/GroupBlock.h"
#include "diagram/LineJoin.h"
#include "diagram/SideLine.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/CustomControl.h"
#include "platform/QtControl.h"
#include "platform/ScopeExit.h"

namespace handlerfuzz {

// Packs up to four bytes, first byte highest: the bytes 01 02 followed by the end of the data give
// 0x0102 = 258. With no bytes left it returns 0, so a short input still makes a whole program,
// with zeros from its end on.
uint32_t TByteChoices::Next() {
    uint32_t v = 0;
    for (int i = 0; i < 4 && at_ < size_; ++i)
        v = v << 8 | data_[at_++];
    return v;
}

const char* Name(TEvent e) {
    // Indexed by the event's value, so the names must follow TEvent's declaration order.
    static const char* const names[] = {"OnModified",
                                        "OnRemoveDControl",
                                        "OnInsertDControl",
                                        "OnInsertBlock",
                                        "OnInsertLink",
                                        "OnSelectDControl",
                                        "OnUnselectDControl",
                                        "OnSelectionChanging",
                                        "OnSelectionChanged",
                                        "OnLinkAdded",
                                        "OnLinkRemoved",
                                        "OnBeforeMove",
                                        "OnMoving",
                                        "OnAfterMove",
                                        "OnBeforeResize",
                                        "OnAfterResize",
                                        "OnDControlResizing",
                                        "OnDrawBlock",
                                        "OnDrawShape",
                                        "OnAfterDrawBlock",
                                        "OnBeforePaint",
                                        "OnAfterPaint",
                                        "OnGetSurroundPts",
                                        "OnDrawLinkPoint",
                                        "OnAcceptAnchor",
                                        "OnAcceptLink",
                                        "OnDControlMouseDown",
                                        "OnDControlMouseUp",
                                        "OnDControlMouseMove",
                                        "OnDControlClick",
                                        "OnBlockMouseEnter",
                                        "OnBlockMouseLeave",
                                        "element OnLinkAdded",
                                        "element OnLinkRemoved",
                                        "AfterBoundsChanged",
                                        "AngleChanged",
                                        "AnchorUpdated",
                                        "AnchorChanged",
                                        "SelectedChanged"};
    // Fails to compile when an event is added without a name here.
    static_assert(std::size(names) == size_t(TEvent::Count));
    return names[int(e)];
}

const char* Name(TAction a) {
    // Indexed by TAction's value, in its declaration order; the assertion below ties the length to
    // TAction::Count.
    static const char* const names[] = {"does nothing",          "frees its sender",
                                        "frees another control", "frees the selection",
                                        "frees everything",      "calls Clear",
                                        "deletes the selection", "pastes",
                                        "moves another block",   "throws"};
    static_assert(std::size(names) == size_t(TAction::Count));
    return names[int(a)];
}

const char* Name(TOp o) {
    // Indexed by TOp's value; also the op text that failures are keyed by in TOutcome::Key.
    static const char* const names[] = {
        "key move", "drag",         "handle drag", "group move", "resize",  "turn",  "add",
        "free",     "copy",         "paste",       "cut",        "delete",  "Clear", "group",
        "ungroup",  "KeepInBounds", "range shift", "repaint",    "PaintTo", "read"};
    static_assert(std::size(names) == size_t(TOp::Count));
    return names[int(o)];
}

TProgram Generate(TChoices& choices, int steps) {
    // Clear empties the page the rest of the program works on: it comes
    // rarely, by code and in handlers alike.
    static const int weights[] = {
        4, // key move
        4, // drag
        2, // handle drag
        3, // group move
        3, // resize
        3, // turn
        3, // add
        3, // free
        2, // copy
        3, // paste
        2, // cut
        3, // delete
        1, // Clear
        2, // group
        2, // ungroup
        2, // KeepInBounds
        2, // range shift
        2, // repaint
        2, // PaintTo
        2, // read
    };
    // One weight per op, so adding an op without a weight fails to compile.
    static_assert(std::size(weights) == size_t(TOp::Count));
    // The weights sum to 50, so Clear, with weight 1, is chosen for about one step in fifty.
    int total = 0;
    for (int w : weights)
        total += w;
    TProgram p;
    p.page = choices.Next();
    // Between one and five handlers, each taking its event, action, skip, repeat count and target
    // from the choices in that order.
    const int handlers = 1 + choices.Pick(5);
    for (int i = 0; i < handlers; ++i) {
        THandler h;
        h.event = TEvent(choices.Pick(int(TEvent::Count)));
        h.action = TAction(choices.Pick(int(TAction::Count)));
        // Skip is nonzero only when the first choice comes out 0, so most handlers act from the
        // first call of their event.
        h.skip = uint8_t(choices.Pick(3) == 0 ? choices.Pick(4) : 0);
        // Times is 1 or 2: the handler acts at most once or twice in one step.
        h.times = uint8_t(1 + choices.Pick(2));
        h.target = choices.Next();
        p.handlers.push_back(h);
    }
    for (int i = 0; i < steps; ++i) {
        TStep s;
        // Weighted pick: the draw is lowered by each op's weight until it falls below the current
        // one. Example: 9 passes key move (9 to 5), then drag (5 to 1), and stops at handle drag,
        // whose weight is 2.
        int w = choices.Pick(total), op = 0;
        while (w >= weights[op])
            w -= weights[op++];
        s.op = TOp(op);
        // Four raw words per step; each op in TRun::perform reads them in its own way (modulo,
        // division, halves).
        s.a = choices.Next();
        s.b = choices.Next();
        s.c = choices.Next();
        s.d = choices.Next();
        p.steps.push_back(s);
    }
    return p;
}

std::string Encode(const TProgram& p) {
    // Writes "p<page>", then " h<event>.<action>.<skip>.<times>.<target>" per handler, then "
    // s<op>.<a>.<b>.<c>.<d>" per step; Decode reads this form back.
    std::ostringstream out;
    out << "p" << p.page;
    for (const THandler& h : p.handlers)
        out << " h" << int(h.event) << "." << int(h.action) << "." << int(h.skip) << "."
            << int(h.times) << "." << h.target;
    for (const TStep& s : p.steps)
        out << " s" << int(s.op) << "." << s.a << "." << s.b << "." << s.c << "." << s.d;
    return out.str();
}

bool Decode(const std::string& text, TProgram& p) {
    // The result is reset first, so a rejected text never leaves part of an earlier program
    // behind.
    p = TProgram();
    std::istringstream in(text);
    std::string word;
    bool page = false;
    // Words may come in any order; handlers and steps each keep the order in which they appear,
    // and a second page word overwrites the first.
    while (in >> word) {
        unsigned long long v[5] = {};
        const char kind = word[0];
        // All five fields are parsed whatever the kind, and the count of fields matched decides
        // below whether the word fits its kind.
        const int n = std::sscanf(word.c_str() + 1, "%llu.%llu.%llu.%llu.%llu", &v[0], &v[1], &v[2],
                                  &v[3], &v[4]);
        if (kind == 'p' && n == 1) {
            p.page = uint32_t(v[0]);
            page = true;
        } else if (kind == 'h' && n == 5 && v[0] < size_t(TEvent::Count) &&
                   v[1] < size_t(TAction::Count)) {
            p.handlers.push_back(
                {TEvent(v[0]), TAction(v[1]), uint8_t(v[2]), uint8_t(v[3]), uint32_t(v[4])});
        } else if (kind == 's' && n == 5 && v[0] < size_t(TOp::Count)) {
            p.steps.push_back(
                {TOp(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]), uint32_t(v[4])});
        } else {
            // Any unknown kind letter or wrong field count rejects the whole text.
            return false;
        }
    }
    // True only when a page word was seen, so an empty text decodes to false.
    return page;
}

std::string TOutcome::Key() const {
    // An empty key means no failure, which lets callers group runs by key.
    if (!failed) return "";
    // Non-crash failures are keyed by kind and op, as in "anchors in drag"; crashes by kind and
    // what, the sanitizer words and frame that ReadReport found, whatever step hit them.
    if (kind != "crash") return kind + " in " + op;
    return kind + " " + what;
}

namespace {

// What a handler throws.
struct THandlerThrew : std::runtime_error {
    THandlerThrew() : std::runtime_error("le gestionnaire a levé une exception") {}
};

// Declared ahead because the form and Notify hold TRun pointers before the class is defined.
class TRun;

// The form owning the page; its controls find the running program through
// it, also the ones a paste or a read makes.
struct TFuzzForm : TTestForm {
    // Set by TRun::go only after the page is built and hooked, and cleared before the form goes,
    // so notifications reach the program only in between.
    TRun* run = nullptr;
    ~TFuzzForm() override {
        // Cleared before the components are freed, so notifications raised while they are
        // destroyed find no program to call.
        run = nullptr;
        DestroyComponents();
    }
};

// Declared here so the hooked classes below can call it; defined once TRun is complete.
void Notify(TDiagramControl* c, TEvent e, TDiagramControl* subject, TDiagramControl* other);

// The element an end hangs on: the owner of its anchor link point, or else the element it is
// loosely anchored to; null for a null point or a free end.
TDiagramControl* AnchorOf(TLinkPoint* p) {
    TLinkPoint* a = p ? p->AnchorLink() : nullptr;
    return a ? a->DControl() : p ? p->Anchor() : nullptr;
}

// The notification methods a block's subclass overrides, each after the
// inherited one, and the element's own link events.
template <class Base> class THookedBlock : public Base {
public:
    // The element's own link events are reported with the line as the other control, so a
    // FreeOther handler on them frees that line.
    THookedBlock() {
        this->OnLinkAdded = [this](TObject*, TCustomDiagramLine* l, TLinkPoint*) {
            Notify(this, TEvent::ElementLinkAdded, this, l);
        };
        this->OnLinkRemoved = [this](TObject*, TCustomDiagramLine* l, TLinkPoint*) {
            Notify(this, TEvent::ElementLinkRemoved, this, l);
        };
    }
    // The inherited notification runs first, so a handler sees the control as the base class left
    // it.
    void AfterBoundsChanged() override {
        Base::AfterBoundsChanged();
        Notify(this, TEvent::AfterBoundsChanged, this, nullptr);
    }
    void AngleChanged(double n, double o) override {
        Base::AngleChanged(n, o);
        Notify(this, TEvent::AngleChanged, this, nullptr);
    }
    void AnchorUpdated(TLinkPoint* p, int action) override {
        Base::AnchorUpdated(p, action);
        // The other control is the element the end hangs on after the update, which FreeOther
        // frees when it is still fresh or listed.
        Notify(this, TEvent::AnchorUpdated, this, AnchorOf(p));
    }
    void AnchorChanged(TLinkPoint* p) override {
        Base::AnchorChanged(p);
        Notify(this, TEvent::AnchorChanged, this, AnchorOf(p));
    }
    void SelectedChanged() override {
        Base::SelectedChanged();
        Notify(this, TEvent::SelectedChanged, this, nullptr);
    }
};

// Same hooks as blocks minus AfterBoundsChanged, which only the block hook reports.
template <class Base> class THookedLine : public Base {
public:
    THookedLine() {
        this->OnLinkAdded = [this](TObject*, TCustomDiagramLine* l, TLinkPoint*) {
            Notify(this, TEvent::ElementLinkAdded, this, l);
        };
        this->OnLinkRemoved = [this](TObject*, TCustomDiagramLine* l, TLinkPoint*) {
            Notify(this, TEvent::ElementLinkRemoved, this, l);
        };
    }
    void AngleChanged(double n, double o) override {
        Base::AngleChanged(n, o);
        Notify(this, TEvent::AngleChanged, this, nullptr);
    }
    void AnchorUpdated(TLinkPoint* p, int action) override {
        Base::AnchorUpdated(p, action);
        Notify(this, TEvent::AnchorUpdated, this, AnchorOf(p));
    }
    void AnchorChanged(TLinkPoint* p) override {
        Base::AnchorChanged(p);
        Notify(this, TEvent::AnchorChanged, this, AnchorOf(p));
    }
    void SelectedChanged() override {
        Base::SelectedChanged();
        Notify(this, TEvent::SelectedChanged, this, nullptr);
    }
};

// Gives each hooked class its own class description under its own name, parented on Base's, so
// CreateDControl can make it and RegisterHookedClasses can register it.
#define HOOKED_CLASS(Self, Hook, Base)                                                             \
    class Self : public Hook<Base> {                                                               \
    public:                                                                                        \
        static const TClass& StaticClass() {                                                       \
            static const TClass c =                                                                \
                DescribeClass<Self>(#Self, &Base::StaticClass(), [](auto&) {});                    \
            return c;                                                                              \
        }                                                                                          \
        const char* ClassName() const override { return #Self; }                                   \
        const TClass* ClassType() const override { return &StaticClass(); }                        \
    };

// Every control the run creates, by code, by paste or by reading back, is one of these eight
// classes, so every one reports to the program.
HOOKED_CLASS(TFuzzBlock, THookedBlock, TDiagramBlock)
HOOKED_CLASS(TFuzzGroup, THookedBlock, TGroupBlock)
HOOKED_CLASS(TFuzzJoin, THookedBlock, TDiagramLineJoin)
HOOKED_CLASS(TFuzzLine, THookedLine, TDiagramLine)
HOOKED_CLASS(TFuzzSideLine, THookedLine, TDiagramSideLine)
HOOKED_CLASS(TFuzzArc, THookedLine, TDiagramArc)
HOOKED_CLASS(TFuzzBezier, THookedLine, TDiagramBezier)
HOOKED_CLASS(TFuzzPolyLine, THookedLine, TDiagramPolyLine)
#undef HOOKED_CLASS

std::string Text(const TRect& r) {
    // Example: a rectangle from 10,20 to 40,60 reads "[10,20 30x40]".
    return "[" + std::to_string(r.Left) + "," + std::to_string(r.Top) + " " +
           std::to_string(r.Width()) + "x" + std::to_string(r.Height()) + "]";
}

// The shortest words for a control and where it stands.
std::string Describe(TDiagramControl* c) {
    // Groups are tested before blocks, as a group also matches the block cast; lines fall to the
    // last branch and show their handle points.
    std::string out = c->Name();
    if (auto* g = dynamic_cast<TBaseGroupBlock*>(c)) {
        out += " group " + Text(g->BlockRect()) + " of";
        for (TDiagramControl* m : g->Members()->Controls())
            out += " " + m->Name();
    } else if (auto* b = dynamic_cast<TCustomDiagramBlock*>(c)) {
        // A join is a block too; the cast only chooses the word.
        out += std::string(dynamic_cast<TDiagramLineJoin*>(c) ? " join " : " block ") +
               Text(b->BlockRect());
        if (b->Angle() != 0) out += " turned " + std::to_string(int(b->Angle()));
    } else {
        out += " from";
        for (TPoint p : handlePoints(c->Handles()))
            out += " " + Text(p);
    }
    for (int k = 0; k < c->LinkPoints()->Count(); ++k) {
        TLinkPoint* p = c->LinkPoints()->Items(k);
        // An end on a link point names element and point index; an end loosely anchored names the
        // element alone.
        if (TLinkPoint* a = p->AnchorLink())
            out += ", end " + std::to_string(k) + " on " + a->DControl()->Name() + "." +
                   std::to_string(a->Index());
        else if (p->Anchor())
            out += ", end " + std::to_string(k) + " on " + p->Anchor()->Name();
    }
    return out;
}

// Only so many handler actions in one step, and so deep: a handler whose
// action fires its own event again stops there.
constexpr int MaxActionsPerStep = 8;
// Depth counts nested handler actions: an action whose work fires an event that reaches a handler
// again adds one level, and the third level acts no further.
constexpr int MaxDepth = 3;

class TRun {
public:
    // The generator is seeded from the page word, so the same page word always builds the same
    // page; calls_ and fired_ hold one counter per handler.
    TRun(const TProgram& p, const std::function<void(const std::string&)>& trace)
        : program_(p), trace_(trace), random_(p.page), calls_(p.handlers.size()),
          fired_(p.handlers.size()) {}

    TOutcome go();
    void notify(TEvent e, TDiagramControl* subject, TDiagramControl* other);

private:
    // Held by reference: the program must outlive the run.
    const TProgram& program_;
    std::function<void(const std::string&)> trace_;
    TOutcome outcome_;
    std::mt19937 random_;
    // Owns the canvas through the form; left unfreed on a "lists" failure.
    std::unique_ptr<TFuzzForm> form_;
    TDiagram* d_ = nullptr;
    QWidget* w_ = nullptr;

    // True only while a step's perform runs; notify ignores every event while it is false,
    // including the build, the checks and the snapshot that each Modified takes.
    bool armed_ = false;
    // Per handler and per step: calls_ counts the handler's event, fired_ counts the actions it
    // took.
    std::vector<int> calls_, fired_;
    // Per step: actions taken by all handlers, current nesting, and throws by Throw handlers.
    int actions_ = 0, depth_ = 0, thrown_ = 0;
    // Modified events seen in this step; check demands at least one when the page text changed.
    int modifieds_ = 0;
    // The page text as the last Modified of the step found it.
    std::string announced_;
    // Exceptions that the control exception handler received rather than letting them reach the
    // step's caller.
    std::vector<std::exception_ptr> reported_;

    // Each line goes both to the outcome and to the live trace callback, when there is one.
    void say(const std::string& line) {
        outcome_.trace.push_back(line);
        if (trace_) trace_(line);
    }
    // False: the run stops there. A long run may pass over causes already
    // known (HANDLER_FUZZ_IGNORE=announce,groups) to reach what lies behind;
    // a canvas listing what is not on it is never passed over.
    bool fail(const std::string& kind, const std::string& what) {
        // True means go on: an ignored kind is passed over and leaves the outcome untouched;
        // "lists" is never ignored.
        if (kind != "lists" && ignored(kind)) return true;
        outcome_.failed = true;
        outcome_.kind = kind;
        outcome_.what = what;
        return false;
    }
    // Reads the environment on each call; the list is comma-separated and matched by exact kind.
    static bool ignored(const std::string& kind) {
        const char* list = std::getenv("HANDLER_FUZZ_IGNORE");
        if (!list) return false;
        std::istringstream in(list);
        for (std::string k; std::getline(in, k, ',');)
            if (k == kind) return true;
        return false;
    }
    // Uniform in 0..n-1, drawn from the page-seeded generator; n must be at least 1.
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random_)); }

    // --- the page
    std::vector<TDiagramControl*> all() const {
        // A snapshot of the canvas's list at call time.
        std::vector<TDiagramControl*> out;
        for (int i = 0; i < d_->DControlCount(); ++i)
            out.push_back(d_->GetDControl(i));
        return out;
    }
    bool listed(const TDiagramControl* c) const {
        for (int i = 0; i < d_->DControlCount(); ++i)
            if (d_->GetDControl(i) == c) return true;
        return false;
    }
    // Steps find controls by name again after anything that may run handlers, since a handler may
    // have freed them; the first control of that name wins.
    TDiagramControl* named(const std::string& name) const {
        for (TDiagramControl* c : all())
            if (c->Name() == name) return c;
        return nullptr;
    }
    // With looseOnly, group members are left out, leaving controls in no group, including the
    // groups themselves.
    template <class T> std::vector<T*> allOf(bool looseOnly = false) const {
        std::vector<T*> out;
        for (TDiagramControl* c : all())
            if (auto* t = dynamic_cast<T*>(c); t && (!looseOnly || !c->IsGroupMember()))
                out.push_back(t);
        return out;
    }
    template <class T> static T* choose(const std::vector<T*>& v, uint32_t k) {
        // k chooses modulo the count: 10 over 4 controls takes index 2. Null when the list is
        // empty.
        return v.empty() ? nullptr : v[k % v.size()];
    }
    // Every comparison of page texts goes through WithoutScroll.
    std::string pageText() { return WithoutScroll(SaveText(*d_)); }
    // A line moved without what it hangs on keeps its end where the move
    // took it, until that moves: where each anchored end's anchor stands
    // (its element, its point, its place), by "line.end", as the step found
    // them.
    std::map<std::string, std::string> anchorsBefore_;
    // Maps "line.end" to "element.point at x,y" for every end on a link point; loosely anchored
    // ends are not listed.
    std::map<std::string, std::string> anchorPlaces() const {
        std::map<std::string, std::string> out;
        for (TCustomDiagramLine* l : allOf<TCustomDiagramLine>())
            for (int k = 0; k < l->LinkPoints()->Count(); ++k)
                if (TLinkPoint* a = l->LinkPoints()->Items(k)->AnchorLink())
                    out[l->Name() + "." + std::to_string(k)] = a->DControl()->Name() + "." +
                                                               std::to_string(a->Index()) + " at " +
                                                               Text(At(a));
        return out;
    }
    std::string offAnchors() const;

    TFuzzBlock* addBlock(TRect r, int angle);
    TCustomDiagramLine* addLine(int kind, TPoint a, TPoint b);
    void anchorEnd(TCustomDiagramLine* l, int end, uint32_t k, bool loosely);
    void addGroup(const std::vector<std::string>& members);
    void build();
    void hook();

    // --- handlers
    void act(const THandler& h, TDiagramControl* subject, TDiagramControl* other, bool fresh);
    void freeByName(const std::vector<std::string>& names);

    // --- steps
    void selectLoose(uint32_t k, int count, const std::string& then);
    QPoint client(TPoint p) const {
        const TPoint q = d_->CanvasToClient(p);
        return QPoint(q.X, q.Y);
    }
    void perform(const TStep& s);
    bool check(const std::string& before);
};

TRun* RunOf(TDiagramControl* c) {
    auto* form = dynamic_cast<TFuzzForm*>(c->Owner());
    return form ? form->run : nullptr;
}

void Notify(TDiagramControl* c, TEvent e, TDiagramControl* subject, TDiagramControl* other) {
    if (TRun* run = RunOf(c)) run->notify(e, subject, other);
}

// --- the page -------------------------------------------------------------

TFuzzBlock* TRun::addBlock(TRect r, int angle) {
    // The three link points are the left, right and downward ones by their orientations; joins
    // choose among these three indices.
    auto* b = static_cast<TFuzzBlock*>(d_->CreateDControl(TFuzzBlock::StaticClass(), ""));
    b->SetBounds(r.Left, r.Top, r.Width(), r.Height());
    b->SetMinWidth(5);
    b->SetMinHeight(5);
    b->LinkPoints()->AddLinkPoint(0, 50, aoLeft);
    b->LinkPoints()->AddLinkPoint(100, 50, aoRight);
    b->LinkPoints()->AddLinkPoint(50, 100, aoDown);
    // Turned before joining the page, so the page's insert events already see the angle.
    if (angle) b->SetAngle(angle);
    // Joining the page last runs its insert events; build keeps the pointer, and only there do no
    // handlers act.
    b->SetDiagram(d_);
    return b;
}

TCustomDiagramLine* TRun::addLine(int kind, TPoint a, TPoint b) {
    static const TClass* const classes[] = {
        &TFuzzLine::StaticClass(), &TFuzzSideLine::StaticClass(), &TFuzzArc::StaticClass(),
        &TFuzzBezier::StaticClass(), &TFuzzPolyLine::StaticClass()};
    // kind modulo 5 picks straight, side, arc, Bezier or poly, the order of the kinds list in the
    // Add step.
    auto* l = static_cast<TCustomDiagramLine*>(d_->CreateDControl(*classes[kind % 5], ""));
    TLineEnds ends;
    ends.SourcePoint = a;
    ends.TargetPoint = b;
    l->BuildHandles(l->Handles(), ends);
    // A poly line gets three handles: the start, a point halfway across at the start's height, and
    // the end. From 0,0 to 100,40 that is 0,0, 50,0 and 100,40.
    if (kind % 5 == 4) {
        l->Handles()->Clear();
        for (TPoint p : {a, Point((a.X + b.X) / 2, a.Y), b})
            l->Handles()->AddHandle(p.X, p.Y, crSizeNWSE, 0, hsSize);
    }
    // Link points exist before the line joins the page, so anchoring can follow at once.
    l->EnsureLinkPoints();
    // Kept by name: joining the page runs handlers that may free the line.
    const std::string name = l->Name();
    l->SetDiagram(d_);
    // A handler may have freed it as it came.
    return dynamic_cast<TCustomDiagramLine*>(named(name));
}

// An end of the line onto a link point of a block or another line, or
// loosely onto a whole element.
void TRun::anchorEnd(TCustomDiagramLine* l, int end, uint32_t k, bool loosely) {
    // Candidates are every other control but groups, so a line may hang on a block, a join or
    // another line.
    std::vector<TDiagramControl*> to;
    for (TDiagramControl* c : all())
        if (c != l && !dynamic_cast<TBaseGroupBlock*>(c)) to.push_back(c);
    TDiagramControl* c = choose(to, k);
    // Nothing happens when there is no candidate or the line lacks that end.
    if (!c || l->LinkPoints()->Count() <= end) return;
    TLinkPoint* p = l->LinkPoints()->Items(end);
    // Loose when asked for or when the target has no link points; else k/7 picks the point, so
    // target and point vary apart. Example: k = 30 on a three-point block gives 30/7 = 4 and 4 mod
    // 3 = 1, point 1.
    if (loosely || c->LinkPoints()->Count() == 0)
        p->SetAnchor(c);
    else
        p->AnchorTo(c->LinkPoints()->Items(int(k / 7 % uint32_t(c->LinkPoints()->Count()))));
}

// The group's name is kept, since each step of its making may run handlers that free it.
void TRun::addGroup(const std::vector<std::string>& members) {
    auto* g = static_cast<TFuzzGroup*>(d_->CreateDControl(TFuzzGroup::StaticClass(), ""));
    const std::string name = g->Name();
    // A group left empty reads back no narrower than these. Set before it
    // comes: a property set by code tells the page nothing.
    g->SetMinWidth(0);
    g->SetMinHeight(0);
    g->SetDiagram(d_);
    // A handler told of its coming may have freed it.
    if (!dynamic_cast<TFuzzGroup*>(named(name))) return;
    // Both are looked up again each pass, because adding a member runs events whose handlers may
    // free the group or any member.
    for (const std::string& m : members) {
        auto* group = dynamic_cast<TFuzzGroup*>(named(name));
        TDiagramControl* member = named(m);
        if (!group) return;
        // A member already gone, or already in a group, is passed over.
        if (member && !member->IsGroupMember()) group->Members()->AddDControl(member);
    }
}

void TRun::build() {
    // Four to eight blocks, four to ten lines, up to two joins and one to three groups.
    const int blocks = 4 + pick(5), lines = 4 + pick(7), joins = pick(3), groups = 1 + pick(3);
    // Blocks from 30x30 to 119x89, moved from the origin to 20..719, 20..499; one in three gets a
    // turn of 15 times 0..23 degrees, which can still be 0.
    for (int i = 0; i < blocks; ++i)
        addBlock(Rect(0, 0, 30 + pick(90), 30 + pick(60)), pick(3) == 0 ? 15 * pick(24) : 0)
            ->MoveBy(20 + pick(700), 20 + pick(480));
    for (int i = 0; i < joins; ++i) {
        // Joins hang on a hooked block; at least four blocks exist by then.
        std::vector<TFuzzBlock*> on = allOf<TFuzzBlock>();
        auto* j = static_cast<TFuzzJoin*>(d_->CreateDControl(TFuzzJoin::StaticClass(), ""));
        j->SetBounds(20 + pick(700), 20 + pick(480), 20, 20);
        j->SetDiagram(d_);
        j->SetAnchor(choose(on, random_()));
        j->SetAnchorIndex(pick(3));
    }
    for (int i = 0; i < lines; ++i) {
        const TPoint a = Point(20 + pick(700), 20 + pick(480));
        const TPoint b = Point(20 + pick(700), 20 + pick(480));
        TCustomDiagramLine* l = addLine(pick(5), a, b);
        // Each end is anchored two times in three, loosely one time in six of those.
        for (int end = 0; end < 2; ++end)
            if (pick(3) != 0) anchorEnd(l, end, random_(), pick(6) == 0);
    }
    for (int i = 0; i < groups; ++i) {
        std::vector<std::string> loose;
        for (TDiagramControl* c : all())
            if (!c->IsGroupMember()) loose.push_back(c->Name());
        // Grouping stops when fewer than three loose controls remain.
        if (loose.size() < 3) break;
        std::shuffle(loose.begin(), loose.end(), random_);
        // After shuffling, the first two to four loose names form the group.
        loose.resize(size_t(2 + pick(3)));
        addGroup(loose);
    }
    // One page in four shows its link points, so paints also draw them and fire OnDrawLinkPoint.
    if (pick(4) == 0) d_->SetShowLinkPoints(true);
    // Something to paste from the start.
    selectLoose(random_(), 1 + pick(3), "");
    d_->CopyToClipboard();
    d_->UnselectAll();
}

void TRun::hook() {
    TDiagram& d = *d_;
    // on reports no subject; about passes the event's second argument, the control, as the
    // subject. The generic lambdas fit every event signature.
    auto on = [this](TEvent e) { return [this, e](auto&&...) { notify(e, nullptr, nullptr); }; };
    auto about = [this](TEvent e) {
        return [this, e](TObject*, auto* c, auto&&...) { notify(e, c, nullptr); };
    };
    d.OnModified = on(TEvent::Modified);
    d.OnRemoveDControl = about(TEvent::RemoveDControl);
    d.OnInsertDControl = about(TEvent::InsertDControl);
    d.OnInsertBlock = about(TEvent::InsertBlock);
    d.OnInsertLink = about(TEvent::InsertLink);
    d.OnSelectDControl = about(TEvent::SelectDControl);
    d.OnUnselectDControl = about(TEvent::UnselectDControl);
    d.OnSelectionChanging = on(TEvent::SelectionChanging);
    d.OnSelectionChanged = on(TEvent::SelectionChanged);
    d.OnLinkAdded = [this](TObject*, TDiagramControl* c, TCustomDiagramLine* l, TLinkPoint*) {
        notify(TEvent::LinkAdded, c, l);
    };
    d.OnLinkRemoved = [this](TObject*, TDiagramControl* c, TCustomDiagramLine* l, TLinkPoint*) {
        notify(TEvent::LinkRemoved, c, l);
    };
    d.OnBeforeMove = on(TEvent::BeforeMove);
    d.OnMoving = on(TEvent::Moving);
    d.OnAfterMove = on(TEvent::AfterMove);
    d.OnBeforeResize = on(TEvent::BeforeResize);
    d.OnAfterResize = on(TEvent::AfterResize);
    d.OnDControlResizing = on(TEvent::DControlResizing);
    d.OnDrawBlock = about(TEvent::DrawBlock);
    d.OnDrawShape = about(TEvent::DrawShape);
    d.OnAfterDrawBlock = about(TEvent::AfterDrawBlock);
    d.OnBeforePaint = on(TEvent::BeforePaint);
    d.OnAfterPaint = on(TEvent::AfterPaint);
    d.OnGetSurroundPts = about(TEvent::GetSurroundPts);
    // The point's element is the subject; a null point gives no subject.
    d.OnDrawLinkPoint = [this](TObject*, TCanvas*, TLinkPoint* p, TPoint, bool&) {
        notify(TEvent::DrawLinkPoint, p ? p->DControl() : nullptr, nullptr);
    };
    // The subject is the element whose end is being anchored, the other the element it would hang
    // on.
    d.OnAcceptAnchor = [this](TObject*, TLinkPoint* p, TLinkPoint* a, bool&) {
        notify(TEvent::AcceptAnchor, p ? p->DControl() : nullptr, a ? a->DControl() : nullptr);
    };
    d.OnAcceptLink = [this](TObject*, TCustomDiagramLine* l, TLinkPoint* a, TLinkPoint*, bool&) {
        notify(TEvent::AcceptLink, l, a ? a->DControl() : nullptr);
    };
    d.OnDControlMouseDown = about(TEvent::DControlMouseDown);
    d.OnDControlMouseUp = about(TEvent::DControlMouseUp);
    d.OnDControlMouseMove = about(TEvent::DControlMouseMove);
    d.OnDControlClick = about(TEvent::DControlClick);
    d.OnBlockMouseEnter = about(TEvent::BlockMouseEnter);
    d.OnBlockMouseLeave = about(TEvent::BlockMouseLeave);
}

// --- handlers -------------------------------------------------------------

void TRun::notify(TEvent e, TDiagramControl* subject, TDiagramControl* other) {
    // While disarmed, events fire no handler and count no Modified.
    if (!armed_) return;
    if (e == TEvent::Modified) {
        ++modifieds_;
        // What this Modified saw, before any handler acts on it.
        TemporaryChange<bool> quiet(armed_, false);
        // check later compares this with the step's final text, to see whether anything changed
        // after the last Modified.
        announced_ = pageText();
    }
    // Only the first handler acting on this event gets the engine's pointers as fresh; after any
    // action they may be gone.
    bool fresh = true;
    for (size_t i = 0; i < program_.handlers.size(); ++i) {
        const THandler& h = program_.handlers[i];
        if (h.event != e) continue;
        // Counted even when the handler is skipped, so skip counts this event's calls from the
        // step's start: skip 2 acts from the third call.
        const int call = calls_[i]++;
        // Also stops at eight actions in a step, or at the depth limit, whichever comes first.
        if (call < h.skip || fired_[i] >= h.times || actions_ >= MaxActionsPerStep ||
            depth_ >= MaxDepth)
            continue;
        ++fired_[i];
        ++actions_;
        ++depth_;
        // Depth falls back even when the action throws.
        ScopeExit leave([this] { --depth_; });
        act(h, subject, other, fresh);
        fresh = false;
    }
}

void TRun::freeByName(const std::vector<std::string>& names) {
    // By name, because freeing one control may run handlers that free others.
    for (const std::string& name : names)
        if (TDiagramControl* c = named(name)) d_->FreeDControl(c);
}

// subject and other are what the event named (FreeOther frees the other
// when there is one); fresh when no action ran since the engine passed
// them: a control the engine has just let go of is trusted only then.
void TRun::act(const THandler& h, TDiagramControl* subject, TDiagramControl* other, bool fresh) {
    TDiagram& d = *d_;
    switch (h.action) {
    case TAction::Nothing:
        break;
    case TAction::FreeSender:
        // A subject is freed only when fresh or still on the canvas's list.
        if (subject && (fresh || listed(subject))) d.FreeDControl(subject);
        break;
    case TAction::FreeOther: {
        if (other && (fresh || listed(other))) {
            d.FreeDControl(other);
            break;
        }
        std::vector<TDiagramControl*> others;
        for (TDiagramControl* c : all())
            if (c != subject) others.push_back(c);
        // Without a usable other, the target chooses among every control but the subject.
        if (TDiagramControl* c = choose(others, h.target)) d.FreeDControl(c);
        break;
    }
    case TAction::FreeSelection: {
        // Names are gathered before freeing, as each free can change the selection.
        std::vector<std::string> names;
        for (TDiagramControl* c : all())
            if (c->IsSelected()) names.push_back(c->Name());
        freeByName(names);
        break;
    }
    case TAction::FreeAll: {
        std::vector<std::string> names;
        for (TDiagramControl* c : all())
            names.push_back(c->Name());
        freeByName(names);
        break;
    }
    case TAction::Clear:
        d.Clear();
        break;
    case TAction::DeleteSelection:
        d.DeleteSelection();
        break;
    case TAction::Paste:
        d.PasteFromClipboard();
        break;
    case TAction::MoveBlock: {
        std::vector<TCustomDiagramBlock*> blocks;
        for (TCustomDiagramBlock* b : allOf<TCustomDiagramBlock>())
            if (b != subject) blocks.push_back(b);
        if (TCustomDiagramBlock* b = choose(blocks, h.target))
            b->MoveBy(int(h.target % 41) - 20, int(h.target / 41 % 41) - 20);
        break;
    }
    case TAction::Throw:
        // Counted first, so go can tell whether any throw reached the step or the exception
        // handler.
        ++thrown_;
        throw THandlerThrew();
    case TAction::Count:
        break;
    }
}

// --- steps ----------------------------------------------------------------

// Selects count controls that belong to no group, as clicks select them.
// A handler may free any of them as another is selected: each is found again
// by its name.
// The step is told (with then, what follows the selecting) before anything
// is selected, as a handler may fail the step from the first selection on.
void TRun::selectLoose(uint32_t k, int count, const std::string& then) {
    // Only names of controls in no group are candidates, and each name is chosen once.
    std::vector<std::string> loose;
    for (TDiagramControl* c : allOf<TDiagramControl>(true))
        loose.push_back(c->Name());
    std::vector<std::string> chosen;
    std::string names;
    for (int i = 0; i < count && !loose.empty(); ++i) {
        // Stride over what remains: k = 10 among five names takes index 0, then (10 + 7919) mod 4
        // = 1 among the four left.
        const size_t at = (k + uint32_t(i) * 7919u) % loose.size();
        names += (names.empty() ? "" : " ") + loose[at];
        chosen.push_back(loose[at]);
        loose.erase(loose.begin() + long(at));
    }
    // Said before the first selection, so the trace is complete even if a handler fails the step
    // there.
    if (!then.empty())
        say(std::to_string(outcome_.steps) + ". select " + (names.empty() ? "nothing" : names) +
            then);
    // Unselecting and each selection can run handlers; names are looked up again, and one freed
    // meanwhile is passed over.
    d_->UnselectAll();
    for (const std::string& name : chosen)
        if (TDiagramControl* c = named(name)) c->SetSelected(true);
}

void TRun::perform(const TStep& s) {
    TDiagram& d = *d_;
    // Offsets of -60..60 from b and c: 60 gives 0, while 0 and 121 both give -60.
    const int dx = int(s.b % 121) - 60, dy = int(s.c % 121) - 60;
    const std::string step = std::to_string(outcome_.steps) + ". ";
    switch (s.op) {
    case TOp::KeyMove: {
        // b mod 4 picks the arrow here, while b also gives the drag offsets of other ops.
        static const Qt::Key keys[] = {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down};
        static const char* const keyNames[] = {"Left", "Up", "Right", "Down"};
        const int times = 1 + int(s.c % 3);
        // One to three loose controls, then Ctrl with the arrow one to three times.
        selectLoose(s.a, 1 + int(s.d % 3),
                    std::string(", then Ctrl+") + keyNames[s.b % 4] + " x" + std::to_string(times));
        for (int i = 0; i < times; ++i)
            QTest::keyClick(w_, keys[s.b % 4], Qt::ControlModifier);
        break;
    }
    case TOp::Drag: {
        // Groups are blocks too but are not dragged here; a loose group ends the drag with nothing
        // done.
        TCustomDiagramBlock* b = choose(allOf<TCustomDiagramBlock>(true), s.a);
        if (!b || dynamic_cast<TBaseGroupBlock*>(b)) {
            say(step + "drag: no loose block");
            break;
        }
        const std::string name = b->Name();
        say(step + "unselect all, drag " + name + " by the mouse by " + std::to_string(dx) + "," +
            std::to_string(dy));
        d.UnselectAll();
        // Emptying the selection runs handlers, so the block is looked up again.
        b = dynamic_cast<TCustomDiagramBlock*>(named(name));
        if (!b) {
            say("   (" + name + " went as the selection was emptied)");
            break;
        }
        const TRect r = b->BlockRect();
        // Drags from the block's middle, converted to widget coordinates by the canvas.
        const QPoint from = client(Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
        const QPoint to = from + QPoint(dx, dy);
        const QRect window(0, 0, w_->width(), w_->height());
        // A drag starting or ending outside the widget is left out, as its events would miss the
        // canvas.
        if (!window.contains(from) || !window.contains(to)) {
            say("   (" + name + " is out of the window: nothing dragged)");
            break;
        }
        MouseDrag(w_, from, to);
        break;
    }
    case TOp::HandleDrag: {
        TCustomDiagramBlock* b = choose(allOf<TCustomDiagramBlock>(true), s.a);
        if (!b || b->Handles()->Count() == 0) {
            say(step + "handle drag: no block with handles");
            break;
        }
        const std::string name = b->Name();
        // The handle index is taken before selecting; a handler may shrink the handles, which the
        // check below catches.
        const int index = int(s.d % uint32_t(b->Handles()->Count()));
        say(step + "select " + name + " alone, drag its handle " + std::to_string(index) + " by " +
            std::to_string(dx / 2) + "," + std::to_string(dy / 2));
        d.UnselectAll();
        if (TDiagramControl* c = named(name)) c->SetSelected(true);
        b = dynamic_cast<TCustomDiagramBlock*>(named(name));
        if (!b || index >= b->Handles()->Count()) {
            say("   (" + name + " went as it was selected)");
            break;
        }
        TPoint at;
        b->Handles()->Items(index)->GetPosition(at);
        // Handles move by half the step's offsets, -30..30.
        const QPoint from = client(at), to = from + QPoint(dx / 2, dy / 2);
        const QRect window(0, 0, w_->width(), w_->height());
        if (!window.contains(from) || !window.contains(to)) {
            say("   (the handle is out of the window: nothing dragged)");
            break;
        }
        MouseDrag(w_, from, to);
        break;
    }
    case TOp::GroupMove: {
        // A group is preferred; without one any control is moved by code.
        TDiagramControl* c = choose(allOf<TBaseGroupBlock>(), s.a);
        if (!c) c = choose(all(), s.a);
        if (!c) {
            say(step + "group move: an empty page");
            break;
        }
        say(step + "move " + c->Name() + " by code by " + std::to_string(dx) + "," +
            std::to_string(dy));
        c->MoveBy(dx, dy);
        break;
    }
    case TOp::Resize: {
        TCustomDiagramBlock* b = choose(allOf<TCustomDiagramBlock>(), s.a);
        if (!b) {
            say(step + "resize: no block");
            break;
        }
        const TRect r = b->BlockRect();
        // Width and height shift by -30..30 but stay at least 10: width 40 with d mod 61 = 0 gives
        // 10, and 60 gives 70.
        const int width = std::max(10, r.Width() + int(s.d % 61) - 30);
        const int height = std::max(10, r.Height() + int(s.d / 61 % 61) - 30);
        say(step + "SetBounds of " + b->Name() + " to " +
            Text(Rect(r.Left + dx / 2, r.Top + dy / 2, r.Left + dx / 2 + width,
                      r.Top + dy / 2 + height)));
        // The corner moves by half the offsets; groups can be chosen, unlike in the drags.
        b->SetBounds(r.Left + dx / 2, r.Top + dy / 2, width, height);
        break;
    }
    case TOp::Turn: {
        TCustomDiagramBlock* b = choose(allOf<TCustomDiagramBlock>(), s.a);
        if (!b) {
            say(step + "turn: no block");
            break;
        }
        // 0 to 345 in steps of 15, from b mod 24.
        const int angle = 15 * int(s.b % 24);
        say(step + "SetAngle of " + b->Name() + " to " + std::to_string(angle));
        b->SetAngle(angle);
        break;
    }
    case TOp::Add: {
        // The start point spans 20..719, 20..499; one add in three is a 40x30 block.
        const TPoint a = Point(20 + int(s.b % 700), 20 + int(s.c % 480));
        if (s.d % 3 == 0) {
            say(step + "add a block at " + Text(a) + " by code");
            addBlock(Rect(a.X, a.Y, a.X + 40, a.Y + 30), 0);
            break;
        }
        // A line's end lies at the step's offsets from its start.
        const TPoint b = Point(a.X + dx, a.Y + dy);
        static const char* const kinds[] = {"straight", "side", "arc", "Bezier", "poly"};
        say(step + "add a " + kinds[s.d % 5] + " line " + Text(a) + " " + Text(b) +
            " by code, its ends anchored");
        if (TCustomDiagramLine* l = addLine(int(s.d % 5), a, b)) {
            const std::string name = l->Name();
            // The start hangs loosely when d mod 7 is 0; the end's target comes from a/3, and
            // hangs loosely too if that target has no link points.
            anchorEnd(l, 0, s.a, s.d % 7 == 0);
            // Anchoring the start can run handlers that free the line, so it is found again.
            if (TDiagramControl* again = named(name))
                anchorEnd(static_cast<TCustomDiagramLine*>(again), 1, s.a / 3, false);
        }
        break;
    }
    case TOp::Free: {
        TDiagramControl* c = choose(all(), s.a);
        if (!c) {
            say(step + "free: an empty page");
            break;
        }
        say(step + "FreeDControl " + c->Name());
        d.FreeDControl(c);
        break;
    }
    case TOp::Copy:
        // Copy selects one to four loose controls; cut and delete one to three.
        selectLoose(s.a, 1 + int(s.d % 4), ", copy");
        d.CopyToClipboard();
        break;
    case TOp::Paste:
        say(step + "paste");
        d.PasteFromClipboard();
        break;
    case TOp::Cut:
        selectLoose(s.a, 1 + int(s.d % 3), ", cut");
        d.CutToClipboard();
        break;
    case TOp::Delete:
        selectLoose(s.a, 1 + int(s.d % 3), ", delete");
        d.DeleteSelection();
        break;
    case TOp::Clear:
        say(step + "Clear");
        d.Clear();
        break;
    case TOp::Group: {
        std::vector<TDiagramControl*> loose = allOf<TDiagramControl>(true);
        if (loose.size() < 2) {
            say(step + "group: fewer than two loose controls");
            break;
        }
        std::vector<std::string> members;
        std::string names;
        // Two to four members, chosen with the same stride as selectLoose; names go to the trace
        // before any handler can run.
        for (int i = 0; i < 2 + int(s.d % 3) && !loose.empty(); ++i) {
            const size_t at = (s.a + uint32_t(i) * 7919u) % loose.size();
            members.push_back(loose[at]->Name());
            names += " " + loose[at]->Name();
            loose.erase(loose.begin() + long(at));
        }
        say(step + "group" + names + " by code");
        addGroup(members);
        break;
    }
    case TOp::Ungroup: {
        TBaseGroupBlock* g = choose(allOf<TBaseGroupBlock>(), s.a);
        if (!g) {
            say(step + "ungroup: no group");
            break;
        }
        // Odd d frees the group; even d empties its member list and leaves the group on the page.
        if (s.d % 2) {
            say(step + "ungroup " + g->Name() + " by freeing it");
            d.FreeDControl(g);
        } else {
            say(step + "ungroup " + g->Name() + " by emptying its members");
            g->Members()->Clear();
        }
        break;
    }
    case TOp::KeepInBounds: {
        selectLoose(s.a, 1 + int(s.d % 2),
                    ", move it by code to " + std::to_string(-int(s.b % 80)) + "," +
                        std::to_string(-int(s.c % 80)) + " past the top left, KeepInBounds");
        // Gathered after selecting, since handlers may have changed the selection meanwhile.
        std::vector<std::string> selected;
        for (TDiagramControl* c : all())
            if (c->IsSelected() && !c->IsGroupMember()) selected.push_back(c->Name());
        for (const std::string& name : selected)
            if (TDiagramControl* c = named(name)) {
                TRect r;
                c->GetExtentRect(r);
                // Puts the extent's top left at -(b mod 80), -(c mod 80): left 100 with b = 30
                // moves by -130 to -30.
                c->MoveBy(-r.Left - int(s.b % 80), -r.Top - int(s.c % 80));
            }
        // Called once after all moves, with what stands past the top left.
        d.KeepInBounds();
        break;
    }
    case TOp::RangeShift: {
        TDiagramControl* c = choose(allOf<TDiagramControl>(true), s.a);
        if (!c) {
            say(step + "range shift: an empty page");
            break;
        }
        say(step + "move " + c->Name() + " by code past the top left, UpdateScrollRange");
        TRect r;
        c->GetExtentRect(r);
        // Puts the extent's top left 10 to 69 past each edge, so the content stays past the top
        // left after the scroll range is updated.
        c->MoveBy(-r.Left - 10 - int(s.b % 60), -r.Top - 10 - int(s.c % 60));
        d.UpdateScrollRange();
        break;
    }
    case TOp::Repaint:
        say(step + "repaint the window");
        w_->repaint();
        break;
    case TOp::PaintTo: {
        say(step + "PaintTo a bitmap");
        TBitmap bmp(320, 240);
        // Odd d paints as for the screen, even d as for export.
        d.PaintTo(*bmp.Canvas(), s.d % 2 ? ptScreen : ptExport);
        break;
    }
    case TOp::Read: {
        say(step + "save the text and load it");
        const std::string text = SaveText(d);
        // Loads over the same canvas, replacing the page with what its own text reads back as.
        LoadText(d, text);
        break;
    }
    case TOp::Count:
        break;
    }
}

// Every line end anchored away from the point it hangs on, but one whose
// anchor has not moved since the step began: its line moved without it.
std::string TRun::offAnchors() const {
    // Unlike OffAnchors in AnchorProbes, an end whose anchor stands unchanged since the step began
    // is excused.
    const std::map<std::string, std::string> now = anchorPlaces();
    std::string out;
    for (TCustomDiagramLine* l : allOf<TCustomDiagramLine>())
        for (int k = 0; k < l->LinkPoints()->Count(); ++k) {
            TLinkPoint* p = l->LinkPoints()->Items(k);
            TLinkPoint* a = p->AnchorLink();
            // Only ends on link points are measured; loose anchors have no point to stand on.
            if (!a || At(p) == At(a)) continue;
            const std::string end = l->Name() + "." + std::to_string(k);
            // Excused only when element, point and place all match the step's start.
            if (auto was = anchorsBefore_.find(end);
                was != anchorsBefore_.end() && was->second == now.at(end))
                continue;
            out += " " + end + " at " + Text(At(p)) + ", its anchor at " + Text(At(a));
        }
    return out;
}

// The promises, once the step is over; before is the page's text as the
// step found it.
bool TRun::check(const std::string& before) {
    // Order matters: list faults end the check at once, as everything after reads the lists;
    // anchors, groups, announcements and read-back follow, each ignorable.
    TDiagram& d = *d_;
    std::set<const TDiagramControl*> seen;
    for (TDiagramControl* c : all()) {
        // A control met twice is a "lists" failure; the set then serves as the canvas's membership
        // below.
        if (!seen.insert(c).second) return fail("lists", "the canvas lists a control twice");
        if (c->Diagram() != &d) return fail("lists", "the canvas lists a control not on it");
    }
    // Every selected control must be on the canvas's list.
    for (int i = 0; i < d.SelectedCount(); ++i)
        if (!seen.contains(d.GetSelected(i)))
            return fail("lists", "the selection holds a control not on the canvas");

    std::string off = offAnchors();
    for (TDiagramControl* c : all()) {
        for (int k = 0; k < c->LinkPoints()->Count(); ++k) {
            TLinkPoint* p = c->LinkPoints()->Items(k);
            // An end hanging on an unlisted control is reported with the anchor faults, not as a
            // list fault.
            if (p->Anchor() && !seen.contains(p->Anchor()))
                off += " " + c->Name() + "." + std::to_string(k) + " hangs on a control gone";
        }
        // A member whose group is gone ends the check as a "lists" failure.
        if (c->ParentGroup() && !seen.contains(c->ParentGroup()))
            return fail("lists", c->Name() + " is a member of a group gone");
    }
    // When anchors are ignored, the check goes on to the groups.
    if (!off.empty() && !fail("anchors", off)) return false;

    for (TBaseGroupBlock* g : allOf<TBaseGroupBlock>()) {
        for (TDiagramControl* m : g->Members()->Controls())
            if (!seen.contains(m)) return fail("lists", g->Name() + " holds a member gone");
        // An empty group has no frame to compare with.
        if (g->Members()->Count() == 0) continue;
        // A group must stand exactly on its members' frame, computed at the group's angle.
        const TRect framed = CalcControlListRect(*g->Members(), false, g->Angle());
        if (!(g->BlockRect() == framed) &&
            !fail("groups", g->Name() + " stands at " + Text(g->BlockRect()) +
                                ", its members' frame is " + Text(framed)))
            return false;
    }

    const std::string now = pageText();
    // A changed page needs a Modified, and the last Modified must have seen the final text;
    // otherwise something changed after the last announcement.
    if (now != before) {
        if (modifieds_ == 0 && !fail("announce", "the page changed without Modified")) return false;
        std::string diff = modifieds_ > 0 ? FirstDifference(announced_, now) : "";
        if (!diff.empty()) {
            // Renames the two side labels of FirstDifference's text, so the failure names the last
            // Modified's view and the final one.
            diff.replace(diff.find("saved:   "), 9, "Modified saw: ");
            diff.replace(diff.find("read back: "), 11, "then:         ");
            if (!fail("announce", "the page changed after the last Modified: " + diff))
                return false;
        }
    }

    // A page with controls past the top left is not read back, and the step passes this part.
    if (d.DControlCount() > 0 && (d.ContentLeft() < 0 || d.ContentTop() < 0)) return true;
    const std::string saved = SaveText(d);
    // The saved text must equal the text after ReadBack, both without the scroll part.
    const std::string diff = FirstDifference(WithoutScroll(saved), WithoutScroll(ReadBack(saved)));
    return diff.empty() || fail("read back", diff);
}

TOutcome TRun::go() {
    // Registered on each run, so paste and reading back can recreate the hooked classes.
    RegisterHookedClasses();
    // Every run starts with an empty clipboard; build then copies into it.
    QGuiApplication::clipboard()->clear();
    // Exceptions handed to the control exception handler are kept for the step to classify; the
    // handler is removed when go returns.
    SetControlExceptionHandler([this](std::exception_ptr e) { reported_.push_back(e); });
    ScopeExit unhandled([] { SetControlExceptionHandler(nullptr); });
    form_ = std::make_unique<TFuzzForm>();
    d_ = form_->diagram;
    w_ = TControlAccess::Widget(*d_);
    // The canvas is sized and its window shown and exposed before building, so the mouse steps
    // have a widget to reach.
    d_->SetBounds(0, 0, 900, 600);
    w_->window()->show();
    if (!QTest::qWaitForWindowExposed(w_)) {
        fail("build", "the window was never shown");
        return outcome_;
    }
    // Built with no handler able to act, as run is still null and the events disarmed.
    try {
        build();
    } catch (const std::exception& e) {
        fail("build", e.what());
        return outcome_;
    }
    say("the page:");
    for (TDiagramControl* c : all())
        say("  " + Describe(c));
    say("the handlers:");
    // Skip shows as the first call that acts: skip 2 prints "from its call 3". Targets are printed
    // only for actions that use them.
    for (const THandler& h : program_.handlers)
        say("  " + std::string(Name(h.event)) +
            (h.skip ? " from its call " + std::to_string(h.skip + 1) : "") + " " + Name(h.action) +
            (h.times > 1 ? ", twice a step" : "") +
            (h.action == TAction::FreeOther || h.action == TAction::MoveBlock
                 ? " (#" + std::to_string(h.target) + ")"
                 : ""));
    say("the steps:");
    // From here the hooked controls reach this run, still disarmed until a step performs.
    form_->run = this;
    hook();
    std::string before = pageText();
    // The page as built keeps every promise too: what the steps break is
    // theirs.
    outcome_.op = "build";
    if (!check(before)) {
        // Left unfreed, as after a step that breaks the lists.
        if (outcome_.kind == "lists") (void)form_.release();
        return outcome_;
    }
    anchorsBefore_ = anchorPlaces();
    for (const TStep& s : program_.steps) {
        ++outcome_.steps;
        outcome_.op = Name(s.op);
        // Counters start over each step, so skip, times and the action limit apply per step.
        std::fill(calls_.begin(), calls_.end(), 0);
        std::fill(fired_.begin(), fired_.end(), 0);
        // The depth is reset too, since a throw leaves notify through its ScopeExit only.
        actions_ = depth_ = thrown_ = modifieds_ = 0;
        reported_.clear();
        int caught = 0;
        std::string other;
        // Armed around perform alone, so the checks below run no handler.
        armed_ = true;
        try {
            perform(s);
        } catch (const THandlerThrew&) {
            ++caught;
        } catch (const Exception& e) {
            other = e.Message;
        } catch (const std::exception& e) {
            other = e.what();
        }
        armed_ = false;
        // Exceptions given to the exception handler are classified the same way as those that
        // reached the step.
        for (const std::exception_ptr& e : reported_) {
            try {
                std::rethrow_exception(e);
            } catch (const THandlerThrew&) {
                ++caught;
            } catch (const Exception& e) {
                other = e.Message;
            } catch (const std::exception& e) {
                other = e.what();
            }
        }
        bool kept = true;
        // A foreign exception fails the step; else a handler throw must reach either the step or
        // the exception handler.
        if (!other.empty())
            kept = fail("exception", "the step raised \"" + other + "\"");
        else if (thrown_ > 0 && caught == 0)
            kept = fail("exception", "a handler threw and the caller heard nothing");
        // The promises are checked only when the exception check passed or its kind is ignored.
        kept = kept && check(before);
        if (!kept) {
            // A canvas that lists a control not on it can be freed neither
            // by Clear nor by its owner: leave it.
            if (outcome_.kind == "lists") (void)form_.release();
            return outcome_;
        }
        // The next step is judged against the page and anchors as this one left them.
        before = pageText();
        anchorsBefore_ = anchorPlaces();
    }
    // Cleared before the form goes, so its destruction reaches no handler.
    form_->run = nullptr;
    form_.reset();
    return outcome_;
}

// The sanitizer's words and the first frame of the report in the engine or
// the class library, from what the child wrote on its error output.
void ReadReport(const std::string& err, TOutcome& o) {
    // Takes the first AddressSanitizer or undefined-behaviour error line; lines before it are
    // dropped.
    std::istringstream in(err);
    std::string line, words, frame;
    std::vector<std::string> lines;
    // The report down to a few frames past the first one in engine code.
    int after = -1;
    // After the first frame in engine or platform code outside the tests, six more lines are read
    // and the rest is dropped.
    while (std::getline(in, line) && after < 6) {
        if (words.empty()) {
            size_t at = line.find("ERROR: AddressSanitizer: ");
            if (at != std::string::npos) {
                // Keeps the error's name: "ERROR: AddressSanitizer: heap-use-after-free on address
                // ..." gives "heap-use-after-free".
                words = line.substr(at + 25);
                words = words.substr(0, words.find(" on "));
            } else if ((at = line.find("runtime error: ")) != std::string::npos) {
                words = line.substr(at + 15);
                words = words.substr(0, words.find(" address"));
            }
        }
        if (words.empty()) continue;
        lines.push_back(line);
        if (after >= 0) {
            ++after;
        } else if (line.find(" in ") != std::string::npos &&
                   (line.find("/diagram/") != std::string::npos ||
                    line.find("/platform/") != std::string::npos) &&
                   line.find("/tests/") == std::string::npos) {
            // The frame keeps what follows " in ": function with arguments, then its file.
            frame = line.substr(line.find(" in ") + 4);
            after = 0;
        }
    }
    // Without sanitizer words, a terminate message still names the cause and keeps up to 300
    // characters of the report.
    if (words.empty() && err.find("terminate called") != std::string::npos) {
        o.what = "std::terminate: an exception left a frame that may not throw";
        o.report = err.substr(err.find("terminate called"), 300) + "\n";
        return;
    }
    if (words.empty()) return;
    // "Foo::Bar(int) /x/diagram/Foo.cpp:12" gives the function "Foo::Bar" and the file
    // "/x/diagram/Foo.cpp:12", its last word.
    std::string function = frame.substr(0, frame.find('('));
    const size_t file = frame.rfind(' ');
    o.what =
        words + " in " + function + (file != std::string::npos ? " " + frame.substr(file + 1) : "");
    for (const std::string& l : lines)
        o.report += l + "\n";
}

} // namespace

// Registers all eight hooked classes by their descriptions.
void RegisterHookedClasses() {
    RegisterClass(TFuzzBlock::StaticClass());
    RegisterClass(TFuzzGroup::StaticClass());
    RegisterClass(TFuzzJoin::StaticClass());
    RegisterClass(TFuzzLine::StaticClass());
    RegisterClass(TFuzzSideLine::StaticClass());
    RegisterClass(TFuzzArc::StaticClass());
    RegisterClass(TFuzzBezier::StaticClass());
    RegisterClass(TFuzzPolyLine::StaticClass());
}

// Runs in this process: a crash here ends the caller too, as opposed to RunApart.
TOutcome Run(const TProgram& p, const std::function<void(const std::string&)>& trace) {
    TRun run(p, trace);
    return run.go();
}

// The child writes each trace line as "T line", the outcome as "F kind" and
// "W what" lines; a newline in a line is written as a tab.
TOutcome RunApart(const TProgram& p, int timeoutSeconds) {
    int out[2], err[2];
    // Without pipes it runs in this process with no trace callback.
    if (pipe(out) != 0 || pipe(err) != 0) return Run(p);
    // Output buffered before the fork would otherwise be written by both processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        close(err[0]);
        // The child's error output, where sanitizer reports go, reaches the parent through the
        // error pipe.
        dup2(err[1], 2);
        // No core files; the alarm then ends a run that outlives the timeout by SIGALRM, reported
        // as a hang.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        alarm(unsigned(timeoutSeconds));
        auto send = [&](char tag, std::string line) {
            std::replace(line.begin(), line.end(), '\n', '\t');
            line = std::string(1, tag) + " " + line + "\n";
            // Loops over partial writes and gives up on an error.
            for (size_t at = 0; at < line.size();) {
                const ssize_t n = write(out[1], line.data() + at, line.size() - at);
                if (n <= 0) break;
                at += size_t(n);
            }
        };
        TOutcome o = Run(p, [&](const std::string& line) { send('T', line); });
        if (o.failed) {
            send('F', o.kind);
            send('W', o.what);
            send('O', o.op);
        }
        // The end line is written only when Run returned, so its absence means the child died
        // before that.
        send('E', std::to_string(o.steps));
        // Leaves without running exit handlers or destructors of the copied parent state.
        _exit(0);
    }
    close(out[1]);
    close(err[1]);
    std::string text, errors;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    char buffer[8192];
    // Both pipes are read as they fill, so a child writing much to either never blocks; the loop
    // ends once both have closed.
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? text : errors).append(buffer, size_t(n));
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    TOutcome o;
    bool ended = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 2) continue;
        std::string rest = line.substr(2);
        std::replace(rest.begin(), rest.end(), '\t', '\n');
        switch (line[0]) {
        case 'T':
            o.trace.push_back(rest);
            // Trace lines beginning with a digit are step lines, so a crash leaves steps at the
            // last step announced: "12. paste" gives 12.
            if (rest.size() > 2 && std::isdigit(static_cast<unsigned char>(rest[0])))
                o.steps = std::atoi(rest.c_str());
            break;
        case 'F':
            o.failed = true;
            o.kind = rest;
            break;
        case 'W':
            o.what = rest;
            break;
        case 'O':
            o.op = rest;
            break;
        case 'E':
            ended = true;
            o.steps = std::atoi(rest.c_str());
            break;
        }
    }
    // A missing end line or any abnormal exit overrides what the child reported, as a hang on
    // SIGALRM and a crash otherwise.
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        o.failed = true;
        const bool timedOut = WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM;
        o.kind = timedOut ? "hang" : "crash";
        o.what = WIFSIGNALED(status) ? std::string(strsignal(WTERMSIG(status)))
                                     : "exit status " + std::to_string(WEXITSTATUS(status));
        if (!timedOut) ReadReport(errors, o);
        // With no sanitizer or terminate report, the last 4000 bytes of error output stand as the
        // report.
        if (o.report.empty() && !errors.empty())
            o.report = errors.substr(errors.size() > 4000 ? errors.size() - 4000 : 0);
    }
    return o;
}

// Each call of fails spends one try; whatever has been dropped when tries run out is final.
TProgram Shrink(const TProgram& p, const std::function<bool(const TProgram&)>& fails, int tries) {
    // Steps and handlers as one list of parts, dropped in chunks halving
    // down to one part at a time, over again while a pass drops anything.
    struct TPart {
        bool step;
        size_t index;
    };
    std::vector<TPart> parts;
    // Handlers come first in the list, and make keeps each kind's order, so a shrunk program runs
    // its parts as the original did.
    for (size_t i = 0; i < p.handlers.size(); ++i)
        parts.push_back({false, i});
    for (size_t i = 0; i < p.steps.size(); ++i)
        parts.push_back({true, i});
    // The page word always stays, so the page built is the same.
    const auto make = [&](const std::vector<TPart>& kept) {
        TProgram q;
        q.page = p.page;
        for (const TPart& part : kept)
            if (part.step)
                q.steps.push_back(p.steps[part.index]);
            else
                q.handlers.push_back(p.handlers[part.index]);
        return q;
    };
    // A failure after step k needs nothing after it.
    for (bool dropped = true; dropped && tries > 0;) {
        dropped = false;
        // Chunks start at half the parts, at least one, and halve: eight parts try chunks of 4, 2,
        // then 1.
        for (size_t chunk = std::max<size_t>(1, parts.size() / 2); chunk >= 1 && tries > 0;
             chunk /= 2) {
            for (size_t at = 0; at < parts.size() && tries > 0;) {
                std::vector<TPart> kept(parts.begin(), parts.begin() + long(at));
                kept.insert(kept.end(), parts.begin() + long(std::min(parts.size(), at + chunk)),
                            parts.end());
                --tries;
                // After a drop the position stays, as the following parts have moved into it;
                // after a keep it advances by the chunk.
                if (fails(make(kept))) {
                    parts = std::move(kept);
                    dropped = true;
                } else {
                    at += chunk;
                }
            }
            // After the one-part pass, another round starts only if something was dropped.
            if (chunk == 1) break;
        }
    }
    return make(parts);
}

std::string Describe(const TProgram& p, const TOutcome& o) {
    // The header, the indented trace, any sanitizer report, then a replay line carrying Encode's
    // text.
    std::string out = o.kind + " after step " + std::to_string(o.steps) + ": " + o.what + "\n";
    for (const std::string& line : o.trace)
        out += "  " + line + "\n";
    if (!o.report.empty()) out += o.report;
    out += "replay: HANDLER_FUZZ_PROGRAM='" + Encode(p) + "'\n";
    return out;
}

} // namespace handlerfuzz
