#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <map>
#include <set>

namespace {

// A private format travels under the name other programs of the system
// register it by.
QString mimeOf(const std::string& format) {
    return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"")
        .arg(QString::fromStdString(format));
}

// What the clipboard offers, refreshed on every change of it.
struct TOffer {
    bool known = false;
    bool text = false;
    std::set<QString> formats;
};

// Without a GUI application there is no system clipboard: the programs'
// tools keep one in memory.
struct TLocalStore {
    std::map<QString, QByteArray> data;
    bool text = false;
};

TLocalStore& local() {
    static TLocalStore s;
    return s;
}

QClipboard* systemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
               ? QGuiApplication::clipboard()
               : nullptr;
}

TOffer& offer() {
    static TOffer o;
    return o;
}

void refresh(QClipboard* cb) {
    TOffer& o = offer();
    o.formats.clear();
    const QMimeData* data = cb->mimeData(QClipboard::Clipboard);
    o.text = data && data->hasText();
    if (data)
        for (const QString& f : data->formats())
            o.formats.insert(f);
    o.known = true;
}

// Connects the refresh once per application object.
QClipboard* watched() {
    QClipboard* cb = systemClipboard();
    static QClipboard* connected = nullptr;
    if (cb && cb != connected) {
        connected = cb;
        QObject::connect(cb, &QClipboard::dataChanged, cb, [cb] { refresh(cb); });
        refresh(cb);
    }
    if (cb && !offer().known) refresh(cb);
    return cb;
}

} // namespace

void TClipboard::SetFormatAndText(const std::string& format, const std::string& bytes,
                                  const std::string& text) {
    QClipboard* cb = watched();
    if (!cb) {
        TLocalStore& s = local();
        s.data.clear();
        s.data[mimeOf(format)] = QByteArray(bytes.data(), qsizetype(bytes.size()));
        s.text = true;
        return;
    }
    auto* data = new QMimeData;
    data->setData(mimeOf(format), QByteArray(bytes.data(), qsizetype(bytes.size())));
    data->setText(QString::fromUtf8(text.data(), qsizetype(text.size())));
    cb->setMimeData(data, QClipboard::Clipboard); // the clipboard owns it
    // Some platforms report the change later or not to the owner itself.
    refresh(cb);
}

std::string TClipboard::FormatBytes(const std::string& format) const {
    QClipboard* cb = watched();
    if (!cb) {
        const auto it = local().data.find(mimeOf(format));
        return it == local().data.end() ? std::string() : it->second.toStdString();
    }
    if (!HasFormat(format)) return {};
    const QMimeData* data = cb->mimeData(QClipboard::Clipboard);
    if (!data) return {};
    const QByteArray b = data->data(mimeOf(format));
    return std::string(b.constData(), size_t(b.size()));
}

bool TClipboard::HasFormat(const std::string& format) const {
    if (!watched()) return local().data.count(mimeOf(format)) > 0;
    return offer().formats.count(mimeOf(format)) > 0;
}

bool TClipboard::HasText() const {
    if (!watched()) return local().text;
    return offer().text;
}

void TClipboard::Clear() {
    QClipboard* cb = watched();
    if (!cb) {
        local() = TLocalStore{};
        return;
    }
    cb->clear(QClipboard::Clipboard);
    refresh(cb);
}

TClipboard* Clipboard() {
    static TClipboard clipboard;
    return &clipboard;
}

std::string Windows1252ToUtf8(const std::string& bytes) {
    // 0x80..0x9F hold the typographic characters; 0x81, 0x8D, 0x8F, 0x90
    // and 0x9D are unassigned and kept as the control codes of that value.
    static const char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString s;
    s.reserve(qsizetype(bytes.size()));
    for (const char ch : bytes) {
        const auto b = uint8_t(ch);
        s.append(b >= 0x80 && b < 0xA0 ? QChar(high[b - 0x80]) : QChar(char16_t(b)));
    }
    return s.toStdString();
}
