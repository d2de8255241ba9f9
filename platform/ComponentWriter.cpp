// Writing components: one walk over an object's published and defined
// properties and its children, handed either to a tree (the text form and
// copies go through it) or straight to the bytes of the binary form. The
// straight road matters for the undo snapshot, which a canvas takes after
// every editing step: building thousands of tree nodes only to flatten them
// again cost more than the walk itself.
#include "platform/ComponentStreams.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/Components.h"
#include "platform/TextFormWriter.h"

namespace {

[[noreturn]] void BadValue() {
    throw EPropertyValueError();
}

// A property's path in the stream: the path of the nested object holding
// it (empty, or ending in ".") followed by its own name.
struct TPropPath {
    const std::string& Prefix;
    const std::string& Name;
};

// The walk. A sink receives for each object BeginObject, its properties,
// BeginChildren, the child objects, EndChildren and EndObject. Properties,
// an object's and each collection item's, come as BeginProps, then per
// property Prop(path) followed by exactly one value (Int, Float, Ident,
// String, Set, Binary, List, or a collection: BeginCollection, its items'
// properties, EndCollection), then EndProps.
template <class Sink> class TPropWalk {
public:
    TPropWalk(Sink& sink, const TComponent* root) : sink_(sink), root_(root) {}

    void Object(TComponent& c) {
        sink_.BeginObject(c.Name(), c.ClassName());
        Props(c);
        sink_.BeginChildren();
        c.GetChildren([&](TComponent* child) { Object(*child); }, const_cast<TComponent*>(root_));
        sink_.EndChildren();
        sink_.EndObject();
    }

private:
    void Props(TPersistent& o) {
        sink_.BeginProps();
        Collect(o);
        sink_.EndProps();
    }

    void Collect(TPersistent& o) {
        for (const TPropInfo* p : o.ClassType()->Properties()) {
            if (p->Kind == TPropKind::Object) {
                if (!IsStoredProp(o, *p)) continue;
                if (TPersistent* nested = GetObjectProp(o, *p)) {
                    const size_t length = prefix_.size();
                    prefix_ += p->Name;
                    prefix_ += '.';
                    Collect(*nested);
                    prefix_.resize(length);
                }
            } else if (p->Kind == TPropKind::Collection) {
                if (!IsStoredProp(o, *p)) continue;
                if (TCollection* c = GetCollectionProp(o, *p)) {
                    sink_.Prop(TPropPath{prefix_, p->Name});
                    Collection(*c);
                }
            } else if (IsStoredProp(o, *p)) {
                Published(o, *p);
            }
        }
        for (const TDefinedProperty& d : DefinedProperties(o)) {
            if (!d.HasData) continue;
            sink_.Prop(TPropPath{prefix_, d.Name});
            if (d.Collection)
                Collection(*d.Collection);
            else
                Defined(d.Write());
        }
    }

    // Items carry their own paths, from no prefix.
    void Collection(TCollection& c) {
        std::string outer;
        outer.swap(prefix_);
        sink_.BeginCollection(c.Count());
        for (int i = 0; i < c.Count(); ++i)
            Props(*c.Items(i));
        sink_.EndCollection();
        prefix_.swap(outer);
    }

    // A stored property unless its value is the one left out (what
    // IsDefaultPropValue says), each value read once: a picture's bytes are
    // large.
    void Published(TPersistent& o, const TPropInfo& p) {
        switch (p.Kind) {
        case TPropKind::Integer: {
            // Past its limits a value is written at their edge, as the
            // reader would bring it there: what is saved opens as saved.
            const int64_t n = p.Clamped(GetOrdProp(o, p));
            if (p.HasDefault && n == p.DefaultValue) return;
            prop(p);
            std::string ident;
            if (p.Idents && p.Idents->ToIdent(n, ident))
                sink_.Ident(ident);
            else
                sink_.Int(n);
            return;
        }
        case TPropKind::Float: {
            const double d = p.Clamped(GetFloatProp(o, p));
            if (d == 0 && !p.ZeroWritten) return;
            prop(p);
            sink_.Float(d);
            return;
        }
        case TPropKind::Boolean:
        case TPropKind::Enumeration: {
            const int64_t n = GetOrdProp(o, p);
            if (p.HasDefault && n == p.DefaultValue) return;
            prop(p);
            if (p.Kind == TPropKind::Boolean)
                sink_.Ident(n ? std::string_view("True") : std::string_view("False"));
            else
                sink_.Ident(OrdToText(p, n));
            return;
        }
        case TPropKind::Set: {
            const uint64_t bits = uint64_t(GetOrdProp(o, p));
            if (p.HasDefault && int64_t(bits) == p.DefaultValue) return;
            prop(p);
            std::vector<std::string> names;
            for (int i = 0; i < p.EnumInfo->Count() && i < 64; ++i)
                if (bits & (uint64_t(1) << i)) names.push_back(p.EnumInfo->Name(i));
            sink_.Set(std::move(names));
            return;
        }
        case TPropKind::String: {
            std::string text = GetStrProp(o, p);
            if (text.empty()) return;
            prop(p);
            sink_.String(std::move(text));
            return;
        }
        case TPropKind::Component: {
            const TComponent* c = GetComponentProp(o, p);
            if (!c) return;
            prop(p);
            sink_.Ident(ComponentReferenceName(c, root_));
            return;
        }
        case TPropKind::Binary: {
            TBytes bytes = GetBinaryProp(o, p);
            if (bytes.empty()) return;
            prop(p);
            sink_.Binary(std::move(bytes));
            return;
        }
        case TPropKind::Object:
        case TPropKind::Collection:
            break;
        }
        BadValue();
    }

    void prop(const TPropInfo& p) { sink_.Prop(TPropPath{prefix_, p.Name}); }

    void Defined(TPropValue value) {
        if (auto* i = std::get_if<int64_t>(&value))
            sink_.Int(*i);
        else if (auto* d = std::get_if<double>(&value))
            sink_.Float(*d);
        else if (auto* b = std::get_if<bool>(&value))
            sink_.Ident(std::string_view(*b ? "True" : "False"));
        else if (auto* s = std::get_if<std::string>(&value))
            sink_.String(std::move(*s));
        else if (auto* bytes = std::get_if<TBytes>(&value))
            sink_.Binary(std::move(*bytes));
        else
            sink_.List(std::get<std::vector<std::string>>(value));
    }

    Sink& sink_;
    const TComponent* root_;
    std::string prefix_;
};

// --- Into a tree --------------------------------------------------------------

class TTreeSink {
public:
    explicit TTreeSink(TStreamObject& root) : root_(root) {}

