#pragma once
// Small general-purpose classes of the class library.
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/SysUtils.h"

class TObject;
class TClass;
// Raises EListError for an index outside a list.
[[noreturn]] void ListIndexError(int index);
class TFiler;
// Event handlers are optional callables; an empty one is "not assigned".
using TNotifyEvent = std::function<void(TObject* sender)>;

class TObject {
public:
    virtual ~TObject() = default;
    // The class's name as documents and messages show it ("TDiagramBlock").
    virtual const char* ClassName() const { return "TObject"; }
    // The class's description: its name, parent, factory and published
    // properties (platform/Properties.h).
    virtual const TClass* ClassType() const;
    static const TClass& StaticClass();
    bool InheritsFrom(const TClass& cls) const;
};

// Gives a class its name and its description. Expands to public members.
#define PLATFORM_CLASS(Self)                                                                       \
public:                                                                                            \
    static const TClass& StaticClass();                                                            \
    const char* ClassName() const override { return #Self; }                                       \
    const TClass* ClassType() const override { return &StaticClass(); }

// An object that can copy its state from another of a compatible class.
// Assign asks the source to AssignTo this object; when neither side knows the
// other, EConvertError "Impossible d'affecter <source> à <destination>".
class TPersistent : public TObject {
    PLATFORM_CLASS(TPersistent)
    virtual void Assign(const TPersistent* source);
    // Who holds this object (an owned collection's owner, an item's collection).
    virtual TPersistent* GetOwner() const { return nullptr; }
    // Values a class keeps in documents beside its published properties.
    virtual void DefineProperties(TFiler&) {}

protected:
    virtual void AssignTo(TPersistent* dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

// An ordered list of UTF-8 strings. Text joins the lines, each followed by
// CR LF; assigning Text splits at CR LF, CR or LF.
class TStringList : public TPersistent {
    PLATFORM_CLASS(TStringList)
    using TPersistent::Assign;
    void Assign(const TPersistent* source) override;
    // The lines travel in documents as a list named "Strings".
    void DefineProperties(TFiler& filer) override;

    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& operator[](int index) const;
    const std::string& Strings(int index) const { return (*this)[index]; }
    void SetStrings(int index, const std::string& s);
    int Add(const std::string& s);
    void Insert(int index, const std::string& s);
    void Delete(int index);
    void Clear();
    // Position of the first string equal to s (case-insensitive, ASCII), or -1.
    int IndexOf(const std::string& s) const;

    std::string Text() const;
    void SetText(const std::string& text);

    void Assign(const TStringList& other);
    bool Equals(const TStringList& other) const { return items_ == other.items_; }

    // Fires after every change.
    TNotifyEvent OnChange;

private:
    void checkIndex(int index, int limit) const;
    void changed();
    std::vector<std::string> items_;
};

// A set of enumeration values, one bit per value (bit n = value n), as the
// class library stores sets; at most 64 values.
template <class E> class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> values) {
        for (E v : values)
            bits_ |= bit(v);
    }
    static constexpr TSet FromBits(uint64_t bits) {
        TSet s;
        s.bits_ = bits;
        return s;
    }
    constexpr uint64_t Bits() const { return bits_; }
    constexpr bool Contains(E v) const { return (bits_ & bit(v)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TSet& Include(E v) {
        bits_ |= bit(v);
        return *this;
    }
    constexpr TSet& Exclude(E v) {
        bits_ &= ~bit(v);
        return *this;
    }
    friend constexpr TSet operator+(TSet a, TSet b) { return FromBits(a.bits_ | b.bits_); }
    friend constexpr TSet operator-(TSet a, TSet b) { return FromBits(a.bits_ & ~b.bits_); }
    friend constexpr TSet operator*(TSet a, TSet b) { return FromBits(a.bits_ & b.bits_); }
    friend constexpr bool operator==(TSet, TSet) = default;

private:
    static constexpr uint64_t bit(E v) { return uint64_t(1) << static_cast<unsigned>(v); }
    uint64_t bits_ = 0;
};

// Raised by an operation a class declares but does not provide.
class EAbstractError : public Exception {
public:
    using Exception::Exception;
};
[[noreturn]] void AbstractError();

// An ordered list of pointers that owns nothing. Indexing outside the list
// raises EListError instead of reading past the end. A canvas keeps its
// controls in these, a hundred thousand on a large page: membership is a
// hash look-up, and an item held once is found from both ends at once and
// leaves from either end in constant time.
template <class T> class TList {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    T* operator[](int index) const {
        check(index, Count());
        return items_[static_cast<size_t>(index)];
    }
    T* Items(int index) const { return (*this)[index]; }
    void SetItems(int index, T* item) {
        check(index, Count());
        forget(items_[static_cast<size_t>(index)]);
        items_[static_cast<size_t>(index)] = item;
        ++counts_[item];
    }
    int Add(T* item) {
        items_.push_back(item);
        ++counts_[item];
        return Count() - 1;
    }
    void Insert(int index, T* item) {
        check(index, Count() + 1);
        items_.insert(items_.begin() + index, item);
        ++counts_[item];
    }
    void Delete(int index) {
        check(index, Count());
        forget(items_[static_cast<size_t>(index)]);
        items_.erase(items_.begin() + index);
    }
    // Removes the first occurrence; its former index, or -1.
    int Remove(const T* item) {
        int i = IndexOf(item);
        if (i >= 0)
            Delete(i);
        return i;
    }
    // The first occurrence, or -1.
    int IndexOf(const T* item) const {
        const auto held = counts_.find(item);
        if (held == counts_.end()) return -1;
        if (held->second == 1) {
            for (size_t i = 0, j = items_.size(); i < j; ++i) {
                if (items_[i] == item) return static_cast<int>(i);
                if (items_[--j] == item) return static_cast<int>(j);
            }
        }
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == item)
                return static_cast<int>(i);
        return -1;
    }
    bool Contains(const T* item) const { return counts_.count(item) != 0; }
    void Move(int from, int to) {
        check(from, Count());
        check(to, Count());
        T* item = items_[static_cast<size_t>(from)];
        items_.erase(items_.begin() + from);
        items_.insert(items_.begin() + to, item);
    }
    void Exchange(int a, int b) {
        check(a, Count());
        check(b, Count());
        std::swap(items_[static_cast<size_t>(a)], items_[static_cast<size_t>(b)]);
    }
    T* First() const { return (*this)[0]; }
    T* Last() const { return (*this)[Count() - 1]; }
    void Clear() {
        items_.clear();
        counts_.clear();
    }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    static void check(int index, int limit) {
        if (index < 0 || index >= limit)
            ListIndexError(index);
    }
    void forget(const T* item) {
        const auto held = counts_.find(item);
        if (--held->second == 0) counts_.erase(held);
    }
    std::deque<T*> items_;
    // How many times each item is held.
    std::unordered_map<const T*, int> counts_;
};
