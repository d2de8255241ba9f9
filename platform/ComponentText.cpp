// The text form of component streams: writer and parser.
#include "platform/ComponentStreams.h"
#include "platform/ScopeExit.h"
#include "platform/TextFormWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

// Long strings are cut into pieces of this many code points, each written on a line of its own and
// joined with " +".
constexpr size_t kStringPiece = 64;
// Bytes per line of a long binary value: 32 bytes make 64 hex digits. Values with fewer bytes stay
// on the property's line.
constexpr size_t kBinaryRun = 32;
// With a sink, the buffer is written out once it reaches 64 KiB.
constexpr size_t kFlushSize = size_t(1) << 16;

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes with no character,
// which map to the code point of the same number.
const char16_t kHighCodes[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                 0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t ByteToCodePoint(uint8_t b) {
    // Only bytes 0x80..0x9F whose table entry is nonzero change. Every other byte keeps its
    // number, so 0x41 gives U+0041 and 0xE9 gives U+00E9.
    if (b >= 0x80 && b < 0xA0 && kHighCodes[b - 0x80]) return kHighCodes[b - 0x80];
    return b;
}

// The Windows-1252 byte of a code point, or -1.
int CodePointToByte(char32_t c) {
    // ASCII and 0xA0..0xFF are their own byte. Other code points are looked for in the table, and
    // any that is not found gives -1.
    if (c < 0x80 || (c >= 0xA0 && c < 0x100)) return int(c);
    // A code point matches a slot either by the character it holds, or, for an empty slot, by
    // being the slot's own number, so the two functions invert each other.
    for (int i = 0; i < 32; ++i)
        if (kHighCodes[i] == c || (!kHighCodes[i] && c == char32_t(0x80 + i))) return 0x80 + i;
    return -1;
}

// Callers pass only code points already checked against 0x10FFFF and the surrogate range. Example:
// U+00E9 gives C3 A9.
void AppendUtf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// Code points of UTF-8 text; a byte that starts no valid sequence stands for
// itself as a Windows-1252 character, so nothing is dropped.
std::vector<char32_t> DecodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t b = uint8_t(s[i]);
        // The length comes from the lead byte's high bits: 110xxxxx gives 2, 1110xxxx gives 3,
        // 11110xxx gives 4. A continuation byte or 0xF8..0xFF gives 0, which fails at once.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // A sequence cut short by the end of the text fails, and its lead byte is kept as a single
        // character.
        bool ok = len > 0 && i + len <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const uint8_t t = uint8_t(s[i + k]);
            if ((t & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (t & 0x3F);
        }
        if (ok && len > 1) {
            static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
            // Overlong forms, values past U+10FFFF and surrogates are refused. For example, C0 80
            // decodes to 0, which is below the minimum of 0x80, so C0 is kept as U+00C0 and the 80
            // is handled as a byte of its own.
            if (c < minimum[len] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) ok = false;
        }
        // On failure only one byte is consumed, so decoding resumes at the very next byte.
        if (!ok) {
            out.push_back(ByteToCodePoint(b));
            ++i;
        } else {
            out.push_back(c);
            i += len;
        }
    }
    return out;
}

// Digits are written in upper case. The parser accepts either case.
const char* const kHex = "0123456789ABCDEF";

// One piece of a string: quoted runs and #n codes.
std::string QuotePiece(const std::vector<char32_t>& cps, size_t from, size_t to) {
    std::string out;
    bool quoted = false;
    for (size_t i = from; i < to; ++i) {
        const char32_t c = cps[i];
        const int b = CodePointToByte(c);
        // Printable characters that have a Windows-1252 byte go inside quotes as that byte. A
        // quote, a control character or anything with no byte leaves the quotes for a # code. For
        // example, a quote becomes #39 and a line feed becomes #10.
        if (c >= 32 && c != '\'' && b >= 0) {
            if (!quoted) out += '\'';
            quoted = true;
            out += char(b);
        } else {
            if (quoted) out += '\'';
            quoted = false;
            out += '#';
            // The four hex digits give forms like #$00XX, which the parser's hexCodePoint turns
            // back into that exact code point.
            if (c < 256 && b < 0) {
                // Below 256 a decimal code stands for the Windows-1252 byte:
                // the code points 128..159 that no byte stands for are
                // written in hexadecimal, which always names a code point.
                out += '$';
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += kHex[(c >> shift) & 0xF];
                continue;
            }
            // A code point in 128..255 that has a byte is written as that byte.
            out += std::to_string(c < 256 ? uint32_t(b) : uint32_t(c));
        }
    }
    // A piece that ends inside a quoted run closes its quote, so every piece stands alone on its
    // line.
    if (quoted) out += '\'';
    return out;
}