    void BeginObject(const std::string& name, const std::string& className) {
        // Earlier siblings are finished, so the children vector may move
        // them; the parent itself stays put while its last child is built.
        TStreamObject* o =
            frames_.empty() ? &root_ : &frames_.back().Object->Children.emplace_back();
        o->Name = name;
        o->ClassName = className;
        frames_.push_back({o, nullptr});
    }
    void EndObject() { frames_.pop_back(); }
    void BeginChildren() {}
    void EndChildren() {}

    void BeginProps() {
        const TFrame& f = frames_.back();
        props_.push_back(f.Collection ? &f.Collection->Elements.emplace_back() : &f.Object->Props);
    }
    void EndProps() { props_.pop_back(); }

    void Prop(const TPropPath& path) {
        TStreamProp& p = props_.back()->emplace_back();
        p.Name.reserve(path.Prefix.size() + path.Name.size());
        p.Name += path.Prefix;
        p.Name += path.Name;
    }

    void Int(int64_t n) { value(TStreamValue::Integer).Int = n; }
    void Float(double d) { value(TStreamValue::Float).Real = d; }
    void Ident(std::string_view text) { value(TStreamValue::Ident).Text = text; }
    void Ident(std::string&& text) { value(TStreamValue::Ident).Text = std::move(text); }
    void String(std::string&& text) { value(TStreamValue::String).Text = std::move(text); }
    void Set(std::vector<std::string> names) { value(TStreamValue::Set).Names = std::move(names); }
    void Binary(TBytes bytes) { value(TStreamValue::Binary).Bytes = std::move(bytes); }
    void List(const std::vector<std::string>& lines) {
        TStreamValue& v = value(TStreamValue::List);
        for (const auto& line : lines) {
            TStreamValue& item = v.Items.emplace_back();
            item.Kind = TStreamValue::String;
            item.Text = line;
        }
    }
    void BeginCollection(int count) {
        TStreamValue& v = value(TStreamValue::Collection);
        // Reserved whole, so an item's property list stays where it is
        // while the next items are added.
        v.Elements.reserve(size_t(count));
        frames_.push_back({nullptr, &v});
    }
    void EndCollection() { frames_.pop_back(); }

private:
    // The innermost open object or collection.
    struct TFrame {
        TStreamObject* Object;
        TStreamValue* Collection;
    };

