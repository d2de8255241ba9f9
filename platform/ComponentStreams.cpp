// Component streams: trees to objects, and the binary form.
#include "platform/ComponentStreams.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/Components.h"
#include "platform/ScopeExit.h"

namespace {

[[noreturn]] void BadValue() {
    throw EPropertyValueError();
}

// Where a property of the text form stands, for messages.
std::string AtLine(const TStreamProp& p) {
    return p.Line > 0 ? Format(" à la ligne %d", p.Line) : std::string();
}

// --- Reading ------------------------------------------------------------------

struct TFixup {
    TPersistent* Object;
    const TPropInfo* Prop;
    std::string Reference;
    // The component read whose property this is (Object or what holds it).
    const TComponent* Holder;
};

} // namespace

class TTreeReader {
public:
    explicit TTreeReader(TComponent& root) : root_(root) {}

    void Read(const TStreamObject& tree) {
        root_.BeginLoading();
        loaded_.push_back(&root_);
        {
            TemporaryChange<const TComponent*> reading(holder_, &root_);
            ApplyProps(root_, tree.Props);
        }
        ReadChildren(root_, tree.Children);
        std::exception_ptr first;
        resolveReferences(first);
        for (TComponent* c : loaded_)
            attempt([c] { c->Loaded(); }, first);
        if (first) std::rethrow_exception(first);
    }

    // Staged reading: the children are built under a private owner and
    // join the root only when all of them were read.
    // freed: the same children, each emptied once it is built (nothing
    // reads it again), or null to keep them.
    void Build(const std::vector<TStreamObject>& children,
               const std::function<bool(const std::string&)>& nameTaken,
               std::vector<TStreamObject>* freed = nullptr) {
        for (size_t i = 0; i < children.size(); ++i) {
            const TStreamObject& node = children[i];
            const TClass& cls = FindClass(node.ClassName);
            if (!node.Name.empty() &&
                (staging_.FindComponent(node.Name) || (nameTaken && nameTaken(node.Name))))
                throw EComponentError(
                    Format("Un composant nommé %s existe déjà", node.Name.c_str()));
            // A child of a child has nowhere to go: the root hands out its
            // children alone.
            if (!node.Children.empty())
                throw EReadError(
                    Format("L'objet %s ne peut pas contenir d'autres objets",
                           node.Name.empty() ? node.ClassName.c_str() : node.Name.c_str()));
            std::unique_ptr<TComponent> made = NewComponent(cls);
            made->BeginLoading();
            if (!node.Name.empty()) made->SetName(node.Name);
            TComponent* child = staging_.InsertComponent(std::move(made));
            TemporaryChange<const TComponent*> reading(holder_, child);
            child->ReadState([&] { ApplyProps(*child, node.Props); }, nullptr);
            staged_.push_back(child);
            if (freed) (*freed)[i] = TStreamObject();
        }
    }

    void ApplyRootProps(TPersistent& target, const TStreamObject& tree) {
        auto* c = dynamic_cast<TComponent*>(&target);
        if (c) c->BeginLoading();
        TemporaryChange<const TComponent*> reading(holder_, c);
        ApplyProps(target, tree.Props);
    }

    std::vector<TComponent*> Built() const { return staged_; }

    void Commit() {
        TComponent* owner = root_.GetChildOwner();
        if (!owner) owner = &root_;
        loaded_.push_back(&root_);
        for (TComponent* child : staged_) {
            owner->InsertComponent(staging_.RemoveComponent(child));
            // Nothing is left to read: this only joins the parent.
            child->ReadState({}, &root_);
            loaded_.push_back(child);
        }
        staged_.clear();
        // Attached, the children are heard by their owner's handlers, which
        // may free one of them while references are set or others hear they
        // are loaded: a freed one is not told. A watch for each: one watch
        // searches the list of all it watches as it is given one more,
        // which would cost n * n for n children.
        std::vector<std::unique_ptr<TFreeWatch>> watches;
        watches.reserve(loaded_.size());
        for (size_t i = 0; i < loaded_.size(); ++i) {
            TFreeWatch& watch = *watches.emplace_back(std::make_unique<TFreeWatch>());
            watch.OnFreed = [this, i](TComponent* c) {
                loaded_[i] = nullptr;
                freed_.insert(c);
            };
            watch.Watch(loaded_[i]);
        }
        // A handler that throws as a reference is set, or as a component
        // hears it is loaded, cuts short neither the references after it
        // nor the others' Loaded: the first exception reaches the caller
        // once every component read is whole.
        std::exception_ptr first;
        resolveReferences(first);
        for (size_t i = 0; i < loaded_.size(); ++i)
            if (TComponent* c = loaded_[i]) attempt([c] { c->Loaded(); }, first);
        if (first) std::rethrow_exception(first);
    }

private:
    TComponent staging_;
    std::vector<TComponent*> staged_;