// A tree written through the pieces of the text form.
class TTextWriter : public TTextFormWriter {
public:
    // Properties come first, then children, each two spaces deeper than the object line. The
    // parser requires this order: once a child is read, a property line raises "'object' attendu".
    void Object(const TStreamObject& o, int indent) {
        ObjectLine(o.Name, o.ClassName, indent);
        Props(o.Props, indent + 2);
        for (const auto& child : o.Children)
            Object(child, indent + 2);
        EndLine(indent);
    }

private:
    void Props(const std::vector<TStreamProp>& props, int indent) {
        for (const auto& p : props) {
            PropName({}, p.Name, indent);
            Value(p.Value, indent);
            LineEnd();
        }
    }

    // Each value is written from the current position on the property's line. The caller ends the
    // line afterwards.
    void Value(const TStreamValue& v, int indent) {
        switch (v.Kind) {
        case TStreamValue::Integer:
            Int(v.Int);
            break;
        case TStreamValue::Float:
            Float(v.Real);
            break;
        case TStreamValue::Ident:
            Ident(v.Text);
            break;
        case TStreamValue::Set:
            Set(v.Names);
            break;
        case TStreamValue::String:
            String(v.Text, indent);
            break;
        case TStreamValue::Binary:
            Binary(v.Bytes, indent);
            break;
        case TStreamValue::List:
            // Items of a list read from a stream may be of any kind.
            out += '(';
            // Each item starts a new line two spaces deeper. The closing parenthesis follows the
            // last item on its line.
            for (const auto& item : v.Items) {
                LineEnd();
                out.append(size_t(indent + 2), ' ');
                Value(item, indent + 2);
            }
            out += ')';
            break;
        case TStreamValue::Collection:
            // Each element is an "item" block whose properties sit four spaces deeper than the
            // property, closed by "end" two spaces deeper.
            BeginCollection();
            for (const auto& item : v.Elements) {
                BeginItem(indent);
                Props(item, indent + 4);
                EndItem(indent);
            }
            EndCollection();
            break;
        }
    }
};

} // namespace

// Without a sink the buffered text would be dropped. In this file Flush runs only when a sink is
// set, from FlushIfFull and WriteTreeText.
void TTextFormWriter::Flush() {
    if (sink && !out.empty()) sink->WriteBuffer(out.data(), int64_t(out.size()));
    out.clear();
}

void TTextFormWriter::FlushIfFull() {
    // Only binaryRuns calls this, after each run of digits, so other long values may push the
    // buffer past 64 KiB before it is written.
    if (sink && out.size() >= kFlushSize) Flush();
}

void TTextFormWriter::ObjectLine(const std::string& name, const std::string& className,
                                 int indent) {
    pad(indent);
    out += "object ";
    // An unnamed object is written as "object ClassName". The parser reads a lone identifier as
    // the class name.
    if (!name.empty()) {
        out += name;
        out += ": ";
    }
    out += className;
    LineEnd();
}

void TTextFormWriter::EndLine(int indent) {
    pad(indent);
    out += "end";
    LineEnd();
}

void TTextFormWriter::PropName(std::string_view prefix, std::string_view name, int indent) {
    pad(indent);
    out += prefix;
    out += name;
    out += " = ";
}

void TTextFormWriter::Int(int64_t n) {
    char buf[24];
    // 24 bytes hold any int64_t, which is at most 20 characters with its sign, so the error code
    // is not checked.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, end);
}

void TTextFormWriter::Float(double d) {
    out += StreamFloatText(d);
}