    TStreamValue& value(TStreamValue::TKind kind) {
        TStreamValue& v = props_.back()->back().Value;
        v.Kind = kind;
        return v;
    }

    TStreamObject& root_;
    std::vector<TFrame> frames_;
    std::vector<std::vector<TStreamProp>*> props_;
};

// --- Into the binary form -----------------------------------------------------

// Writes what TreeToBinary writes for the tree that TTreeSink would build;
// counts that are known only at the end are patched in place. The buffer
// grows ahead of the writes and is cut to what was written by Finish.
class TBinarySink {
public:
    // Writes after the first `used` bytes of out.
    TBinarySink(TBytes& out, size_t used) : out_(out), used_(used) {}

    void BeginObject(const std::string& name, const std::string& className) {
        // A child counts among its parent's children.
        if (!counts_.empty()) ++counts_.back().Count;
        str(name);
        str(className);
    }
    void EndObject() {}
    void BeginChildren() { open(); }
    void EndChildren() { close(); }

    void BeginProps() { open(); }
    void EndProps() { close(); }
    void Prop(const TPropPath& path) {
        ++counts_.back().Count;
        const size_t n = path.Prefix.size() + path.Name.size();
        uint8_t* p = room(4 + n);
        le(p, uint32_t(n));
        copy(p + 4, path.Prefix);
        copy(p + 4 + path.Prefix.size(), path.Name);
    }

    void Int(int64_t n) { fixed(TStreamValue::Integer, uint64_t(n)); }
    void Float(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        fixed(TStreamValue::Float, bits);
    }
    void Ident(std::string_view text) { textValue(TStreamValue::Ident, text); }
    void String(std::string_view text) { textValue(TStreamValue::String, text); }
    void Set(const std::vector<std::string>& names) {
        counted(TStreamValue::Set, names.size());
        for (const auto& n : names)
            str(n);
    }
    void Binary(const TBytes& bytes) {
        counted(TStreamValue::Binary, bytes.size());
        if (!bytes.empty()) std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    }
    void List(const std::vector<std::string>& lines) {
        counted(TStreamValue::List, lines.size());
        for (const auto& line : lines)
            String(line);
    }
    void BeginCollection(int count) { counted(TStreamValue::Collection, size_t(count)); }
    void EndCollection() {}

    void Finish() { out_.resize(used_); }

private:
    struct TOpenCount {
        size_t At;
        uint32_t Count;
    };

    static void le(uint8_t* p, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[i] = uint8_t(v >> (8 * i));
    }
    static void copy(uint8_t* p, std::string_view s) {
        if (!s.empty()) std::memcpy(p, s.data(), s.size());
    }
    // n writable bytes at the end of what is written.
    uint8_t* room(size_t n) {
        if (out_.size() - used_ < n) out_.resize(std::max(out_.size() * 2, used_ + n + 4096));
        uint8_t* p = out_.data() + used_;
        used_ += n;
        return p;
    }

    void open() {
        counts_.push_back({used_, 0});
        le(room(4), 0);
    }
    void close() {
        le(out_.data() + counts_.back().At, counts_.back().Count);
        counts_.pop_back();
    }
    void fixed(TStreamValue::TKind kind, uint64_t v) {
        uint8_t* p = room(9);
        p[0] = uint8_t(kind);
        for (int i = 0; i < 8; ++i)
            p[1 + i] = uint8_t(v >> (8 * i));
    }
    void counted(TStreamValue::TKind kind, size_t count) {
        uint8_t* p = room(5);
        p[0] = uint8_t(kind);
        le(p + 1, uint32_t(count));
    }
    void textValue(TStreamValue::TKind kind, std::string_view s) {
        uint8_t* p = room(5 + s.size());
        p[0] = uint8_t(kind);
        le(p + 1, uint32_t(s.size()));
        copy(p + 5, s);
    }
    void str(std::string_view s) {
        uint8_t* p = room(4 + s.size());
        le(p, uint32_t(s.size()));
        copy(p + 4, s);
    }

