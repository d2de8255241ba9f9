/*
 * Describes persistent classes at run time: each TClass knows its parent and factory and builds
 * its published property list lazily, merging the parent's list with its own declarations. TFiler
 * gathers the extra properties an object defines for streaming. Typed get and set functions check
 * a property's kind, and setters also its range, before calling its accessors. Ordinals convert to
 * and from text, and classes register under names looked up without regard to case.
 */
#include "platform/Properties.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>

#include "platform/Components.h"

namespace {

// Never returns, so value accessors such as PropValueInt may end after calling it.
[[noreturn]] void badValue() {
    throw EPropertyValueError();
}

std::string upper(std::string_view s) {
    return UpperCase(std::string(s));
}

} // namespace

// --- TObject / TPersistent descriptions -------------------------------------

const TClass& TObject::StaticClass() {
    // The root description has no parent, factory or property declarations.
    static const TClass c("TObject", nullptr, nullptr, nullptr);
    return c;
}

const TClass* TObject::ClassType() const {
    return &StaticClass();
}

// True for the class itself and for every ancestor up its parent chain.
bool TObject::InheritsFrom(const TClass& cls) const {
    return ClassType()->InheritsFrom(cls);
}

const TClass& TPersistent::StaticClass() {
    static const TClass c("TPersistent", &TObject::StaticClass(), nullptr, nullptr);
    return c;
}

const TClass& TStringList::StaticClass() {
    static const TClass c =
        DescribeClass<TStringList>("TStringList", &TPersistent::StaticClass(), [](auto&) {});
    return c;
}

void TStringList::Assign(const TPersistent* source) {
    // Another string list goes to the typed overload; anything else to the base rules.
    if (auto* other = dynamic_cast<const TStringList*>(source))
        Assign(*other);
    else
        TPersistent::Assign(source);
}

void TStringList::DefineProperties(TFiler& filer) {
    // Written only when the list has items; reading accepts only a string vector, replacing all
    // items and then signalling the change.
    filer.DefineProperty(
        "Strings",
        [this](const TPropValue& v) {
            auto* lines = std::get_if<std::vector<std::string>>(&v);
            if (!lines) badValue();
            items_ = *lines;
            changed();
        },
        [this]() -> TPropValue { return items_; }, Count() > 0);
}

// --- TEnumInfo ---------------------------------------------------------------

TEnumInfo::TEnumInfo(std::string typeName, std::vector<std::string> names)
    : typeName_(std::move(typeName)), names_(std::move(names)) {}

std::string TEnumInfo::Name(int64_t value) const {
    // Values outside the names, negative ones included, come back as numbers: 7 on a three-name
    // type gives "7".
    if (value >= 0 && value < Count()) return names_[static_cast<size_t>(value)];
    return IntToStr(value);
}

int TEnumInfo::Value(std::string_view name) const {
    // Case-insensitive; the first matching name gives its index, no match gives -1.
    for (size_t i = 0; i < names_.size(); ++i)
        if (SameText(names_[i], std::string(name))) return static_cast<int>(i);
    return -1;
}

// --- TClass ------------------------------------------------------------------

TClass::TClass(const char* name, const TClass* parent, Factory factory, Declare declare)
    : name_(name), parent_(parent), factory_(factory), declare_(declare) {}

bool TClass::InheritsFrom(const TClass& other) const {
    for (const TClass* c = this; c; c = c->parent_)
        if (c == &other) return true;
    return false;
}

std::unique_ptr<TPersistent> TClass::NewInstance() const {
    // A missing factory and a factory returning null both count as abstract.
    std::unique_ptr<TPersistent> made = factory_ ? factory_() : nullptr;
    if (!made)
        throw EClassNotFound(
            Format("Impossible de créer une instance de la classe abstraite %s", name_.c_str()));
    return made;
}