// Written as "[a, b]", or "[]" for an empty set, which the parser's set branch accepts.
void TTextFormWriter::Set(const std::vector<std::string>& names) {
    out += '[';
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += names[i];
    }
    out += ']';
}

// A list of strings: each string is on its own line, indented two more spaces. A long string
// breaks further with its own pieces.
void TTextFormWriter::List(const std::vector<std::string>& lines, int indent) {
    out += '(';
    for (const auto& line : lines) {
        LineEnd();
        pad(indent + 2);
        String(line, indent + 2);
    }
    out += ')';
}

// "item" sits on a new line of its own. The element's properties then follow, each ended by the
// property writer.
void TTextFormWriter::BeginItem(int indent) {
    LineEnd();
    pad(indent + 2);
    out += "item";
    LineEnd();
}

// No line end follows "end", so the next item or the collection's close goes after a break that
// the caller writes.
void TTextFormWriter::EndItem(int indent) {
    pad(indent + 2);
    out += "end";
}

void TTextFormWriter::Binary(const TBytes& bytes, int indent) {
    out += '{';
    // Example: 10 bytes give "{" and 20 digits then "}" on the property line. 40 bytes give two
    // lines, of 64 and then 16 digits, each indented two spaces past the property.
    binaryRuns(bytes, bytes.size() >= kBinaryRun ? indent + 2 : -1);
    out += '}';
}

// Pictures make up most of a page: their digits go out a line at a time,
// two digits per table look-up. With indent < 0 they stay on the
// property's line, else each run of 32 bytes takes a line of its own.
void TTextFormWriter::binaryRuns(const TBytes& bytes, int indent) {
    // Built once: entry 2*b holds the two hex digits of byte b. For example, byte 0xA3 gives "A3"
    // at offset 326.
    static const auto pairs = [] {
        std::array<char, 512> t{};
        for (int b = 0; b < 256; ++b) {
            t[size_t(2 * b)] = kHex[b >> 4];
            t[size_t(2 * b + 1)] = kHex[b & 15];
        }
        return t;
    }();
    // In line mode each run is prefixed by CR LF and indent spaces. For example, indent 6 gives a
    // lead of 8.
    const size_t lead = indent < 0 ? 0 : 2 + size_t(indent);
    // The buffer is filled once with spaces, so the indent after CR LF never needs rewriting. Only
    // the digit area changes between runs.
    std::string line(lead + 2 * kBinaryRun, ' ');
    if (lead) {
        line[0] = '\r';
        line[1] = '\n';
    }
    for (size_t at = 0; at < bytes.size(); at += kBinaryRun) {
        // Inline mode converts every byte in one pass. Line mode takes at most 32 bytes per run,
        // and the last run may be shorter.
        const size_t n = indent < 0 ? bytes.size() : std::min(kBinaryRun, bytes.size() - at);
        // With no lead, the buffer is sized to exactly the digits of the whole value.
        if (indent < 0) line.resize(2 * n);
        char* p = line.data() + lead;
        for (size_t i = 0; i < n; ++i, p += 2)
            std::memcpy(p, &pairs[size_t(2 * bytes[at + i])], 2);
        out.append(line.data(), lead + 2 * n);
        // Flushing between runs keeps the buffer near 64 KiB while a large picture is written to a
        // stream.
        FlushIfFull();
        if (indent < 0) break;
    }
}

// Length is measured in code points, not bytes, so a multi-byte character never splits across
// pieces.
void TTextFormWriter::String(const std::string& s, int indent) {
    const std::vector<char32_t> cps = DecodeUtf8(s);
    // An empty string is written as '', which the parser's quoted-run reading turns back into
    // empty text.
    if (cps.empty()) {
        out += "''";
        return;
    }
    if (cps.size() <= kStringPiece) {
        out += QuotePiece(cps, 0, cps.size());
        return;
    }
    // Example: 150 code points give pieces of 64, 64 and 22 code points. Each starts a new line at
    // indent+2, and " +" ends each line but the last, which the parser's '+' joining reads back.
    for (size_t from = 0; from < cps.size(); from += kStringPiece) {
        if (from) out += " +";
        LineEnd();
        pad(indent + 2);
        out += QuotePiece(cps, from, std::min(cps.size(), from + kStringPiece));
    }
}

