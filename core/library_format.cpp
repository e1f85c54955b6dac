#include "core/library_format.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

#include "core/option_flags.h"
#include "platform/codec.h"
#include "platform/random.h"

namespace PassModule1 {
namespace {

using mainwin::TitleRecord;

constexpr char kEndMarker = '\xFF';
constexpr int kTitleFields = 1 + mainwin::TitleFieldCount;
// The cipher's code for a file that is not a library.
constexpr int16_t NotALibrary = 5;

void wipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty()) ::explicit_bzero(bytes.data(), size_t(bytes.size()));
}

QByteArray filler(int length) {
    QByteArray out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) out.append(char(int(platform::rnd() * 95) + 32));
    return out;
}

bool storable(const QString& text) {
    if (text.contains(QLatin1Char('\t'))) return false;
    bool lossless = true;
    QByteArray bytes = platform::toCp932(text, &lossless);
    wipeBytes(bytes);
    return lossless;
}

bool allDigits(const QByteArray& field) {
    if (field.isEmpty()) return false;
    for (char c : field)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

QString FindUnstorableText(const LibraryContent& content) {
    if (!storable(content.OptionFlags)) return QStringLiteral("オプション設定");
    if (!storable(content.RootText)) return QStringLiteral("フォルダ:") + content.RootText;
    for (const QString& folder : content.Folders)
        if (!storable(folder)) return QStringLiteral("フォルダ:") + folder;
    for (const TitleRecord& r : content.Titles) {
        bool ok = storable(r.Text);
        for (const QString& f : r.fields) ok = ok && storable(f);
        if (ok) continue;
        QString key = r.SubItems(mainwin::FolderKey);
        if (!key.endsWith(QLatin1Char('\\'))) key += QLatin1Char('\\');
        return QStringLiteral("タイトル:") + key + r.Text;
    }
    return QString();
}

QByteArray FormatLibraryPlaintext(const LibraryContent& content, int fillerLength) {
    const int n = fillerLength >= 0 ? fillerLength : int(platform::rnd() * 25000) + 1000;
    const QChar tab = QLatin1Char('\t');
    QString body;
    body += content.OptionFlags + tab;
    body += QLatin1Char(' ') + QString::number(content.Folders.size() + 1) + tab;
    body += content.RootText + tab;
    for (const QString& folder : content.Folders) body += folder + tab;
    for (const TitleRecord& r : content.Titles) {
        body += r.Text + tab;
        for (const QString& f : r.fields) body += f + tab;
    }
    QByteArray encoded = platform::toCp932(body);
    body.fill(QChar(0));

    QByteArray out = filler(n);
    out.reserve(out.size() + 1 + encoded.size() + 1 + n);
    out.append('\t');
    out.append(encoded);
    wipeBytes(encoded);
    out.append(kEndMarker);
    out.append(filler(n));
    return out;
}

int16_t ParseLibraryPlaintext(const QByteArray& plaintext, LibraryContent& content,
                              const std::function<void(double)>& progress) {
    // Row 1 is the filler up to the first TAB; the content ends at the
    // first FF byte after it. CP932 never uses FF, nor TAB inside a
    // two-byte character, so both are found in the bytes.
    const qsizetype first = plaintext.indexOf('\t');
    if (first < 0) return NotALibrary;
    const qsizetype end = plaintext.indexOf(kEndMarker, first + 1);
    if (end < 0) return NotALibrary;
    const QByteArrayView body(plaintext.constData() + first + 1, end - first - 1);
    // Every field is closed by a TAB.
    if (body.isEmpty() || body.back() != '\t') return NotALibrary;

    QVector<QByteArrayView> fields;
    fields.reserve(std::count(body.begin(), body.end(), '\t'));
    for (qsizetype from = 0; from < body.size();) {
        const qsizetype tab = body.indexOf('\t', from);
        fields.append(body.sliced(from, tab - from));
        from = tab + 1;
    }
    if (fields.size() < 3) return NotALibrary;

    const QByteArray flags = fields[0].toByteArray();
    if (!allDigits(flags)) return NotALibrary;
    const QByteArray countField = fields[1].trimmed().toByteArray();
    if (!allDigits(countField) || countField.size() > 9) return NotALibrary;
    const qsizetype nodes = countField.toLongLong();
    if (nodes < 1 || 2 + nodes > fields.size()) return NotALibrary;
    const qsizetype titleStart = 2 + nodes;
    if ((fields.size() - titleStart) % kTitleFields != 0) return NotALibrary;

    LibraryContent c;
    c.OptionFlags = OptionFlags::FromLoaded(QString::fromLatin1(flags));
    c.RootText = platform::fromCp932(fields[2]);
    for (qsizetype i = 3; i < titleStart; ++i) c.Folders << platform::fromCp932(fields[i]);

    const qsizetype titles = (fields.size() - titleStart) / kTitleFields;
    c.Titles.resize(titles);
    // The parts below write into this one unshared array, each into its own
    // titles.
    TitleRecord* const out = c.Titles.data();
    if (progress) progress(0.0);
    // Decodes titles [from, to) into their places; reports progress when
    // asked (only on the calling thread, which runs the event loop).
    auto decode = [&](qsizetype from, qsizetype to, bool report) {
        for (qsizetype t = from; t < to; ++t) {
            const qsizetype at = titleStart + t * kTitleFields;
            TitleRecord& r = out[t];
            r.Text = platform::fromCp932(fields[at]);
            for (int k = 1; k < kTitleFields; ++k) r.fields[size_t(k - 1)] = platform::fromCp932(fields[at + k]);
            if (report && (t + 1) % 256 == 0) progress(double(t + 1 - from) / double(to - from));
        }
    };
    // A large library is decoded in parts side by side: the calling thread
    // takes the first part, helper threads the others.
    const qsizetype parts = titles < 4096 ? 1 : std::clamp<qsizetype>(QThread::idealThreadCount(), 1, 4);
    std::vector<std::future<void>> helpers;
    for (qsizetype p = 1; p < parts; ++p) {
        const qsizetype from = titles * p / parts, to = titles * (p + 1) / parts;
        try {
            helpers.push_back(std::async(std::launch::async, decode, from, to, false));
        } catch (const std::system_error&) {
            decode(from, to, false);  // no thread to be had: here instead
        }
    }
    decode(0, titles / parts, progress != nullptr);
    for (auto& h : helpers) h.get();
    if (progress) progress(1.0);
    content = std::move(c);
    return 0;
}

}  // namespace PassModule1
