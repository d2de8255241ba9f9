#pragma once
// Component streams: a component with its published and defined properties
// and its child components, in the text form (documents, clipboard) or in a
// compact binary form (in-memory snapshots, copies). Both forms go through one
// tree: a stream is parsed whole before any object is touched, so malformed
// input raises and changes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Properties.h"
#include "platform/Streams.h"

class TComponent;

// Malformed text; the message ends with " à la ligne N".
class EParserError : public Exception {
public:
    using Exception::Exception;
};

struct TStreamProp;

// One value as a stream holds it, before any property gives it a type.
struct TStreamValue {
    enum TKind { Integer, Float, Ident, String, Set, Binary, List, Collection };
    TKind Kind = Integer;
    int64_t Int = 0;
    double Real = 0;
    std::string Text;                               // Ident; String in UTF-8
    std::vector<std::string> Names;                 // Set
    TBytes Bytes;                                   // Binary
    std::vector<TStreamValue> Items;                // List
    std::vector<std::vector<TStreamProp>> Elements; // Collection items
};

struct TStreamProp {
    std::string Name; // dotted path for nested objects
    TStreamValue Value;
};

struct TStreamObject {
    std::string Name;
    std::string ClassName;
    std::vector<TStreamProp> Props;
    std::vector<TStreamObject> Children;
};

// --- Tree <-> object ----------------------------------------------------------

// The tree of root with the children its GetChildren hands out.
TStreamObject ComponentToTree(TComponent& root);
// Reads the tree into root: the root's own class name is not checked; children
// are created by class name, owned by root's GetChildOwner (root when null),
// and attached through SetParentComponent. References are resolved once every
// object is read, then Loaded runs for root and each child. A failure leaves
// what was read so far (the child being read is freed) and skips Loaded.
void TreeToComponent(const TStreamObject& tree, TComponent& root);

// --- Tree <-> bytes -----------------------------------------------------------

// Text form in Windows-1252 with CR LF line ends.
std::string TreeToText(const TStreamObject& tree);
// Raises EParserError on malformed text.
TStreamObject TextToTree(const std::string& text);
// Binary form, starting with "TPF0".
TBytes TreeToBinary(const TStreamObject& tree);
// Raises EReadError "Format de flux incorrect" on anything else.
TStreamObject BinaryToTree(const TBytes& bytes);

// --- Streams ------------------------------------------------------------------

void WriteComponentText(TStream& stream, TComponent& root);
void WriteComponentBinary(TStream& stream, TComponent& root);
// Both read from the stream's position to its end.
void ReadComponentText(TStream& stream, TComponent& root);
void ReadComponentBinary(TStream& stream, TComponent& root);
// Conversions between the forms, from input's position to its end.
void ObjectBinaryToText(TStream& input, TStream& output);
void ObjectTextToBinary(TStream& input, TStream& output);

// Float as the text form writes it: "." separator, up to 15 significant digits.
std::string StreamFloatText(double value);