const std::vector<const TPropInfo*>& TClass::Properties() const {
    // Built once, then served from all_ and byName_.
    if (built_) return all_;
    if (declare_) declare_(own_);
    std::vector<const TPropInfo*> all;
    // Starts from the parent's complete list, built recursively; all_ then holds pointers into
    // own_ and into ancestors' lists.
    if (parent_) all = parent_->Properties();
    for (TPropInfo& p : own_) {
        auto slot = std::find_if(all.begin(), all.end(),
                                 [&](const TPropInfo* q) { return SameText(q->Name, p.Name); });
        // A new declaration takes the place of a same-named inherited one, keeping its position,
        // or is appended.
        if (p.Redeclare == TPropInfo::Declared) {
            if (slot != all.end())
                *slot = &p;
            else
                all.push_back(&p);
            continue;
        }
        // A redeclaration must name an inherited property, else EPropertyError.
        if (slot == all.end())
            throw EPropertyError(Format("La propriété %s n'existe pas", p.Name.c_str()));
        // Copied before the erase removes the pointer to it.
        const TPropInfo inherited = **slot;
        all.erase(slot);
        if (p.Redeclare == TPropInfo::Unpublished) continue;
        // The inherited description, with what the republishing changes.
        TPropInfo moved = inherited;
        if (p.HasDefault) moved.Default(p.DefaultValue);
        if (p.StoredRule) {
            moved.StoredRule = p.StoredRule;
            moved.Transient = p.Transient;
        }
        p = std::move(moved);
        all.push_back(&p);
    }
    all_ = std::move(all);
    for (const TPropInfo* p : all_)
        byName_.emplace(LowerCase(p->Name), p);
    built_ = true;
    return all_;
}

const TPropInfo* TClass::FindProperty(std::string_view name) const {
    // Builds the list and name map if not built yet.
    Properties();
    const auto it = byName_.find(LowerCase(std::string(name)));
    return it == byName_.end() ? nullptr : it->second;
}

// --- Defined properties ------------------------------------------------------

void TFiler::DefineProperty(const std::string& name, std::function<void(const TPropValue&)> reader,
                            std::function<TPropValue()> writer, bool hasData) {
    TDefinedProperty d;
    d.Name = name;
    d.HasData = hasData;
    d.Read = std::move(reader);
    d.Write = std::move(writer);
    props_.push_back(std::move(d));
}

void TFiler::DefineBinaryProperty(const std::string& name,
                                  std::function<void(const TBytes&)> reader,
                                  std::function<TBytes()> writer, bool hasData) {
    TDefinedProperty d;
    d.Name = name;
    d.HasData = hasData;
    d.IsBinary = true;
    // Rejects any value that is not bytes with EPropertyValueError before the caller's reader sees
    // it.
    d.Read = [reader = std::move(reader)](const TPropValue& v) {
        auto* bytes = std::get_if<TBytes>(&v);
        if (!bytes) badValue();
        reader(*bytes);
    };
    d.Write = [writer = std::move(writer)]() -> TPropValue { return writer(); };
    props_.push_back(std::move(d));
}

void TFiler::DefineCollectionProperty(const std::string& name, TCollection& collection,
                                      bool hasData) {
    TDefinedProperty d;
    d.Name = name;
    d.HasData = hasData;
    d.Collection = &collection;
    props_.push_back(std::move(d));
}

const TDefinedProperty* TFiler::Find(std::string_view name) const {
    // Case-insensitive; the first definition with the name wins.
    for (const auto& d : props_)
        if (SameText(d.Name, std::string(name))) return &d;
    return nullptr;
}

std::vector<TDefinedProperty> DefinedProperties(TPersistent& object) {
    // A fresh filer each time, so the hasData flags reflect the object's state at this call.
    TFiler filer;
    object.DefineProperties(filer);
    return filer.Properties();
}

int64_t PropValueInt(const TPropValue& v) {
    // Each accessor raises EPropertyValueError when the value holds another alternative.
    if (auto* i = std::get_if<int64_t>(&v)) return *i;
    badValue();
}

bool PropValueBool(const TPropValue& v) {
    if (auto* b = std::get_if<bool>(&v)) return *b;
    badValue();
}

const std::string& PropValueStr(const TPropValue& v) {
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    badValue();
}

// --- Access ------------------------------------------------------------------

const TPropInfo& GetPropInfo(const TPersistent& object, std::string_view name) {
    const TPropInfo* p = object.ClassType()->FindProperty(name);
    if (!p) throw EPropertyError(Format("La propriété %s n'existe pas", std::string(name).c_str()));
    return *p;
}

