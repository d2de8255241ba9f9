#pragma once
// Class descriptions and published properties. Every class declares its
// published properties once, in declaration order; a class's list is its
// parent's list followed by its own. Documents, undo snapshots, Assign and the
// clipboard all reach an object's state through these descriptions.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/Classes.h"

class TComponent;
class TCollection;
using TBytes = std::vector<uint8_t>;

// A property or the value of a defined property could not be read or set.
class EPropertyError : public Exception {
public:
    using Exception::Exception;
};
// A value of a kind or size the property cannot hold: "Valeur de propriété
// incorrecte". Readers tell it from other property errors by its type.
class EPropertyValueError : public EPropertyError {
public:
    EPropertyValueError() : EPropertyError(Text) {}
    static constexpr const char* Text = "Valeur de propriété incorrecte";
};
// A class name no one registered.
class EClassNotFound : public Exception {
public:
    using Exception::Exception;
};

// Names of the values of an enumeration, value n at index n.
class TEnumInfo {
public:
    TEnumInfo(std::string typeName, std::vector<std::string> names);
    const std::string& TypeName() const { return typeName_; }
    int Count() const { return static_cast<int>(names_.size()); }
    // The identifier of a value; the number in decimal when it has none.
    std::string Name(int64_t value) const;
    // The value named (without regard to case), or -1.
    int Value(std::string_view name) const;

private:
    std::string typeName_;
    std::vector<std::string> names_;
};

// Identifiers for some values of an integer type (colours, cursors,
// charsets): written as the name when there is one, else as the number.
struct TIdentMap {
    const char* TypeName;
    bool (*ToIdent)(int64_t value, std::string& ident);
    bool (*FromIdent)(std::string_view ident, int64_t& value);
};
extern const TIdentMap ColorIdents;
extern const TIdentMap CursorIdents;
extern const TIdentMap CharsetIdents;

enum class TPropKind {
    Integer,
    Float,
    Boolean,
    Enumeration,
    Set,
    String,
    Object,
    Collection,
    Component,
    Binary
};
// The largest magnitude a stored page may give a coordinate, a size, an
// offset, a pen width or a font height (2^16 = 65,536 units). Pages reach
// the screen through zoom factors up to 10 and through design units (a value
// times a block size over 100); with every such value within this bound all
// those sums and products stay far inside 32 bits. The properties' limits
// (TPropInfo::Limits) are the one table of these ranges: the stream writer
// and reader both bring a value past them to the nearest edge, and the
// editing code stops there.
constexpr int32_t MaxStoredMagnitude = 1 << 16;

// Width and sign of an integer property.
enum class TOrdType { SByte, UByte, SWord, UWord, SLong, ULong, Int64 };
enum class TFloatType { Single, Double };

// One published property. Ordinal kinds (Integer, Boolean, Enumeration, Set)
// travel as int64_t; a set as its bit mask.
struct TPropInfo {
    std::string Name;
    TPropKind Kind = TPropKind::Integer;
    TOrdType OrdType = TOrdType::SLong;
    TFloatType FloatType = TFloatType::Double;
    const TIdentMap* Idents = nullptr;   // Integer with named values
    const TEnumInfo* EnumInfo = nullptr; // Enumeration, or a Set's element type
    bool HasDefault = false;             // ordinal only: skipped when equal
    int64_t DefaultValue = 0;
    // Written only when this holds; always when empty.
    std::function<bool(const TPersistent&)> StoredRule;
    // Never stored: another view of state that other properties carry.
    bool Transient = false;
    // In a class's own list, an entry that changes an inherited property
    // instead of declaring one: published again at this place, or not at all.
    enum TRedeclare : uint8_t { Declared, MovedHere, Unpublished };
    TRedeclare Redeclare = Declared;
    // Float only: written also when 0, for a value that does not start at
    // 0, which a page leaving it out would open with instead.
    bool ZeroWritten = false;
    // Integer and Float only: the values a stream may give the property.
    // The stream reader and writer bring any other to the nearest of them
    // (Clamped) before the setter sees it or the page holds it.
    bool HasLimits = false;
    int64_t MinValue = 0;
    int64_t MaxValue = 0;