namespace {

// --- Parser -------------------------------------------------------------------

enum TToken { tkEof, tkSymbol, tkIdent, tkString, tkInteger, tkFloat };

class TParser {
public:
    // The first token is read at once, so each method starts with the current token already
    // waiting.
    explicit TParser(std::string_view text) : s_(text) { next(); }

    // The first identifier is the class name unless a colon follows, in which case it was the
    // name. Properties are read until "end" or an object keyword, and then only children.
    TStreamObject Object() {
        TDepth depth(*this);
        checkObjectKeyword();
        next();
        TStreamObject o;
        expectIdent();
        std::string first = tokenText_;
        next();
        if (isSymbol(':')) {
            next();
            expectIdent();
            o.Name = first;
            o.ClassName = tokenText_;
            next();
        } else {
            o.ClassName = first;
        }
        // Example: "object A: TB [2]" reads the 2, checks for the bracket, and drops the number.
        if (isSymbol('[')) { // child position: accepted, not kept
            next();
            expect(tkInteger, "Nombre attendu");
            next();
            expectSymbol(']');
            next();
        }
        // A property named like a keyword (end, object, inherited, inline, as compared by
        // SameText) would end the property list here.
        while (!isKeyword("end") && !isObjectKeyword()) {
            o.Props.push_back(Property());
        }
        // At end of text, Object raises "'object' attendu", so this loop cannot run forever.
        while (!isKeyword("end"))
            o.Children.push_back(Object());
        // Consumes "end", leaving the next token current for the caller.
        next();
        return o;
    }

    // TextToTree calls this after the root, so any text after the root's "end" is refused.
    void ExpectEof() {
        if (token_ != tkEof) error("Fin de fichier attendue");
    }

    // line_ is the line the parser has reached, normally that of the current token, since
    // skipBlanks counts line breaks before each token.
    [[noreturn]] void error(const std::string& message) const {
        throw EParserError(Format("%s à la ligne %d", message.c_str(), line_));
    }

    // While a property's value is read, the message names that property.
    [[noreturn]] void badValue() const {
        if (!propName_) error(EPropertyValueError::Text);
        error(Format("%s : %s", EPropertyValueError::Text, propName_->c_str()));
    }

private:
    // Nesting is bounded so hostile input cannot exhaust the stack.
    struct TDepth {
        // Object and Value each take a level, so nested lists, collections and children share the
        // limit. The 201st level raises.
        explicit TDepth(TParser& p) : parser(p) {
            if (++parser.depth_ > 200) parser.error("Imbrication trop profonde");
        }
        ~TDepth() { --parser.depth_; }
        TParser& parser;
    };

    TStreamProp Property() {
        TStreamProp p;
        expectIdent();
        p.Name = tokenText_;
        // The line is that of the name, kept for messages raised later when the property is
        // applied.
        p.Line = line_;
        next();
        expectSymbol('=');
        next();
        // propName_ points at this property's name while its value is read, so that badValue can
        // name it.
        TemporaryChange<const std::string*> naming(propName_, &p.Name);
        p.Value = Value();
        return p;
    }

