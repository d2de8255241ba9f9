/*
 * Implements the copy protocol of TPersistent and the out-of-line members of TStringList. Assign
 * hands the work to the source's AssignTo, and the default AssignTo ends in AssignError, which
 * throws EConvertError. Every list edit first checks its index with checkIndex, then calls
 * changed, which runs OnChange if it is assigned.
 */
#include "platform/Classes.h"

#include "platform/SysUtils.h"

void TPersistent::Assign(const TPersistent* source) {
    // A null source raises the error with "nil" as the source's name.
    if (source)
        source->AssignTo(this);
    else
        AssignError(nullptr);
}

// The destination raises the error, so the message reads "Impossible d'affecter <this> à <dest>".
void TPersistent::AssignTo(TPersistent* dest) const { dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* source) const {
    throw EConvertError(Format("Impossible d'affecter %s à %s", source ? source->ClassName() : "nil",
                               ClassName()));
}

const std::string& TStringList::operator[](int index) const {
    checkIndex(index, Count());
    return items_[static_cast<size_t>(index)];
}

void ListIndexError(int index) {
    throw EListError(Format("Indice de liste hors limites (%d)", index));
}

void AbstractError() { throw EAbstractError("Erreur abstraite"); }

void TStringList::checkIndex(int index, int limit) const {
    if (index < 0 || index >= limit)
        ListIndexError(index);
}

void TStringList::changed() {
    if (OnChange)
        OnChange(this);
}

void TStringList::SetStrings(int index, const std::string& s) {
    checkIndex(index, Count());
    items_[static_cast<size_t>(index)] = s;
    changed();
}

int TStringList::Add(const std::string& s) {
    items_.push_back(s);
    changed();
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& s) {
    // The limit is Count()+1, so an index equal to Count appends: on three items, index 3 is
    // accepted.
    checkIndex(index, Count() + 1);
    items_.insert(items_.begin() + index, s);
    changed();
}

void TStringList::Delete(int index) {
    checkIndex(index, Count());
    items_.erase(items_.begin() + index);
    changed();
}

void TStringList::Clear() {
    // Clearing an empty list fires no OnChange.
    if (items_.empty())
        return;
    items_.clear();
    changed();
}

int TStringList::IndexOf(const std::string& s) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i], s))
            return static_cast<int>(i);
    return -1;
}

std::string TStringList::Text() const {
    std::string out;
    for (const auto& s : items_) {
        out += s;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(const std::string& text) {
    std::vector<std::string> lines;
    size_t i = 0, n = text.size();
    // Each CR, LF or CR LF ends one line, so "a\n\nb" gives "a", "" and "b". A final line break
    // adds no empty line, and empty text gives an empty list.
    while (i < n) {
        size_t start = i;
        while (i < n && text[i] != '\r' && text[i] != '\n')
            ++i;
        lines.emplace_back(text, start, i - start);
        if (i < n && text[i] == '\r')
            ++i;
        if (i < n && text[i] == '\n')
            ++i;
    }
    items_ = std::move(lines);
    changed();
}

void TStringList::Assign(const TStringList& other) {
    items_ = other.items_;
    changed();
}