    int64_t Clamped(int64_t v) const { return HasLimits ? std::clamp(v, MinValue, MaxValue) : v; }
    double Clamped(double v) const {
        if (!HasLimits || std::isnan(v)) return v;
        return std::clamp(v, double(MinValue), double(MaxValue));
    }

    std::function<int64_t(const TPersistent&)> GetOrd;
    std::function<void(TPersistent&, int64_t)> SetOrd;
    std::function<double(const TPersistent&)> GetFloat;
    std::function<void(TPersistent&, double)> SetFloat;
    std::function<std::string(const TPersistent&)> GetStr;
    std::function<void(TPersistent&, const std::string&)> SetStr;
    std::function<TPersistent*(TPersistent&)> GetObject; // Object and Collection
    std::function<TComponent*(const TPersistent&)> GetComponent;
    std::function<void(TPersistent&, TComponent*)> SetComponent;
    std::function<TBytes(const TPersistent&)> GetBinary;
    std::function<void(TPersistent&, const TBytes&)> SetBinary;

    TPropInfo& Default(int64_t value) {
        HasDefault = true;
        DefaultValue = value;
        return *this;
    }
    template <class T> TPropInfo& Stored(bool (T::*rule)() const) {
        StoredRule = [rule](const TPersistent& o) { return (static_cast<const T&>(o).*rule)(); };
        return *this;
    }
    TPropInfo& Limits(int64_t lo, int64_t hi) {
        HasLimits = true;
        MinValue = lo;
        MaxValue = hi;
        return *this;
    }
    // Within -magnitude..magnitude.
    TPropInfo& Magnitude(int64_t magnitude) { return Limits(-magnitude, magnitude); }
    TPropInfo& WrittenAtZero() {
        ZeroWritten = true;
        return *this;
    }
    TPropInfo& Stored(bool stored) {
        StoredRule = [stored](const TPersistent&) { return stored; };
        Transient = !stored;
        return *this;
    }
};

// The description of a class.
class TClass {
public:
    using Factory = std::unique_ptr<TPersistent> (*)();
    using Declare = void (*)(std::vector<TPropInfo>& own);

    // factory is null for an abstract class; declare fills the own list.
    TClass(const char* name, const TClass* parent, Factory factory, Declare declare);

    const std::string& Name() const { return name_; }
    const TClass* Parent() const { return parent_; }
    bool InheritsFrom(const TClass& other) const;
    bool IsAbstract() const { return factory_ == nullptr; }
    // A new object of this class; raises for an abstract class.
    std::unique_ptr<TPersistent> NewInstance() const;

    // Inherited properties first; a property redeclared under the same name
    // (compared without regard to case) keeps its parent's place, unless the
    // class republishes it at a place of its own or unpublishes it.
    const std::vector<const TPropInfo*>& Properties() const;
    // Matched without regard to case; null when the class has none.
    const TPropInfo* FindProperty(std::string_view name) const;

private:
    std::string name_;
    const TClass* parent_;
    Factory factory_;
    Declare declare_;
    mutable std::vector<TPropInfo> own_;
    mutable std::vector<const TPropInfo*> all_;
    // all_ by lower-case name: a document names a property on every line.
    mutable std::unordered_map<std::string, const TPropInfo*> byName_;
    mutable bool built_ = false;
};

// Builds a class description; the lambda of `declare` receives a builder for T.
template <class T> std::unique_ptr<TPersistent> NewInstanceOf() {
    if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>)
        return nullptr;
    else
        return std::make_unique<T>();
}

