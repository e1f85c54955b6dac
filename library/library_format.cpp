#include "library/library_format.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>
#include <vector>

#include "library/option_flags.h"
#include "platform/codec.h"
#include "platform/random.h"

namespace library::PassModule1 {
namespace {

using library::TitleRecord;

constexpr char kEndMarker = '\xFF';
constexpr int kTitleFields = 1 + library::TitleFieldCount;
// Title texts of at least this many bytes are read in parts side by side.
// The fuzz target builds the reader with a small size, so that short
// inputs are read in parts too.
#ifdef TESSALINE_PARTED_SIZE
constexpr qsizetype kPartedSize = TESSALINE_PARTED_SIZE;
#else
constexpr qsizetype kPartedSize = 256 * 1024;
#endif

// Runs job(p) for p = 0 .. parts - 1: part 0 on the calling thread, the
// others on helper threads (or here, when no thread can be had). Returns
// once every part has ended; an exception of a part is passed on.
template <typename Job>
void runParts(qsizetype parts, const Job& job) {
    std::vector<std::future<void>> helpers;
    for (qsizetype p = 1; p < parts; ++p) {
        try {
            helpers.push_back(std::async(std::launch::async, [&job, p] { job(p); }));
        } catch (const std::system_error&) {
            job(p);
        }
    }
    job(0);
    for (auto& h : helpers) h.get();
}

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

void wipeText(QString& text) { text.fill(QChar(0)); }

// The text as CP932 gives it back: characters without a code as "?".
QString throughCp932(const QString& text, bool* lossless = nullptr) {
    QByteArray bytes = platform::toCp932(text, lossless);
    QString back = platform::fromCp932(bytes);
    wipeBytes(bytes);
    return back;
}

bool storable(const QString& text) {
    if (text.contains(QLatin1Char('\t'))) return false;
    bool lossless = true;
    QString back = throughCp932(text, &lossless);
    const bool same = lossless && back == text;
    wipeText(back);
    return same;
}

bool holdsLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool allDigits(const QByteArray& field) {
    if (field.isEmpty()) return false;
    for (char c : field)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

bool IsStorableText(const QString& text) { return storable(text); }

bool IsStorableLine(const QString& text) { return !holdsLineBreak(text) && storable(text); }

QString UnstorableCharacters(const QString& text, bool oneLine) {
    QStringList found;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        QString c = text.mid(i, n);
        i += n;
        if (c == QLatin1String("\t")) c = QStringLiteral("タブ");
        else if (holdsLineBreak(c) && oneLine) c = QStringLiteral("改行");
        else if (holdsLineBreak(c) || storable(c)) continue;
        c = QStringLiteral("「") + c + QStringLiteral("」");
        if (!found.contains(c)) found << c;
    }
    return found.join(QString());
}

QString UnstorableTextLine(const QString& text, bool oneLine) {
    return QStringLiteral("ライブラリファイルに保存できない文字（") + UnstorableCharacters(text, oneLine) +
           QStringLiteral("）が含まれています。");
}

QString StorableText(const QString& text) {
    if (storable(text)) return text;
    QString blanks = text;
    blanks.replace(QLatin1Char('\t'), QLatin1Char(' '));
    QString out = throughCp932(blanks);
    wipeText(blanks);
    return out;
}

QString FindUnstorableText(const LibraryContent& content) {
    if (!storable(content.OptionFlags)) return QStringLiteral("オプション設定");
    if (!storable(content.RootText)) return QStringLiteral("フォルダ:") + content.RootText;
    for (const QString& folder : content.Folders)
        if (!storable(folder)) return QStringLiteral("フォルダ:") + folder;
    for (const TitleRecord& r : content.Titles) {
        bool ok = storable(r.Text);
        for (const QString& f : r.fields) ok = ok && storable(f);
        if (ok) continue;
        QString key = r.SubItems(library::FolderKey);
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

    // The head: option flags, folder count, the root's text and the folders.
    qsizetype from = 0;
    auto nextField = [&](QByteArrayView& field) {
        if (from >= body.size()) return false;
        const qsizetype tab = body.indexOf('\t', from);
        field = body.sliced(from, tab - from);
        from = tab + 1;
        return true;
    };
    QByteArrayView flagsField, countView, rootField;
    if (!nextField(flagsField) || !nextField(countView) || !nextField(rootField)) return NotALibrary;
    const QByteArray flags = flagsField.toByteArray();
    if (!allDigits(flags)) return NotALibrary;
    const QByteArray countField = countView.trimmed().toByteArray();
    if (!allDigits(countField) || countField.size() > 9) return NotALibrary;
    const qsizetype nodes = countField.toLongLong();
    if (nodes < 1) return NotALibrary;
    QVector<QByteArrayView> folders;
    for (qsizetype i = 1; i < nodes; ++i) {
        QByteArrayView folder;
        if (!nextField(folder)) return NotALibrary;
        folders.append(folder);
    }

    // The titles, nine fields each. A large library is read in parts side
    // by side, each a run of whole fields: first every part counts its
    // fields, so that each knows the number of its first one; then every
    // part decodes its fields into their places. The calling thread (which
    // runs the event loop) takes part 0 and reports the progress.
    const QByteArrayView region = body.sliced(from);
    const qsizetype parts = region.size() < kPartedSize ? 1 : std::clamp<qsizetype>(QThread::idealThreadCount(), 1, 4);
    std::vector<qsizetype> bounds(size_t(parts) + 1, region.size());
    bounds[0] = 0;
    for (qsizetype p = 1; p < parts; ++p) {
        const qsizetype at = std::max(region.size() * p / parts, bounds[size_t(p - 1)]);
        bounds[size_t(p)] = at >= region.size() ? region.size() : region.indexOf('\t', at) + 1;
    }
    std::vector<qsizetype> firstField(size_t(parts) + 1, 0);
    runParts(parts, [&](qsizetype p) {
        firstField[size_t(p) + 1] = std::count(region.begin() + bounds[size_t(p)], region.begin() + bounds[size_t(p) + 1], '\t');
    });
    for (qsizetype p = 0; p < parts; ++p) firstField[size_t(p) + 1] += firstField[size_t(p)];
    const qsizetype fieldCount = firstField[size_t(parts)];
    if (fieldCount % kTitleFields != 0) return NotALibrary;

    LibraryContent c;
    c.OptionFlags = library::OptionFlags::FromLoaded(QString::fromLatin1(flags));
    c.RootText = platform::fromCp932(rootField);
    for (const QByteArrayView& folder : folders) c.Folders << platform::fromCp932(folder);
    c.Titles.resize(fieldCount / kTitleFields);
    // The parts write into this one unshared array, each into the fields of
    // its own; a title whose fields fall into two parts has each field
    // written by one of them.
    TitleRecord* const out = c.Titles.data();
    if (progress) progress(0.0);
    runParts(parts, [&](qsizetype p) {
        const qsizetype begin = bounds[size_t(p)], stop = bounds[size_t(p) + 1];
        qsizetype f = firstField[size_t(p)];
        for (qsizetype at = begin; at < stop; ++f) {
            const qsizetype tab = region.indexOf('\t', at);
            TitleRecord& r = out[f / kTitleFields];
            const int k = int(f % kTitleFields);
            (k == 0 ? r.Text : r.fields[size_t(k - 1)]) = platform::fromCp932(region.sliced(at, tab - at));
            at = tab + 1;
            if (p == 0 && progress && (f + 1) % 2048 == 0) progress(double(at - begin) / double(stop - begin));
        }
    });
    if (progress) progress(1.0);
    content = std::move(c);
    return 0;
}

}  // namespace library::PassModule1