    // References are set in the order they were read. Those of the items of
    // one collection come one after another; the collection hears when its
    // run is over (a group is then measured once, not at every member). A
    // handler told as one is set may free components read here: what they
    // hold is passed over, and a collection freed so hears nothing.
    static void attempt(const std::function<void()>& step, std::exception_ptr& first) {
        try {
            step();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }

    void resolveReferences(std::exception_ptr& first) {
        const auto collectionOf = [](TPersistent* o) {
            auto* item = dynamic_cast<TCollectionItem*>(o);
            return item ? item->Collection() : nullptr;
        };
        const auto freed = [this](const TFixup& f) { return freed_.contains(f.Holder); };
        std::erase_if(fixups_, [](const TFixup& f) { return !f.Object; });
        pending_.clear();
        itemFixups_.clear();
        for (size_t i = 0; i < fixups_.size(); ++i) {
            const TFixup& f = fixups_[i];
            if (freed(f)) continue;
            TCollection* c = collectionOf(f.Object);
            attempt(
                [&] {
                    SetComponentProp(*f.Object, *f.Prop,
                                     ResolveComponentReference(&root_, f.Reference));
                },
                first);
            if (!c || freed(f)) continue;
            // The items of one collection share its holder: a run goes on
            // only while the holder lives.
            if (i + 1 == fixups_.size() || freed(fixups_[i + 1]) ||
                collectionOf(fixups_[i + 1].Object) != c)
                attempt([c] { c->ReferencesRead(); }, first);
        }
    }

    void ReadChildren(TComponent& parent, const std::vector<TStreamObject>& children) {
        for (const TStreamObject& node : children) {
            const TClass& cls = FindClass(node.ClassName);
            TComponent* owner = parent.GetChildOwner();
            if (!owner) owner = &root_;
            if (!node.Name.empty() && owner->FindComponent(node.Name))
                throw EComponentError(
                    Format("Un composant nommé %s existe déjà", node.Name.c_str()));
            std::unique_ptr<TComponent> made = NewComponent(cls);
            made->BeginLoading();
            if (!node.Name.empty()) made->SetName(node.Name);
            TComponent* child = owner->InsertComponent(std::move(made));
            try {
                TemporaryChange<const TComponent*> reading(holder_, child);
                if (child->HasParent()) child->SetParentComponent(&parent);
                child->ReadState([&] { ApplyProps(*child, node.Props); }, &parent);
            } catch (...) {
                for (TFixup& f : fixups_)
                    if (f.Object && owns(child, f.Object)) f.Object = nullptr;
                owner->RemoveComponent(child);
                throw;
            }
            loaded_.push_back(child);
            ReadChildren(*child, node.Children);
        }
    }

    // Whether the object is the component or one of its nested objects.
    static bool owns(TComponent* c, TPersistent* o) {
        for (TPersistent* p = o; p; p = p->GetOwner())
            if (p == c) return true;
        return o == c;
    }

    // prefix: the path of the collection whose item o is, with a dot.
    void ApplyProps(TPersistent& o, const std::vector<TStreamProp>& props,
                    const std::string& prefix = {}) {
        for (const TStreamProp& p : props) {
            try {
                ApplyProp(o, p.Name, p.Value, prefix);
            } catch (const EPropertyReadError&) {
                throw;
            } catch (const EPropertyValueError& e) {
                // Say what and where: the property and its line.
                throw EPropertyReadError(
                    Format("%s : %s", e.Message.c_str(), (prefix + p.Name).c_str()) + AtLine(p));
            } catch (const EPropertyError& e) {
                throw EPropertyReadError(e.Message + AtLine(p));
            }
        }
    }

    void ApplyProp(TPersistent& object, const std::string& name, const TStreamValue& v,
                   const std::string& prefix) {
        // The whole path is spelled out only where a message or a
        // collection's items need it: most properties are read without it.
        const auto path = [&] { return prefix + name; };
        TPersistent* o = &object;
        std::string_view rest = name;
        size_t dot;
        while ((dot = rest.find('.')) != std::string_view::npos) {
            const TPropInfo* p = o->ClassType()->FindProperty(rest.substr(0, dot));
            TPersistent* nested =
                p && p->Kind == TPropKind::Object ? GetObjectProp(*o, *p) : nullptr;
            if (!nested)
                throw EPropertyError(Format("La propriété %s n'existe pas", path().c_str()));
            o = nested;
            rest = rest.substr(dot + 1);
        }
        if (const TPropInfo* p = o->ClassType()->FindProperty(rest)) {
            SetPublished(*o, *p, v, path);
            return;
        }
        for (const TDefinedProperty& d : DefinedProperties(*o)) {
            if (!SameText(d.Name, std::string(rest))) continue;
            if (d.Collection) {
                ReadCollection(*d.Collection, v, path());
            } else if (d.Read) {
                d.Read(ToPropValue(v));
            }
            return;
        }
        throw EPropertyError(Format("La propriété %s n'existe pas", path().c_str()));
    }

    void ReadCollection(TCollection& c, const TStreamValue& v, const std::string& path) {
        if (v.Kind != TStreamValue::Collection) BadValue();
        // The items read before go: so do the references they were waiting for.
        if (auto i = itemFixups_.find(&c); i != itemFixups_.end()) {
            for (size_t k : i->second)
                drop(k);
            itemFixups_.erase(i);
        }
        c.BeginUpdate();
        try {
            c.Clear();
            for (const auto& item : v.Elements)
                ApplyProps(*c.Add(), item, path + ".");
        } catch (...) {
            c.EndUpdate();
            throw;
        }
        c.EndUpdate();
    }

    static TPropValue ToPropValue(const TStreamValue& v) {
        switch (v.Kind) {
        case TStreamValue::Integer:
            return v.Int;
        case TStreamValue::Float:
            return v.Real;
        case TStreamValue::Ident:
            if (SameText(v.Text, "True")) return true;
            if (SameText(v.Text, "False")) return false;
            BadValue();
        case TStreamValue::String:
            return v.Text;
        case TStreamValue::Binary:
            return v.Bytes;
        case TStreamValue::List: {
            std::vector<std::string> lines;
            for (const auto& item : v.Items) {
                if (item.Kind != TStreamValue::String) BadValue();
                lines.push_back(item.Text);
            }
            return lines;
        }
        case TStreamValue::Set:
        case TStreamValue::Collection:
            break;
        }
        BadValue();
    }

    template <class Path>
    void SetPublished(TPersistent& o, const TPropInfo& p, const TStreamValue& v, const Path& path) {
        switch (p.Kind) {
        case TPropKind::Integer:
            // A value past the property's limits but of its type is brought
            // to the nearest edge: a page saved with it still opens.
            if (v.Kind == TStreamValue::Integer) {
                if (!PropTypeFits(p, v.Int)) BadValue();
                SetOrdProp(o, p, p.Clamped(v.Int));
            } else if (v.Kind == TStreamValue::Ident)
                SetOrdProp(o, p, TextToOrd(p, v.Text));
            else
                BadValue();
            return;
        case TPropKind::Boolean:
        case TPropKind::Enumeration:
            if (v.Kind != TStreamValue::Ident) BadValue();
            SetOrdProp(o, p, TextToOrd(p, v.Text));
            return;
        case TPropKind::Set: {
            if (v.Kind != TStreamValue::Set) BadValue();
            uint64_t bits = 0;
            for (const auto& name : v.Names) {
                const int i = p.EnumInfo->Value(name);
                if (i < 0 || i >= 64) BadValue();
                bits |= uint64_t(1) << i;
            }
            SetOrdProp(o, p, int64_t(bits));
            return;
        }
        case TPropKind::Float: {
            if (v.Kind != TStreamValue::Float && v.Kind != TStreamValue::Integer) BadValue();
            const double value = v.Kind == TStreamValue::Float ? v.Real : double(v.Int);
            if (!PropTypeFits(p, value)) BadValue();
            SetFloatProp(o, p, p.Clamped(value));
            return;
        }
        case TPropKind::String:
            if (v.Kind != TStreamValue::String) BadValue();
            SetStrProp(o, p, v.Text);
            return;
        case TPropKind::Binary:
            if (v.Kind != TStreamValue::Binary) BadValue();
            SetBinaryProp(o, p, v.Bytes);
            return;
        case TPropKind::Component: {
            if (v.Kind != TStreamValue::Ident) BadValue();
            // The last value written is the one kept: a reference still
            // waiting from an earlier line of the same property goes.
            const auto waiting = pending_.find({&o, &p});
            if (waiting != pending_.end()) {
                drop(waiting->second);
                pending_.erase(waiting);
            }
            if (SameText(v.Text, "nil")) {
                SetComponentProp(o, p, nullptr);
                return;
            }
            pending_[{&o, &p}] = fixups_.size();
            if (auto* item = dynamic_cast<TCollectionItem*>(&o); item && item->Collection())
                itemFixups_[item->Collection()].push_back(fixups_.size());
            fixups_.push_back({&o, &p, v.Text, holder_});
            return;
        }
        case TPropKind::Collection:
            if (TCollection* c = GetCollectionProp(o, p)) {
                ReadCollection(*c, v, path());
                return;
            }
            break;
        case TPropKind::Object:
            break;
        }
        BadValue();
    }

    void drop(size_t fixup) { fixups_[fixup].Object = nullptr; }

    TComponent& root_;
    std::vector<TComponent*> loaded_;
    // The component whose properties are being read, and those of the
    // components read that a handler freed as they were committed.
    const TComponent* holder_ = nullptr;
    std::unordered_set<const TComponent*> freed_;
    // A dropped reference keeps its place with no object.
    std::vector<TFixup> fixups_;
    // The reference each property is waiting for, and those of the items of
    // each collection read.
    std::map<std::pair<TPersistent*, const TPropInfo*>, size_t> pending_;
    std::unordered_map<TCollection*, std::vector<size_t>> itemFixups_;
};

namespace {

// --- Binary form --------------------------------------------------------------

const char kSignature[4] = {'T', 'P', 'F', '0'};

class TBinaryWriter {
public:
    TBytes out;

