// The engine's start-up runs before any test of the diagram program, as in
// Pagefolio before its window exists, and its shutdown after the last.
#include <gtest/gtest.h>

#include "diagram/DiagramRegistry.h"
#include "diagram/ElectricBlocks.h"
#include "diagram/FlowchartBlocks.h"

namespace {

class DiagramUnits : public testing::Environment {
public:
    // In link order: the canvas unit, then the block libraries.
    void SetUp() override {
        InitializeDiagramUnit();
        RegisterElectricBlocks();
        RegisterFlowchartBlocks();
    }
    void TearDown() override { FinalizeDiagramUnit(); }
};

[[maybe_unused]] testing::Environment* const units =
    testing::AddGlobalTestEnvironment(new DiagramUnits);

} // namespace
