#pragma once
// Component streams: a component with its published and defined properties
// and its child components, in the text form (documents, clipboard) or in a
// compact binary form (in-memory snapshots, copies). Both forms go through one
// tree: a stream is parsed whole before any object is touched, so malformed
// input raises and changes nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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
    int Line = 0; // of the name in the text form; 0 when not read from text
};

// A property of a stream that could not be read; the message names the
// property and, for the text form, ends with " à la ligne N".
class EPropertyReadError : public EPropertyError {
public:
    using EPropertyError::EPropertyError;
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
// The binary form of that tree, byte for byte TreeToBinary(ComponentToTree
// (root)), written without building the tree. sizeHint: bytes to reserve.
TBytes ComponentToBinary(TComponent& root, size_t sizeHint = 0);
// The text form of that tree, byte for byte TreeToText(ComponentToTree(root)),
// written without building the tree.
std::string ComponentToText(TComponent& root);
// Reads the tree into root: the root's own class name is not checked; children
// are created by class name, owned by root's GetChildOwner (root when null),
// and attached through SetParentComponent. References are resolved once every
// object is read, then Loaded runs for root and each child. A failure leaves
// what was read so far (the child being read is freed) and skips Loaded.
void TreeToComponent(const TStreamObject& tree, TComponent& root);

class TTreeReader;

// Reads a tree into a root in steps, so that a broken tree changes nothing
// of the root: every child object is built first, under a private owner;
// the root's own settings are applied after (to a stand-in first, when the
// caller wants them checked); then the children join the root.
class TStagedTreeRead {
public:
    TStagedTreeRead(const TStreamObject& tree, TComponent& root);
    // Takes the tree over: Build frees each child's part of it as soon as
    // that child is built, so that a long read does not keep the whole
    // parsed text beside the objects made from it.
    TStagedTreeRead(TStreamObject&& tree, TComponent& root);
    // Frees whatever was built and never committed.
    ~TStagedTreeRead();
    TStagedTreeRead(const TStagedTreeRead&) = delete;
    TStagedTreeRead& operator=(const TStagedTreeRead&) = delete;

    // Creates and reads every child of the tree. Names must differ among
    // themselves and be free by nameTaken ("Un composant nommé %s existe
    // déjà"); a child holding objects of its own is refused. Each child is
    // read in the loading state with no parent.
    void Build(const std::function<bool(const std::string&)>& nameTaken);
    // Puts target in the loading state and applies the tree's own
    // properties to it.
    void ApplyRootProps(TPersistent& target);
    // Moves the children to the root's child owner (the root when null) and
    // hands them to the root through ReadState, resolves references, then
    // runs Loaded for the root and every child.
    void Commit();
    // The children Build created, in stream order, until Commit hands them
    // over (the pointers stay valid after it).
    std::vector<TComponent*> Built() const;

private:
    TStreamObject owned_; // the tree taken over, if it was
    const TStreamObject& tree_;
    bool freeBuilt_ = false;
    std::unique_ptr<TTreeReader> reader_;
};

// --- Tree <-> bytes -----------------------------------------------------------

// Text form in Windows-1252 with CR LF line ends.
std::string TreeToText(const TStreamObject& tree);
// The same text written to stream as it is made.
void WriteTreeText(TStream& stream, const TStreamObject& tree);
// Raises EParserError on malformed text.
TStreamObject TextToTree(std::string_view text);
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

// Float as the text form writes it: "." separator, 15 significant digits (16
// or 17 only where 15 would read back past the largest double).
std::string StreamFloatText(double value);