// Walks a dotted path: for "Font.Color" it finds Font on the object, requires it to be an object
// property with a non-null value, then finds Color on that value and returns it with its owner.
std::pair<TPersistent*, const TPropInfo*> FindPropPath(TPersistent& object, std::string_view path) {
    TPersistent* current = &object;
    for (;;) {
        size_t dot = path.find('.');
        const TPropInfo& p = GetPropInfo(*current, path.substr(0, dot));
        if (dot == std::string_view::npos) return {current, &p};
        if (p.Kind != TPropKind::Object)
            throw EPropertyError(Format("La propriété %s n'existe pas", std::string(path).c_str()));
        TPersistent* nested = p.GetObject(*current);
        if (!nested) badValue();
        current = nested;
        path = path.substr(dot + 1);
    }
}

namespace {

bool isOrdinal(TPropKind k) {
    return k == TPropKind::Integer || k == TPropKind::Boolean || k == TPropKind::Enumeration ||
           k == TPropKind::Set;
}

void expect(bool ok) {
    if (!ok) badValue();
}

} // namespace

bool PropTypeFits(const TPropInfo& p, int64_t v) {
    switch (p.Kind) {
    // Booleans accept 0 or 1, enumerations 0 to Count-1.
    case TPropKind::Boolean:
        return v == 0 || v == 1;
    case TPropKind::Enumeration:
        return v >= 0 && v < p.EnumInfo->Count();
    case TPropKind::Set:
        // Bits at or beyond the element count must be clear: with 3 elements 0..7 fit and 8 does
        // not. From 64 elements any value passes, which also avoids shifting by 64 or more.
        return p.EnumInfo->Count() >= 64 || (uint64_t(v) >> p.EnumInfo->Count()) == 0;
    default:
        break;
    }
    // Other ordinal kinds are bounded by their storage type.
    switch (p.OrdType) {
    case TOrdType::SByte:
        return v >= INT8_MIN && v <= INT8_MAX;
    case TOrdType::UByte:
        return v >= 0 && v <= UINT8_MAX;
    case TOrdType::SWord:
        return v >= INT16_MIN && v <= INT16_MAX;
    case TOrdType::UWord:
        return v >= 0 && v <= UINT16_MAX;
    case TOrdType::SLong:
        return v >= INT32_MIN && v <= INT32_MAX;
    case TOrdType::ULong:
        return v >= 0 && v <= int64_t(UINT32_MAX);
    case TOrdType::Int64:
        return true;
    }
    return true;
}

bool PropTypeFits(const TPropInfo& p, double v) {
    // Only Single is range-checked; infinities and NaN pass, 1e39 fails.
    return p.FloatType != TFloatType::Single || !std::isfinite(v) ||
           std::fabs(v) <= std::numeric_limits<float>::max();
}

int64_t GetOrdProp(const TPersistent& o, const TPropInfo& p) {
    // Getters check only the kind; setters also check the value fits, raising EPropertyValueError
    // otherwise.
    expect(isOrdinal(p.Kind));
    return p.GetOrd(o);
}

void SetOrdProp(TPersistent& o, const TPropInfo& p, int64_t v) {
    expect(isOrdinal(p.Kind) && PropTypeFits(p, v));
    p.SetOrd(o, v);
}

double GetFloatProp(const TPersistent& o, const TPropInfo& p) {
    expect(p.Kind == TPropKind::Float);
    return p.GetFloat(o);
}

void SetFloatProp(TPersistent& o, const TPropInfo& p, double v) {
    expect(p.Kind == TPropKind::Float && PropTypeFits(p, v));
    p.SetFloat(o, v);
}

std::string GetStrProp(const TPersistent& o, const TPropInfo& p) {
    expect(p.Kind == TPropKind::String);
    return p.GetStr(o);
}

void SetStrProp(TPersistent& o, const TPropInfo& p, const std::string& v) {
    expect(p.Kind == TPropKind::String);
    p.SetStr(o, v);
}

TPersistent* GetObjectProp(TPersistent& o, const TPropInfo& p) {
    expect(p.Kind == TPropKind::Object || p.Kind == TPropKind::Collection);
    return p.GetObject(o);
}