    TStreamValue Value() {
        TDepth depth(*this);
        TStreamValue v;
        switch (token_) {
        case tkInteger:
            v.Kind = TStreamValue::Integer;
            v.Int = int_;
            next();
            return v;
        case tkFloat:
            v.Kind = TStreamValue::Float;
            v.Real = real_;
            next();
            return v;
        case tkIdent:
            v.Kind = TStreamValue::Ident;
            v.Text = tokenText_;
            next();
            return v;
        case tkString:
            v.Kind = TStreamValue::String;
            v.Text = tokenText_;
            next();
            // Pieces joined by '+' are appended into one string. For example, 'ab' + 'cd' gives
            // "abcd".
            while (isSymbol('+')) {
                next();
                expect(tkString, "Chaîne attendue");
                v.Text += tokenText_;
                next();
            }
            return v;
        case tkSymbol:
            break;
        case tkEof:
            badValue();
        }
        const char c = symbol_;
        if (c == '-') {
            next();
            if (token_ == tkInteger) {
                v.Kind = TStreamValue::Integer;
                // A decimal literal past INT64_MAX is already read as a float, so only a hex
                // literal such as -$8000000000000000 reaches this check. -9223372036854775808
                // reads as a Float.
                if (int_ == INT64_MIN) error("Nombre attendu");
                v.Int = -int_;
            } else if (token_ == tkFloat) {
                v.Kind = TStreamValue::Float;
                v.Real = -real_;
            } else {
                error("Nombre attendu");
            }
            next();
        } else if (c == '[') {
            v.Kind = TStreamValue::Set;
            next();
            // "[]" is an empty set. Otherwise each name must be followed by ',' or ']', so "[a,]"
            // raises "Identificateur attendu".
            if (!isSymbol(']')) {
                for (;;) {
                    expectIdent();
                    v.Names.push_back(tokenText_);
                    next();
                    if (isSymbol(']')) break;
                    expectSymbol(',');
                    next();
                }
            }
            next();
        } else if (c == '(') {
            v.Kind = TStreamValue::List;
            next();
            while (!isSymbol(')')) {
                if (token_ == tkEof) error("')' attendu");
                // Items of any kind are allowed, including nested lists, each counted against the
                // depth limit.
                v.Items.push_back(Value());
            }
            next();
        } else if (c == '<') {
            v.Kind = TStreamValue::Collection;
            next();
            while (!isSymbol('>')) {
                if (!isKeyword("item")) error("'item' attendu");
                next();
                std::vector<TStreamProp> item;
                while (!isKeyword("end")) {
                    if (token_ == tkEof) error("'end' attendu");
                    item.push_back(Property());
                }
                next();
                v.Elements.push_back(std::move(item));
            }
            next();
        } else if (c == '{') {
            v.Kind = TStreamValue::Binary;
            v.Bytes = binary();
            // binary() leaves the closing brace as the current token, so this moves past it.
            next();
        } else {
            // Any other symbol, such as '=' or ')', cannot start a value.
            badValue();
        }
        return v;
    }

    bool isSymbol(char c) const { return token_ == tkSymbol && symbol_ == c; }
    bool isKeyword(const char* k) const { return token_ == tkIdent && SameText(tokenText_, k); }
    bool isObjectKeyword() const {
        return isKeyword("object") || isKeyword("inherited") || isKeyword("inline");
    }
    void checkObjectKeyword() const {
        if (!isObjectKeyword()) error("'object' attendu");
    }
    void expect(TToken t, const char* message) const {
        if (token_ != t) error(message);
    }
    void expectIdent() const { expect(tkIdent, "Identificateur attendu"); }
    void expectSymbol(char c) const {
        if (!isSymbol(c)) error(Format("'%c' attendu", c));
    }

    // Bytes come back unsigned, so 0x80 and above never look like the -1 that marks the end.
    int peek() const { return pos_ < s_.size() ? uint8_t(s_[pos_]) : -1; }