// Declares the published properties of T with its own getters and setters.
template <class T> class TPropertyBuilder {
public:
    explicit TPropertyBuilder(std::vector<TPropInfo>& out) : out_(out) {}

    // The integer width follows the getter's type.
    template <class R, class C, class S>
    TPropInfo& Integer(const char* name, R (C::*get)() const, S set) {
        static_assert(std::is_integral_v<R>);
        TPropInfo& p = add(name, TPropKind::Integer);
        p.OrdType = ordType<R>();
        p.GetOrd = [get](const TPersistent& o) { return int64_t((self(o).*get)()); };
        p.SetOrd = [set](TPersistent& o, int64_t v) { (self(o).*set)(static_cast<R>(v)); };
        return p;
    }
    template <class R, class C, class S>
    TPropInfo& Mapped(const char* name, const TIdentMap& idents, R (C::*get)() const, S set) {
        TPropInfo& p = Integer(name, get, set);
        p.Idents = &idents;
        return p;
    }
    template <class R, class C, class S>
    TPropInfo& Float(const char* name, R (C::*get)() const, S set) {
        static_assert(std::is_floating_point_v<R>);
        TPropInfo& p = add(name, TPropKind::Float);
        p.FloatType = std::is_same_v<R, float> ? TFloatType::Single : TFloatType::Double;
        p.GetFloat = [get](const TPersistent& o) { return double((self(o).*get)()); };
        p.SetFloat = [set](TPersistent& o, double v) { (self(o).*set)(static_cast<R>(v)); };
        return p;
    }
    template <class C, class S>
    TPropInfo& Boolean(const char* name, bool (C::*get)() const, S set) {
        TPropInfo& p = add(name, TPropKind::Boolean);
        p.OrdType = TOrdType::UByte;
        p.GetOrd = [get](const TPersistent& o) { return int64_t((self(o).*get)()); };
        p.SetOrd = [set](TPersistent& o, int64_t v) { (self(o).*set)(v != 0); };
        return p;
    }
    template <class E, class C, class S>
    TPropInfo& Enum(const char* name, const TEnumInfo& info, E (C::*get)() const, S set) {
        static_assert(std::is_enum_v<E>);
        TPropInfo& p = add(name, TPropKind::Enumeration);
        p.EnumInfo = &info;
        p.OrdType = TOrdType::UByte;
        p.GetOrd = [get](const TPersistent& o) { return int64_t((self(o).*get)()); };
        p.SetOrd = [set](TPersistent& o, int64_t v) { (self(o).*set)(static_cast<E>(v)); };
        return p;
    }
    // A set type with Bits() and FromBits(); element names from `element`.
    template <class V, class C, class S>
    TPropInfo& Set(const char* name, const TEnumInfo& element, V (C::*get)() const, S set) {
        using Bits = decltype(std::declval<V>().Bits());
        TPropInfo& p = add(name, TPropKind::Set);
        p.EnumInfo = &element;
        p.GetOrd = [get](const TPersistent& o) { return int64_t((self(o).*get)().Bits()); };
        p.SetOrd = [set](TPersistent& o, int64_t v) {
            (self(o).*set)(V::FromBits(static_cast<Bits>(v)));
        };
        return p;
    }
    template <class R, class C, class S>
    TPropInfo& String(const char* name, R (C::*get)() const, S set) {
        TPropInfo& p = add(name, TPropKind::String);
        p.GetStr = [get](const TPersistent& o) { return std::string((self(o).*get)()); };
        p.SetStr = [set](TPersistent& o, const std::string& v) { (self(o).*set)(v); };
        return p;
    }
    // A nested persistent object owned by T; its own properties are set in
    // place, and Assign copies it with its own Assign.
    template <class R, class C> TPropInfo& Object(const char* name, R* (C::*get)() const) {
        TPropInfo& p = add(name, TPropKind::Object);
        p.GetObject = [get](TPersistent& o) -> TPersistent* { return (self(o).*get)(); };
        return p;
    }
    template <class R, class C> TPropInfo& Collection(const char* name, R* (C::*get)() const) {
        TPropInfo& p = Object(name, get);
        p.Kind = TPropKind::Collection;
        return p;
    }
    // A reference to a component held elsewhere; setting one of another
    // class raises EPropertyError.
    template <class R, class C, class S>
    TPropInfo& Component(const char* name, R* (C::*get)() const, S set) {
        TPropInfo& p = add(name, TPropKind::Component);
        p.GetComponent = [get](const TPersistent& o) -> TComponent* { return (self(o).*get)(); };
        p.SetComponent = [set](TPersistent& o, TComponent* c) {
            R* r = dynamic_cast<R*>(c);
            if (c && !r) throw EPropertyValueError();
            (self(o).*set)(r);
        };
        return p;
    }
    // An inherited property published again at this point of the list, the
    // way a control publishes what its base keeps protected. A default or
    // stored-rule set on the result replaces the inherited one.
    TPropInfo& Republish(const char* name) {
        TPropInfo& p = add(name, TPropKind::Integer);
        p.Redeclare = TPropInfo::MovedHere;
        return p;
    }
    // An inherited property this class does not publish.
    void Unpublish(const char* name) { add(name, TPropKind::Integer).Redeclare = TPropInfo::Unpublished; }
    template <class R, class C, class S>
    TPropInfo& Binary(const char* name, R (C::*get)() const, S set) {
        TPropInfo& p = add(name, TPropKind::Binary);
        p.GetBinary = [get](const TPersistent& o) { return TBytes((self(o).*get)()); };
        p.SetBinary = [set](TPersistent& o, const TBytes& v) { (self(o).*set)(v); };
        return p;
    }

private:
    static T& self(TPersistent& o) { return static_cast<T&>(o); }
    static const T& self(const TPersistent& o) { return static_cast<const T&>(o); }
    template <class R> static constexpr TOrdType ordType() {
        if constexpr (sizeof(R) == 1)
            return std::is_signed_v<R> ? TOrdType::SByte : TOrdType::UByte;
        else if constexpr (sizeof(R) == 2)
            return std::is_signed_v<R> ? TOrdType::SWord : TOrdType::UWord;
        else if constexpr (sizeof(R) == 4)
            return std::is_signed_v<R> ? TOrdType::SLong : TOrdType::ULong;
        else
            return TOrdType::Int64;
    }
    TPropInfo& add(const char* name, TPropKind kind) {
        out_.push_back(TPropInfo{});
        out_.back().Name = name;
        out_.back().Kind = kind;
        return out_.back();
    }
    std::vector<TPropInfo>& out_;
};

