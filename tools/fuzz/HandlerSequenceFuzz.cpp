// Random handlers on a random page through random operations
// (tests/diagram/HandlerFuzz.h), chosen by the fuzzer's bytes: the first
// four pick the page, the rest the handlers and the steps. A broken promise
// prints the program as readable steps and aborts; a use of freed memory is
// the sanitizer's report. HANDLER_FUZZ_TRACE=1 prints each step as it
// starts, to see where a crash of a saved input happens.
#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "HandlerFuzz.h"
#include "diagram/Diagram.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_handlers";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at the fuzzer's exit, a static application would be
    // torn down after the pointing device its key and mouse events made,
    // and crash there.
    new QApplication(argc, argv);
    InitializeDiagramUnit();
    handlerfuzz::RegisterHookedClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    handlerfuzz::TByteChoices choices(data, size);
    const handlerfuzz::TProgram p = handlerfuzz::Generate(choices, 24);
    const bool traced = std::getenv("HANDLER_FUZZ_TRACE") != nullptr;
    const handlerfuzz::TOutcome o = handlerfuzz::Run(p, [&](const std::string& line) {
        if (traced) std::fprintf(stderr, "%s\n", line.c_str());
    });
    if (o.failed) {
        std::fprintf(stderr, "%s", handlerfuzz::Describe(p, o).c_str());
        std::abort();
    }
    return 0;
}