    // Only ASCII letters and the underscore start an identifier. Digits and '.' may follow, so a
    // dotted path like Font.Name is one token.
    static bool identStart(int c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool digit(int c) { return c >= '0' && c <= '9'; }
    static int hexValue(int c) {
        if (digit(c)) return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    void skipBlanks() {
        for (;;) {
            const int c = peek();
            // Only LF counts a line, so CR LF counts once and a lone CR counts none.
            if (c == '\n') ++line_;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++pos_;
            } else {
                break;
            }
        }
    }

    // The bytes of "{ ... }"; the current token is "{", the next one "}".
    TBytes binary() {
        // The byte two digits stand for, looked up by the pair at once; -1
        // for a pair that is not two digits.
        static const auto pairs = [] {
            // The table has 65536 entries of 16 bits each, allocated once. It is indexed by the
            // first character in the low byte and the second in the high byte. For example, "A3"
            // is the index 0x3341, which maps to 0xA3.
            auto t = std::make_unique<std::array<int16_t, 65536>>();
            t->fill(-1);
            for (int hi = 0; hi < 256; ++hi)
                for (int lo = 0; lo < 256; ++lo)
                    if (hexValue(hi) >= 0 && hexValue(lo) >= 0)
                        (*t)[size_t(hi | lo << 8)] = int16_t(hexValue(hi) * 16 + hexValue(lo));
            return t;
        }();
        TBytes bytes;
        // Room for every byte up to the closing brace, trimmed at the end.
        const size_t close = s_.find('}', pos_);
        // Half the characters up to the first '}' is an upper bound on the byte count. With no '}'
        // the size starts at 0 and grows at need, until the read fails at end of text.
        bytes.resize(close != std::string_view::npos ? (close - pos_) / 2 : 0);
        size_t count = 0;
        const auto* text = reinterpret_cast<const uint8_t*>(s_.data());
        const size_t size = s_.size();
        for (;;) {
            skipBlanks();
            // A line of digit pairs at a time.
            while (pos_ + 1 < size) {
                // The read stops at the first pair that is not two hex digits. An odd count such
                // as "ABC}" reads AB, then stops on "C}" and raises.
                const int b = (*pairs)[size_t(text[pos_] | text[pos_ + 1] << 8)];
                if (b < 0) break;
                if (count == bytes.size()) bytes.resize(2 * count + 16);
                bytes[count++] = uint8_t(b);
                pos_ += 2;
            }
            const int c = peek();
            if (c == '}') break;
            // A blank between lines goes back to skipBlanks, so line breaks inside the value are
            // counted too.
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            error("Valeur binaire incorrecte");
        }
        // The closing brace is consumed here by hand, because the digits were never split into
        // tokens.
        ++pos_;
        token_ = tkSymbol;
        symbol_ = '}';
        bytes.resize(count);
        return bytes;
    }

    void next() {
        skipBlanks();
        tokenText_.clear();
        const int c = peek();
        if (c < 0) {
            token_ = tkEof;
            return;
        }
        if (identStart(c)) {
            // Each token starts with its text cleared, so tokenText_ holds only the current
            // identifier or string.
            while (identStart(peek()) || digit(peek()) || peek() == '.')
                tokenText_ += char(s_[pos_++]);
            token_ = tkIdent;
            return;
        }
        if (c == '\'' || c == '#') {
            stringToken();
            return;
        }
        // Hex integers take up to 16 digits and wrap into int64_t, so $FFFFFFFFFFFFFFFF reads as
        // -1.
        if (c == '$') {
            ++pos_;
            uint64_t v = 0;
            int digits = 0;
            while (hexValue(peek()) >= 0) {
                if (++digits > 16) error("Nombre attendu");
                v = v * 16 + uint64_t(hexValue(uint8_t(s_[pos_++])));
            }
            if (!digits) error("Nombre attendu");
            token_ = tkInteger;
            int_ = int64_t(v);
            return;
        }
        if (digit(c)) {
            number();
            return;
        }
        token_ = tkSymbol;
        symbol_ = char(c);
        ++pos_;
    }

    // Example: "1.5" and "2E3" are floats, and "7" is an integer. In "1." the dot is left as a
    // symbol, because a digit must follow it.
    void number() {
        const size_t start = pos_;
        bool isFloat = false;
        while (digit(peek()))
            ++pos_;
        if (peek() == '.' && pos_ + 1 < s_.size() && digit(uint8_t(s_[pos_ + 1]))) {
            isFloat = true;
            ++pos_;
            while (digit(peek()))
                ++pos_;
        }
        // An 'E' with no digits after it is not taken. It then meets the check below, so "1E"
        // raises "Nombre attendu".
        if (peek() == 'E' || peek() == 'e') {
            size_t p = pos_ + 1;
            if (p < s_.size() && (s_[p] == '+' || s_[p] == '-')) ++p;
            if (p < s_.size() && digit(uint8_t(s_[p]))) {
                isFloat = true;
                pos_ = p;
                while (digit(peek()))
                    ++pos_;
            }
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + pos_;
        if (isFloat) {
            auto [ptr, ec] = std::from_chars(first, last, real_);
            if (ec != std::errc() || ptr != last) error("Nombre attendu");
            token_ = tkFloat;
        } else {
            auto [ptr, ec] = std::from_chars(first, last, int_);
            // Example: 9223372036854775808 overflows int64_t and is read as the float
            // 9.223372036854775808E18.
            if (ec != std::errc() || ptr != last) {
                // Past the range of a 64-bit integer: a float.
                auto [p2, ec2] = std::from_chars(first, last, real_);
                if (ec2 != std::errc() || p2 != last) error("Nombre attendu");
                token_ = tkFloat;
            } else {
                token_ = tkInteger;
            }
        }
        // A number run straight into letters, as in "12abc", is refused rather than split into two
        // tokens.
        if (identStart(peek())) error("Nombre attendu");
    }

    // #$h..h: a code point in hexadecimal (the writer's form for the code
    // points below 256 that no Windows-1252 byte stands for), as UTF-8.
    std::string hexCodePoint() {
        ++pos_;
        uint32_t v = 0;
        int digits = 0;
        while (hexValue(peek()) >= 0) {
            v = v * 16 + uint32_t(hexValue(uint8_t(s_[pos_++])));
            // The count is checked after each digit, so a seventh digit raises.
            if (++digits > 6) error("Nombre attendu");
        }
        if (!digits) error("Nombre attendu");
        if (v > 0x10FFFF || (v >= 0xD800 && v < 0xE000)) error("Valeur de caractère incorrecte");
        std::string out;
        AppendUtf8(out, char32_t(v));
        return out;
    }

    // Quoted runs ('' inside quotes is one quote) and #n codes, adjacent.
    void stringToken() {
        std::string text;
        for (;;) {
            const int c = peek();
            if (c == '\'') {
                ++pos_;
                for (;;) {
                    const int d = peek();
                    // A quoted run may not cross a line break or the end of text.
                    if (d < 0 || d == '\r' || d == '\n') error("Chaîne non terminée");
                    ++pos_;
                    if (d == '\'') {
                        // Two quotes in a row stand for one quote character and the run goes on. A
                        // single quote closes it.
                        if (peek() != '\'') break;
                        ++pos_;
                    }
                    // Quoted bytes are Windows-1252 and are stored as UTF-8, so 'é' as byte E9
                    // becomes C3 A9.
                    AppendUtf8(text, ByteToCodePoint(uint8_t(d)));
                }
            } else if (c == '#') {
                ++pos_;
                if (peek() == '$') {
                    text += hexCodePoint();
                    continue;
                }
                uint32_t v = 0;
                int digits = 0;
                while (digit(peek())) {
                    v = v * 10 + uint32_t(s_[pos_++] - '0');
                    if (++digits > 7) error("Nombre attendu");
                }
                if (!digits) error("Nombre attendu");
                // Decimal codes below 256 go through the Windows-1252 mapping just like quoted
                // bytes. Only #$ names a code point in that range directly.
                if (v < 256) {
                    AppendUtf8(text, ByteToCodePoint(uint8_t(v)));
                } else {
                    if (v > 0x10FFFF || (v >= 0xD800 && v < 0xE000))
                        error("Valeur de caractère incorrecte");
                    AppendUtf8(text, char32_t(v));
                }
            } else {
                // Runs and codes must touch. A blank ends the string, so 'a' 'b' is two tokens.
                break;
            }
        }
        token_ = tkString;
        tokenText_ = std::move(text);
    }

    // A view into the caller's text, which must outlive the parser. TextToTree keeps it alive for
    // the whole parse.
    std::string_view s_;
    size_t pos_ = 0;
    int line_ = 1;
    // The property whose value is being read, for messages.
    const std::string* propName_ = nullptr;
    // Current nesting, raised and lowered by TDepth.
    int depth_ = 0;
    TToken token_ = tkEof;
    std::string tokenText_;
    // The current symbol character, meaningful only when token_ is tkSymbol.
    char symbol_ = 0;
    // Value of the current tkInteger token; real_ holds the value of a tkFloat token.
    int64_t int_ = 0;
    double real_ = 0;
};

} // namespace

namespace {
// Whether the text reads back as a number the reader takes: a finite one.
bool ReadsFinite(const char* first, const char* last) {
    double back = 0;
    auto [ptr, ec] = std::from_chars(first, last, back);
    // A value that rounds past the largest double comes back out of range or infinite, and the
    // whole text must be taken by the read.
    return ec == std::errc() && ptr == last && std::isfinite(back);
}
} // namespace

std::string StreamFloatText(double value) {
    // ±0 both come out as "0". The text "-0" would read back as the integer 0.
    if (value == 0) return "0"; // also -0, which would read back as an integer
    char buf[64];
    // Fifteen significant digits, as pages have always been written; 16 or
    // 17 only where those round past the largest double (1.79769313486232E308),
    // which the reader would refuse.
    char* end = buf;
    // Most values stop at 15 digits. Only values whose 15- or 16-digit text overflows on reading
    // get more digits.
    for (int digits : {15, 16, 17}) {
        auto [last, ec] =
            std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, digits);
        if (ec != std::errc()) return "0";
        end = last;
        if (ReadsFinite(buf, end)) break;
    }
    std::string s(buf, end);
    // "1e+20" -> "1E20", "1e-05" -> "1E-5"
    const size_t e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mantissa = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool negative = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.erase(0, 1);
    // Example: "1e-05" splits into "1" and "-05". The sign is kept, leading zeros are dropped, and
    // the result is "1E-5". Likewise "1e+20" becomes "1E20".
    while (exp.size() > 1 && exp[0] == '0')
        exp.erase(0, 1);
    return mantissa + "E" + (negative ? "-" : "") + exp;
}

namespace {

// Room for the text of the values, pictures above all, so the text is
// written in one buffer that never moves.
size_t TextSizeGuess(const std::vector<TStreamProp>& props, size_t indent);

size_t TextSizeGuess(const TStreamValue& v, size_t indent) {
    // The factor of 2 leaves room for text that grows when re-encoded as quotes and # codes.
    size_t n = 16 + v.Text.size() * 2;
    // Two digits per byte, plus the line break and indent of each 32-byte run.
    n += v.Bytes.size() * 2 + (v.Bytes.size() / kBinaryRun + 1) * (indent + 4);
    for (const auto& item : v.Items)
        n += TextSizeGuess(item, indent + 2);
    for (const auto& element : v.Elements)
        n += 32 + TextSizeGuess(element, indent + 4);
    for (const auto& name : v.Names)
        n += name.size() + 2;
    return n;
}

size_t TextSizeGuess(const std::vector<TStreamProp>& props, size_t indent) {
    size_t n = 0;
    for (const auto& p : props)
        n += indent + p.Name.size() + 5 + TextSizeGuess(p.Value, indent);
    return n;
}

// Covers the object line and its "end" line at this indent, then properties and children two
// spaces deeper.
size_t TextSizeGuess(const TStreamObject& o, size_t indent) {
    size_t n = 2 * indent + 32 + o.Name.size() + o.ClassName.size();
    n += TextSizeGuess(o.Props, indent + 2);
    for (const auto& child : o.Children)
        n += TextSizeGuess(child, indent + 2);
    return n;
}

} // namespace

std::string TreeToText(const TStreamObject& tree) {
    TTextWriter w;
    // Reserving the estimate first avoids regrowing the buffer while large values are appended.
    // The tree is written without a sink, so nothing is flushed mid-way.
    w.out.reserve(TextSizeGuess(tree, 0));
    w.Object(tree, 0);
    return std::move(w.out);
}

void WriteTreeText(TStream& stream, const TStreamObject& tree) {
    // For a memory stream, room for the whole text is reserved from the current position before
    // writing starts.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream))
        memory->Reserve(memory->Position() + int64_t(TextSizeGuess(tree, 0)));
    TTextWriter w;
    w.sink = &stream;
    // Twice the flush size leaves headroom, since the buffer is written out after crossing 64 KiB
    // rather than at it.
    w.out.reserve(2 * kFlushSize);
    w.Object(tree, 0);
    // The final Flush writes whatever is still buffered after the last object; without it the tail
    // would never reach the stream.
    w.Flush();
}

TStreamObject TextToTree(std::string_view text) {
    TParser parser(text);
    TStreamObject tree = parser.Object();
    // The text must hold exactly one root object. Anything left after it raises EParserError, and
    // no tree is returned.
    parser.ExpectEof();
    return tree;
}