// The description of T, whose own properties `declare(TPropertyBuilder<T>&)`
// adds. Meant for the body of T::StaticClass():
//   static const TClass c = DescribeClass<TFoo>("TFoo", &TBar::StaticClass(), [](auto& p) {...});
// `declare` captures nothing.
template <class T, class F> TClass DescribeClass(const char* name, const TClass* parent, F) {
    return TClass(name, parent, &NewInstanceOf<T>, [](std::vector<TPropInfo>& own) {
        TPropertyBuilder<T> b(own);
        F{}(b);
    });
}

// --- Values of a defined property -------------------------------------------

// A defined property's value: an integer, a float, a Boolean, a string, bytes
// or a list of strings.
using TPropValue =
    std::variant<int64_t, double, bool, std::string, TBytes, std::vector<std::string>>;

// What DefineProperties declares: a named value with its reader and writer,
// or a collection that the stream fills and writes item by item.
struct TDefinedProperty {
    std::string Name;
    bool HasData = true; // written only when true
    bool IsBinary = false;
    std::function<void(const TPropValue&)> Read;
    std::function<TPropValue()> Write;
    TCollection* Collection = nullptr;
};

// Collects the defined properties of one object.
class TFiler {
public:
    void DefineProperty(const std::string& name, std::function<void(const TPropValue&)> reader,
                        std::function<TPropValue()> writer, bool hasData);
    void DefineBinaryProperty(const std::string& name, std::function<void(const TBytes&)> reader,
                              std::function<TBytes()> writer, bool hasData);
    void DefineCollectionProperty(const std::string& name, TCollection& collection, bool hasData);

