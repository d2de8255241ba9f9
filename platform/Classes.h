#pragma once
// Small general-purpose classes of the class library.
#include <functional>
#include <string>
#include <vector>

class TObject;
// Event handlers are optional callables; an empty one is "not assigned".
using TNotifyEvent = std::function<void(TObject* sender)>;

class TObject {
public:
    virtual ~TObject() = default;
    // The class's name as documents and messages show it ("TDiagramBlock").
    virtual const char* ClassName() const { return "TObject"; }
};

// An object that can copy its state from another of a compatible class.
// Assign asks the source to AssignTo this object; when neither side knows the
// other, EConvertError "Impossible d'affecter <source> à <destination>".
class TPersistent : public TObject {
public:
    const char* ClassName() const override { return "TPersistent"; }
    virtual void Assign(const TPersistent* source);

protected:
    virtual void AssignTo(TPersistent* dest) const;
    [[noreturn]] void AssignError(const TPersistent* source) const;
};

// An ordered list of UTF-8 strings. Text joins the lines, each followed by
// CR LF; assigning Text splits at CR LF, CR or LF.
class TStringList : public TObject {
public:
    const char* ClassName() const override { return "TStringList"; }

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
