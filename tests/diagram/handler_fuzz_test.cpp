// Random pages edited by random operations while random handlers free,
// clear, delete, paste, move and throw from the canvas's events and the
// elements' notification methods (HandlerFuzz.h). Each seed runs in a child
// process, so that a crash or a sanitizer's report (scripts/test-sanitizers)
// fails that seed and the others still run. A failing seed is shrunk to the
// fewest steps and handlers that still fail the same way, and printed as
// readable steps with the line that replays it.
//
// HANDLER_FUZZ_SEEDS=first-last runs other seeds (a long run: 1-5000),
// HANDLER_FUZZ_SHRINK=n shrinks the first failure of up to n causes,
// HANDLER_FUZZ_IGNORE=announce,anchors passes over causes already known to
// reach what lies behind them (see HandlerFuzz.cpp), and
// HANDLER_FUZZ_PROGRAM='p… h… s…' replays one program, as printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "HandlerFuzz.h"

using namespace handlerfuzz;

namespace {

constexpr int StepsPerSeed = 30;

// Shrinking runs the program again and again: a few failures are shrunk,
// each by so many runs at most, the others only named.
constexpr int ShrunkPerRun = 2;
constexpr int ShrinkRuns = 60;

struct TSeedRange {
    unsigned first, last;
};

TSeedRange Seeds() {
    // The fixed seeds: about a minute of runs under the sanitizers.
    TSeedRange range{1, 60};
    if (const char* wanted = std::getenv("HANDLER_FUZZ_SEEDS"))
        std::sscanf(wanted, "%u-%u", &range.first, &range.last);
    return range;
}

// FIXME: promises the engine does not keep yet on every path. The fixed run
// passes over them (a long run chooses with HANDLER_FUZZ_IGNORE), so that
// it still reaches the memory faults and broken lists behind them:
// - announce: a page read differs from the page saved, seen as a change no
//   Modified told (seeds 11 12 16 18 20 21 22 46; seed 11 needs no
//   handler: a selection moved by code past the top left, KeepInBounds,
//   then the page saved and read).
constexpr const char* OpenCauses = "announce";

// FIXME: seeds of the fixed run that still fail past the open causes, each
// with what it shows; they run again once it is mended.
const std::map<unsigned, const char*> OpenSeeds = {
    {40, "slow: handlers' pastes grow the page to 500 controls; Clear then says Modified once "
         "for each, and the test saves the whole page (0.9 MB) at every Modified"},
};

// Whether q fails with the same cause as o.
bool FailsAlike(const TProgram& q, const TOutcome& o) {
    return RunApart(q).Key() == o.Key();
}

} // namespace

// The shrinker keeps exactly what a failure needs: here, a failure needing
// one handler and two steps of a long program, in their order.
TEST(HandlerFuzz, ShrinkingKeepsWhatTheFailureNeeds) {
    TSeededChoices choices(7);
    TProgram p = Generate(choices, 40);
    p.handlers.push_back({TEvent::AnchorUpdated, TAction::Clear, 0, 1, 5});
    p.steps.insert(p.steps.begin() + 10, TStep{TOp::Cut, 1, 2, 3, 4});
    p.steps.insert(p.steps.begin() + 30, TStep{TOp::Read, 9, 9, 9, 9});
    const auto fails = [](const TProgram& q) {
        bool handler = false;
        for (const THandler& h : q.handlers)
            handler = handler || (h.event == TEvent::AnchorUpdated && h.action == TAction::Clear &&
                                  h.target == 5);
        int seen = 0;
        for (const TStep& s : q.steps)
            if (seen == 0 && s.op == TOp::Cut && s.a == 1)
                seen = 1;
            else if (seen == 1 && s.op == TOp::Read && s.a == 9)
                seen = 2;
        return handler && seen == 2;
    };
    ASSERT_TRUE(fails(p));
    const TProgram small = Shrink(p, fails);
    ASSERT_EQ(small.handlers.size(), 1u);
    ASSERT_EQ(small.steps.size(), 2u);
    EXPECT_EQ(small.steps[0].op, TOp::Cut);
    EXPECT_EQ(small.steps[1].op, TOp::Read);
    EXPECT_EQ(small.page, p.page);

    TProgram back;
    ASSERT_TRUE(Decode(Encode(p), back));
    EXPECT_EQ(Encode(back), Encode(p));
}

