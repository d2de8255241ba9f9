// The text reader either gives a tree or raises its own error; a tree it gives
// writes back as text that reads into the same tree again.
#include "platform/ComponentStreams.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TStreamObject tree;
    try {
        tree = TextToTree(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const EParserError&) {
        return 0;
    }
    const std::string once = TreeToText(tree);
    std::string twice;
    try {
        twice = TreeToText(TextToTree(once));
    } catch (const EParserError&) {
        std::abort(); // the reader refused what the writer wrote
    }
    if (once != twice) std::abort();
    if (TreeToText(BinaryToTree(TreeToBinary(tree))) != once) std::abort();
    return 0;
}