TCollection* GetCollectionProp(TPersistent& o, const TPropInfo& p) {
    expect(p.Kind == TPropKind::Collection);
    // The cast rests on the kind check just made.
    return static_cast<TCollection*>(p.GetObject(o));
}

TComponent* GetComponentProp(const TPersistent& o, const TPropInfo& p) {
    expect(p.Kind == TPropKind::Component);
    return p.GetComponent(o);
}

void SetComponentProp(TPersistent& o, const TPropInfo& p, TComponent* c) {
    expect(p.Kind == TPropKind::Component);
    p.SetComponent(o, c);
}

TBytes GetBinaryProp(const TPersistent& o, const TPropInfo& p) {
    expect(p.Kind == TPropKind::Binary);
    return p.GetBinary(o);
}

void SetBinaryProp(TPersistent& o, const TPropInfo& p, const TBytes& v) {
    expect(p.Kind == TPropKind::Binary);
    p.SetBinary(o, v);
}

// --- Identifiers -------------------------------------------------------------

namespace {

// Accepts an optional sign and '$' for hexadecimal: "-$10" gives -16. Empty text, a lone sign or
// '$', trailing characters or overflow give false.
bool parseInteger(std::string_view text, int64_t& out) {
    std::string s(text);
    if (s.empty()) return false;
    const char* p = s.c_str();
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int base = 10;
    if (*p == '$') {
        base = 16;
        ++p;
    }
    if (*p == '\0') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(p, &end, base);
    // A negative magnitude may reach INT64_MAX + 1, so INT64_MIN parses.
    if (*end != '\0' || errno == ERANGE || v > uint64_t(INT64_MAX) + (negative ? 1u : 0u))
        return false;
    // Negation in unsigned arithmetic, then conversion, gives the signed result.
    out = negative ? int64_t(0 - v) : int64_t(v);
    return true;
}

std::string trim(std::string_view s) {
    // Trims spaces and tabs only; all-blank text becomes empty.
    size_t b = s.find_first_not_of(" \t");
    size_t e = s.find_last_not_of(" \t");
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b, e - b + 1));
}

} // namespace

std::string OrdToText(const TPropInfo& p, int64_t v) {
    switch (p.Kind) {
    case TPropKind::Boolean:
        return v ? "True" : "False";
    case TPropKind::Enumeration:
        return p.EnumInfo->Name(v);
    case TPropKind::Set: {
        // Lists set members in element order: 5 with elements a, b, c gives "[a, c]"; "[]" for
        // none.
        std::string s = "[";
        for (int i = 0; i < p.EnumInfo->Count() && i < 64; ++i)
            if (uint64_t(v) & (uint64_t(1) << i)) {
                if (s.size() > 1) s += ", ";
                s += p.EnumInfo->Name(i);
            }
        return s + "]";
    }
    default: {
        std::string ident;
        // Other kinds use the identifier table when it names the value, else decimal.
        if (p.Idents && p.Idents->ToIdent(v, ident)) return ident;
        return IntToStr(v);
    }
    }
}