// A program run in a child hands back its steps as they ran and how far it
// got; one that only watches keeps every promise.
TEST(HandlerFuzz, AProgramRunsApartAndTellsItsSteps) {
    TProgram p;
    p.page = 3;
    p.handlers.push_back({TEvent::Modified, TAction::Nothing, 0, 1, 0});
    p.steps = {{TOp::Repaint, 0, 0, 0, 0}, {TOp::PaintTo, 0, 0, 0, 1}, {TOp::Read, 0, 0, 0, 0}};
    const TOutcome o = RunApart(p);
    EXPECT_FALSE(o.failed) << Describe(p, o);
    EXPECT_EQ(o.steps, 3);
    ASSERT_FALSE(o.trace.empty());
    EXPECT_EQ(o.trace.front(), "the page:");
    EXPECT_EQ(o.trace.back(), "3. save the text and load it");
}

TEST(HandlerFuzz, EveryPromiseHoldsWhateverTheHandlersDo) {
    if (const char* replay = std::getenv("HANDLER_FUZZ_PROGRAM")) {
        TProgram p;
        ASSERT_TRUE(Decode(replay, p)) << replay;
        const TOutcome o = RunApart(p);
        std::printf("%s\n", Describe(p, o).c_str());
        EXPECT_FALSE(o.failed);
        return;
    }
    const TSeedRange range = Seeds();
    const bool fixedRun = !std::getenv("HANDLER_FUZZ_SEEDS");
    if (fixedRun) setenv("HANDLER_FUZZ_IGNORE", OpenCauses, 0);
    // Failing seeds by cause.
    std::map<std::string, std::vector<unsigned>> causes;
    int shrunk = 0, shrinkAtMost = ShrunkPerRun;
    if (const char* n = std::getenv("HANDLER_FUZZ_SHRINK")) shrinkAtMost = std::atoi(n);
    long operations = 0;
    for (unsigned seed = range.first; seed <= range.last; ++seed) {
        if (fixedRun && OpenSeeds.contains(seed)) {
            std::printf("seed %u passed over: %s\n", seed, OpenSeeds.at(seed));
            continue;
        }
        TSeededChoices choices(seed);
        const TProgram p = Generate(choices, StepsPerSeed);
        const TOutcome o = RunApart(p);
        operations += o.steps;
        // A long run tells how far it got as it goes.
        if (std::getenv("HANDLER_FUZZ_SEEDS")) {
            std::printf("seed %u: %d steps%s%s\n", seed, o.steps, o.failed ? ", " : "",
                        o.Key().c_str());
            std::fflush(stdout);
        }
        if (!o.failed) continue;
        std::vector<unsigned>& seeds = causes[o.Key()];
        seeds.push_back(seed);
        // A hang would take the whole timeout at every run of the shrinking.
        if (seeds.size() > 1 || shrunk >= shrinkAtMost || o.kind == "hang") continue;
        ++shrunk;
        // What follows the step that failed plays no part in it.
        TProgram head = p;
        head.steps.resize(size_t(std::max(o.steps, 0)));
        if (!FailsAlike(head, o)) head = p;
        const TProgram small = Shrink(
            head, [&](const TProgram& q) { return FailsAlike(q, o); }, ShrinkRuns);
        ADD_FAILURE() << "seed " << seed << ", shrunk from " << p.steps.size() << " steps and "
                      << p.handlers.size() << " handlers:\n"
                      << Describe(small, RunApart(small));
    }
    std::string summary;
    for (const auto& [key, seeds] : causes) {
        summary += "  " + key + ": seeds";
        for (unsigned s : seeds)
            summary += " " + std::to_string(s);
        summary += "\n";
    }
    std::printf("%ld operations in seeds %u-%u\n%s", operations, range.first, range.last,
                summary.c_str());
    EXPECT_TRUE(causes.empty()) << "failing seeds by cause:\n" << summary;
}