    void Object(const TStreamObject& o) {
        str(o.Name);
        str(o.ClassName);
        Props(o.Props);
        u32(uint32_t(o.Children.size()));
        for (const auto& c : o.Children)
            Object(c);
    }

private:
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    }
    void str(const std::string& s) {
        u32(uint32_t(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    void Props(const std::vector<TStreamProp>& props) {
        u32(uint32_t(props.size()));
        for (const auto& p : props) {
            str(p.Name);
            Value(p.Value);
        }
    }
    void Value(const TStreamValue& v) {
        out.push_back(uint8_t(v.Kind));
        switch (v.Kind) {
        case TStreamValue::Integer:
            u64(uint64_t(v.Int));
            break;
        case TStreamValue::Float: {
            uint64_t bits;
            std::memcpy(&bits, &v.Real, 8);
            u64(bits);
            break;
        }
        case TStreamValue::Ident:
        case TStreamValue::String:
            str(v.Text);
            break;
        case TStreamValue::Set:
            u32(uint32_t(v.Names.size()));
            for (const auto& n : v.Names)
                str(n);
            break;
        case TStreamValue::Binary:
            u32(uint32_t(v.Bytes.size()));
            out.insert(out.end(), v.Bytes.begin(), v.Bytes.end());
            break;
        case TStreamValue::List:
            u32(uint32_t(v.Items.size()));
            for (const auto& i : v.Items)
                Value(i);
            break;
        case TStreamValue::Collection:
            u32(uint32_t(v.Elements.size()));
            for (const auto& e : v.Elements)
                Props(e);
            break;
        }
    }
};

class TBinaryReader {
public:
    explicit TBinaryReader(const TBytes& b) : b_(b) {
        if (b_.size() < 4 || std::memcmp(b_.data(), kSignature, 4) != 0) fail();
        pos_ = 4;
    }

    TStreamObject Object(int depth = 0) {
        if (depth > 200) fail();
        TStreamObject o;
        o.Name = str();
        o.ClassName = str();
        o.Props = Props(depth);
        const uint32_t n = count();
        for (uint32_t i = 0; i < n; ++i)
            o.Children.push_back(Object(depth + 1));
        return o;
    }

    void End() const {
        if (pos_ != b_.size()) fail();
    }

private:
    [[noreturn]] static void fail() { throw EReadError("Format de flux incorrect"); }
    void need(size_t n) const {
        if (b_.size() - pos_ < n) fail();
    }
    uint64_t uint(int bytes) {
        need(size_t(bytes));
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t(b_[pos_ + i]) << (8 * i);
        pos_ += size_t(bytes);
        return v;
    }
    // An element count; each element takes at least one byte.
    uint32_t count() {
        const uint32_t n = uint32_t(uint(4));
        need(n);
        return n;
    }
    std::string str() {
        const uint32_t n = count();
        std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    std::vector<TStreamProp> Props(int depth) {
        std::vector<TStreamProp> props;
        const uint32_t n = count();
        for (uint32_t i = 0; i < n; ++i) {
            TStreamProp p;
            p.Name = str();
            p.Value = Value(depth + 1);
            props.push_back(std::move(p));
        }
        return props;
    }
    TStreamValue Value(int depth) {
        if (depth > 200) fail();
        TStreamValue v;
        const uint64_t kind = uint(1);
        if (kind > TStreamValue::Collection) fail();
        v.Kind = TStreamValue::TKind(kind);
        switch (v.Kind) {
        case TStreamValue::Integer:
            v.Int = int64_t(uint(8));
            break;
        case TStreamValue::Float: {
            const uint64_t bits = uint(8);
            std::memcpy(&v.Real, &bits, 8);
            break;
        }
        case TStreamValue::Ident:
        case TStreamValue::String:
            v.Text = str();
            break;
        case TStreamValue::Set:
            for (uint32_t i = 0, n = count(); i < n; ++i)
                v.Names.push_back(str());
            break;
        case TStreamValue::Binary: {
            const uint32_t n = count();
            v.Bytes.assign(b_.begin() + long(pos_), b_.begin() + long(pos_ + n));
            pos_ += n;
            break;
        }
        case TStreamValue::List:
            for (uint32_t i = 0, n = count(); i < n; ++i)
                v.Items.push_back(Value(depth + 1));
            break;
        case TStreamValue::Collection:
            for (uint32_t i = 0, n = count(); i < n; ++i)
                v.Elements.push_back(Props(depth + 1));
            break;
        }
        return v;
    }

    const TBytes& b_;
    size_t pos_ = 0;
};

void WriteBytes(TStream& stream, const void* data, size_t size) {
    if (size) stream.WriteBuffer(data, int64_t(size));
}

std::string ReadText(TStream& stream) {
    const TBytes bytes = ReadRemainingBytes(stream);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

void TreeToComponent(const TStreamObject& tree, TComponent& root) {
    TTreeReader(root).Read(tree);
}

TStagedTreeRead::TStagedTreeRead(const TStreamObject& tree, TComponent& root)
    : tree_(tree), reader_(std::make_unique<TTreeReader>(root)) {}

TStagedTreeRead::TStagedTreeRead(TStreamObject&& tree, TComponent& root)
    : owned_(std::move(tree)), tree_(owned_), freeBuilt_(true),
      reader_(std::make_unique<TTreeReader>(root)) {}

TStagedTreeRead::~TStagedTreeRead() = default;

void TStagedTreeRead::Build(const std::function<bool(const std::string&)>& nameTaken) {
    reader_->Build(tree_.Children, nameTaken, freeBuilt_ ? &owned_.Children : nullptr);
}

void TStagedTreeRead::ApplyRootProps(TPersistent& target) {
    reader_->ApplyRootProps(target, tree_);
}

std::vector<TComponent*> TStagedTreeRead::Built() const {
    return reader_->Built();
}

void TStagedTreeRead::Commit() {
    reader_->Commit();
}

TBytes TreeToBinary(const TStreamObject& tree) {
    TBinaryWriter w;
    w.out.assign(kSignature, kSignature + 4);
    w.Object(tree);
    return std::move(w.out);
}

TStreamObject BinaryToTree(const TBytes& bytes) {
    TBinaryReader r(bytes);
    TStreamObject tree = r.Object();
    r.End();
    return tree;
}

void WriteComponentBinary(TStream& stream, TComponent& root) {
    const TBytes bytes = ComponentToBinary(root);
    WriteBytes(stream, bytes.data(), bytes.size());
}

void ReadComponentText(TStream& stream, TComponent& root) {
    TreeToComponent(TextToTree(ReadText(stream)), root);
}

void ReadComponentBinary(TStream& stream, TComponent& root) {
    TreeToComponent(BinaryToTree(ReadRemainingBytes(stream)), root);
}

void ObjectBinaryToText(TStream& input, TStream& output) {
    const std::string text = TreeToText(BinaryToTree(ReadRemainingBytes(input)));
    WriteBytes(output, text.data(), text.size());
}

void ObjectTextToBinary(TStream& input, TStream& output) {
    const TBytes bytes = TreeToBinary(TextToTree(ReadText(input)));
    WriteBytes(output, bytes.data(), bytes.size());
}