int64_t TextToOrd(const TPropInfo& p, std::string_view text) {
    switch (p.Kind) {
    case TPropKind::Boolean:
        // Case-insensitive; any other text raises.
        if (SameText(std::string(text), "True")) return 1;
        if (SameText(std::string(text), "False")) return 0;
        badValue();
    case TPropKind::Enumeration: {
        int v = p.EnumInfo->Value(text);
        expect(v >= 0);
        return v;
    }
    case TPropKind::Set: {
        std::string s = trim(text);
        // Brackets are required after trimming; "[]" gives 0, and names between them are split at
        // commas and trimmed.
        expect(s.size() >= 2 && s.front() == '[' && s.back() == ']');
        std::string body = trim(std::string_view(s).substr(1, s.size() - 2));
        uint64_t bits = 0;
        size_t start = 0;
        while (!body.empty() && start <= body.size()) {
            size_t comma = body.find(',', start);
            std::string name = trim(std::string_view(body).substr(
                start, comma == std::string::npos ? std::string::npos : comma - start));
            int v = p.EnumInfo->Value(name);
            // An unknown name, or one at index 64 or beyond, raises.
            expect(v >= 0 && v < 64);
            bits |= uint64_t(1) << v;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return int64_t(bits);
    }
    default: {
        int64_t v = 0;
        // An identifier from the table wins; otherwise the number must parse and fit the ordinal
        // type.
        if (p.Idents && p.Idents->FromIdent(text, v)) return v;
        expect(parseInteger(text, v) && PropTypeFits(p, v));
        return v;
    }
    }
}

// --- Stored and default ------------------------------------------------------

bool IsStoredProp(const TPersistent& o, const TPropInfo& p) {
    // With no rule a property is always stored.
    return !p.StoredRule || p.StoredRule(o);
}

bool IsDefaultPropValue(const TPersistent& o, const TPropInfo& p) {
    switch (p.Kind) {
    case TPropKind::Integer:
    case TPropKind::Boolean:
    case TPropKind::Enumeration:
    case TPropKind::Set:
        // An ordinal counts as default only with a declared default equal to its value.
        return p.HasDefault && p.GetOrd(o) == p.DefaultValue;
    case TPropKind::Float:
        // Floats default to zero unless ZeroWritten asks for zero to be written.
        return p.GetFloat(o) == 0 && !p.ZeroWritten;
    case TPropKind::String:
        return p.GetStr(o).empty();
    case TPropKind::Component:
        return p.GetComponent(o) == nullptr;
    case TPropKind::Binary:
        return p.GetBinary(o).empty();
    case TPropKind::Object:
    case TPropKind::Collection:
        // Object and collection properties never count as default.
        return false;
    }
    return false;
}

void AssignProperties(TPersistent& dest, const TPersistent& source) {
    // Source and destination must describe exactly the same class.
    if (dest.ClassType() != source.ClassType())
        throw EConvertError(
            Format("Impossible d'affecter %s à %s", source.ClassName(), dest.ClassName()));
    // A component's name is its identity within its owner, not its state.
    const TPropInfo* name = TComponent::StaticClass().FindProperty("Name");
    auto& src = const_cast<TPersistent&>(source); // nested getters are not const
    for (const TPropInfo* p : dest.ClassType()->Properties()) {
        // Transient properties are skipped as well as the name.
        if (p == name || p->Transient) continue;
        switch (p->Kind) {
        case TPropKind::Integer:
        case TPropKind::Boolean:
        case TPropKind::Enumeration:
        case TPropKind::Set:
            p->SetOrd(dest, p->GetOrd(source));
            break;
        case TPropKind::Float:
            p->SetFloat(dest, p->GetFloat(source));
            break;
        case TPropKind::String:
            p->SetStr(dest, p->GetStr(source));
            break;
        case TPropKind::Object:
        case TPropKind::Collection: {
            TPersistent* to = p->GetObject(dest);
            TPersistent* from = p->GetObject(src);
            // Nested objects are assigned member-wise when both sides have one; otherwise the
            // destination's is left as it is.
            if (to && from) to->Assign(from);
            break;
        }
        case TPropKind::Component:
            // The source's component reference is handed to the destination's setter.
            p->SetComponent(dest, p->GetComponent(source));
            break;
        case TPropKind::Binary:
            p->SetBinary(dest, p->GetBinary(source));
            break;
        }
    }
}

// --- Class registry ----------------------------------------------------------

namespace {
std::map<std::string, const TClass*>& registry() {
    // A sorted map keyed by upper-case name, so lookups ignore case.
    static std::map<std::string, const TClass*> classes; // keyed by upper-case name
    return classes;
}
} // namespace

void RegisterClass(const TClass& cls) {
    auto [it, added] = registry().emplace(upper(cls.Name()), &cls);
    // Registering the same description twice does nothing; another class under the same name in
    // any case raises.
    if (!added && it->second != &cls)
        throw EPropertyError(Format("Une classe nommée %s existe déjà", cls.Name().c_str()));
}

const TClass* GetClass(std::string_view name) {
    // Returns null for an unknown name; FindClass raises instead.
    auto it = registry().find(upper(name));
    return it == registry().end() ? nullptr : it->second;
}

const TClass& FindClass(std::string_view name) {
    const TClass* c = GetClass(name);
    if (!c) throw EClassNotFound(Format("Classe %s non trouvée", std::string(name).c_str()));
    return *c;
}