    const std::vector<TDefinedProperty>& Properties() const { return props_; }
    // Matched without regard to case; null when there is none.
    const TDefinedProperty* Find(std::string_view name) const;

private:
    std::vector<TDefinedProperty> props_;
};

// The defined properties of an object, in the order it declares them.
std::vector<TDefinedProperty> DefinedProperties(TPersistent& object);

// Typed views of a defined property's value; a value of another kind raises
// EPropertyValueError.
int64_t PropValueInt(const TPropValue& v);
bool PropValueBool(const TPropValue& v);
const std::string& PropValueStr(const TPropValue& v);

// --- Access by description and by name --------------------------------------

// The property named (without regard to case); raises EPropertyError
// "La propriété %s n'existe pas" when the class has none.
const TPropInfo& GetPropInfo(const TPersistent& object, std::string_view name);
// Follows a dotted path through nested objects ("SnapGrid.Pen.Color"): the
// object holding the last name, and that property.
std::pair<TPersistent*, const TPropInfo*> FindPropPath(TPersistent& object, std::string_view path);

// Whether the value fits the property's type (its width and sign, the
// names of an enumeration or set, a Single's range), whatever its limits.
bool PropTypeFits(const TPropInfo& p, int64_t v);
bool PropTypeFits(const TPropInfo& p, double v);

int64_t GetOrdProp(const TPersistent& o, const TPropInfo& p);
// Raises EPropertyValueError when the value does not fit the property's type.
void SetOrdProp(TPersistent& o, const TPropInfo& p, int64_t v);
double GetFloatProp(const TPersistent& o, const TPropInfo& p);
void SetFloatProp(TPersistent& o, const TPropInfo& p, double v);
std::string GetStrProp(const TPersistent& o, const TPropInfo& p);
void SetStrProp(TPersistent& o, const TPropInfo& p, const std::string& v);
TPersistent* GetObjectProp(TPersistent& o, const TPropInfo& p);
TCollection* GetCollectionProp(TPersistent& o, const TPropInfo& p);
TComponent* GetComponentProp(const TPersistent& o, const TPropInfo& p);
void SetComponentProp(TPersistent& o, const TPropInfo& p, TComponent* c);
TBytes GetBinaryProp(const TPersistent& o, const TPropInfo& p);
void SetBinaryProp(TPersistent& o, const TPropInfo& p, const TBytes& v);

// Identifiers of ordinal values: an enumeration's name, a named integer's
// identifier (else the decimal number), True/False, a set as "[a, b]".
std::string OrdToText(const TPropInfo& p, int64_t v);
// The reverse, without regard to case; raises EPropertyValueError for text
// that names no value.
int64_t TextToOrd(const TPropInfo& p, std::string_view text);

// The stored-rule of the property (true when it has none).
bool IsStoredProp(const TPersistent& o, const TPropInfo& p);
// The value the stream leaves out: an ordinal equal to its declared default,
// a zero float, an empty string, a null reference, empty binary data.
bool IsDefaultPropValue(const TPersistent& o, const TPropInfo& p);
// Whether a document writes the property of this object.
inline bool ShouldWriteProp(const TPersistent& o, const TPropInfo& p) {
    return IsStoredProp(o, p) && !IsDefaultPropValue(o, p);
}

// Copies every published property of source into dest, which must be of the
// same class (else the assignment error): values are set through the
// setters, nested objects and collections by their own Assign. Properties
// that are never stored are views of others and are left alone, as is a
// component's name.
void AssignProperties(TPersistent& dest, const TPersistent& source);

// --- Classes by name -------------------------------------------------------

// Enters a class so documents can create it by name. Registering it again
// does nothing; another class under the same name raises EPropertyError.
void RegisterClass(const TClass& cls);
// The registered class of that name (without regard to case), or null.
const TClass* GetClass(std::string_view name);
// The same; raises EClassNotFound "Classe %s non trouvée" when unknown.
const TClass& FindClass(std::string_view name);