    TBytes& out_;
    size_t used_;
    std::vector<TOpenCount> counts_;
};

// --- Into the text form -------------------------------------------------------

// Writes what TreeToText writes for the tree that TTreeSink would build. A
// page of many controls made a tree many times the size of its text.
class TTextSink {
public:
    explicit TTextSink(TTextFormWriter& w) : w_(w) {}

    void BeginObject(const std::string& name, const std::string& className) {
        const int indent = objects_.empty() ? 0 : objects_.back() + 2;
        w_.ObjectLine(name, className, indent);
        objects_.push_back(indent);
    }
    void EndObject() {
        w_.EndLine(objects_.back());
        objects_.pop_back();
        w_.FlushIfFull();
    }
    void BeginChildren() {}
    void EndChildren() {}

    // An object's properties are written two further in than its object
    // line; an item's four further in than the property holding the list.
    void BeginProps() {
        if (!collections_.empty() && collections_.back().Props == props_.size()) {
            w_.BeginItem(collections_.back().Indent);
            props_.push_back(collections_.back().Indent + 4);
        } else {
            props_.push_back(objects_.back() + 2);
        }
    }
    void EndProps() {
        props_.pop_back();
        if (!collections_.empty() && collections_.back().Props == props_.size())
            w_.EndItem(collections_.back().Indent);
    }
    void Prop(const TPropPath& path) { w_.PropName(path.Prefix, path.Name, props_.back()); }

    // Each value is followed by the end of its property's line.
    void Int(int64_t n) {
        w_.Int(n);
        w_.LineEnd();
    }
    void Float(double d) {
        w_.Float(d);
        w_.LineEnd();
    }
    void Ident(std::string_view text) {
        w_.Ident(text);
        w_.LineEnd();
    }
    void String(const std::string& text) {
        w_.String(text, props_.back());
        w_.LineEnd();
    }
    void Set(const std::vector<std::string>& names) {
        w_.Set(names);
        w_.LineEnd();
    }
    void Binary(const TBytes& bytes) {
        w_.Binary(bytes, props_.back());
        w_.LineEnd();
    }
    void List(const std::vector<std::string>& lines) {
        w_.List(lines, props_.back());
        w_.LineEnd();
    }
    void BeginCollection(int) {
        w_.BeginCollection();
        collections_.push_back({props_.back(), props_.size()});
    }
    void EndCollection() {
        collections_.pop_back();
        w_.EndCollection();
        w_.LineEnd();
    }

private:
    struct TOpenCollection {
        int Indent;   // of the property holding it
        size_t Props; // depth of the property lists when it opened
    };
    TTextFormWriter& w_;
    std::vector<int> objects_, props_;
    std::vector<TOpenCollection> collections_;
};

} // namespace

std::string ComponentToText(TComponent& root) {
    TTextFormWriter w;
    TTextSink sink(w);
    TPropWalk<TTextSink>(sink, &root).Object(root);
    return std::move(w.out);
}

void WriteComponentText(TStream& stream, TComponent& root) {
    // In pieces: a page of many controls is not held twice.
    TTextFormWriter w;
    w.sink = &stream;
    TTextSink sink(w);
    TPropWalk<TTextSink>(sink, &root).Object(root);
    w.Flush();
}

TStreamObject ComponentToTree(TComponent& root) {
    TStreamObject tree;
    TTreeSink sink(tree);
    TPropWalk<TTreeSink>(sink, &root).Object(root);
    return tree;
}

TBytes ComponentToBinary(TComponent& root, size_t sizeHint) {
    TBytes out(std::max<size_t>(sizeHint, 4096));
    std::memcpy(out.data(), "TPF0", 4);
    TBinarySink sink(out, 4);
    TPropWalk<TBinarySink>(sink, &root).Object(root);
    sink.Finish();
    return out;
}
