#pragma once
// The system clipboard as the engine uses it: plain text, and a private
// format registered by name whose data are kept byte for byte (no text
// conversion touches them). Whether the private format or text is present
// is answered from flags refreshed when the clipboard changes, so asking
// costs nothing (an idle update may ask at every turn, and asking the owner
// of the clipboard each time can block).
#include <string>

class TClipboard {
public:
    // Replaces the clipboard's contents with the bytes of a private format
    // and a plain-text copy (UTF-8).
    void SetFormatAndText(const std::string& format, const std::string& bytes,
                          const std::string& text);
    // The bytes of a private format; empty when the clipboard holds none.
    std::string FormatBytes(const std::string& format) const;
    bool HasFormat(const std::string& format) const;
    bool HasText() const;
    void Clear();
};

// The application's clipboard (the system's while a GUI application runs,
// one held in memory otherwise).
TClipboard* Clipboard();

// Windows-1252 bytes as UTF-8 text.
std::string Windows1252ToUtf8(const std::string& bytes);
