#pragma once
// The pieces of the text form, written into one buffer: the lines that open
// and close an object or a collection item, a property's name, and each
// kind of value. A tree is written through it, and so are the objects
// themselves, straight, without the tree.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Properties.h"
#include "platform/Streams.h"

class TTextFormWriter {
public:
    std::string out;
    // When set, pictures go on to it in pieces as they are written.
    TStream* sink = nullptr;

    void Flush();
    // Flushes once the buffer holds a good piece.
    void FlushIfFull();

    // "object Name: Class" (or "object Class") and its line end.
    void ObjectLine(const std::string& name, const std::string& className, int indent);
    // "end" and its line end.
    void EndLine(int indent);
    // The name of a property and " = "; its value follows, then LineEnd.
    void PropName(std::string_view prefix, std::string_view name, int indent);
    void LineEnd() { out += "\r\n"; }

    // Values of a property written at indent.
    void Int(int64_t n);
    void Float(double d);
    void Ident(std::string_view text) { out += text; }
    void Set(const std::vector<std::string>& names);
    void String(const std::string& s, int indent);
    void Binary(const TBytes& bytes, int indent);
    void List(const std::vector<std::string>& lines, int indent);
    // A collection: "<", then each item opened and closed, then ">".
    void BeginCollection() { out += '<'; }
    void BeginItem(int indent);
    void EndItem(int indent);
    void EndCollection() { out += '>'; }

private:
    void pad(int n) { out.append(size_t(n), ' '); }
    void binaryRuns(const TBytes& bytes, int indent);
};
