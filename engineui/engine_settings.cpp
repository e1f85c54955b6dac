/*
 * Reads and writes the engine's settings, one at a time or as a whole record. Numbers are stored
 * as text and brought into the 32-bit range on reading; extension lists are stored as one string
 * with a "." before each entry, and acceptedExtension admits only entries that survive this form.
 * The performance values exist twice: save writes a per-user and a machine copy, while load reads
 * the machine copy.
 */
#include "engineui/engine_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/codec.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"
#include "support/support_toolbox.h"

namespace engineui {

// The position is the index into the record's sounds; load and save use the same index, so another
// order would put the stored sounds into other slots.
const char* const SoundKeys[5] = {"END-ENCODE", "END-DECODE", "NOT-PASSWORD", "STOP-PROCESS",
                                  "OTHER-ERRORS"};

namespace {

// Val of a stored value, as a whole number within 32 bits.
int wholeValue(const QString& text) {
    double v = 0;
    try {
        v = platform::vb::Val(text);
    } catch (...) {
        return 0;
    }
    // clamp lets NaN through, and converting NaN to int is undefined, so it is sorted out first.
    if (!std::isfinite(v)) return 0;
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Clamping comes before the
    // conversion, because a double outside the range of int has no defined result.
    v = std::clamp(platform::vb::RoundHalfEven(v), double(std::numeric_limits<int32_t>::min()),
                   double(std::numeric_limits<int32_t>::max()));
    return int(v);
}

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
QString number(double v) { return support::SupportClass1().ValueToString(v); }

}  // namespace

QString setting(const QString& key) {
    return platform::SettingsStore().get(SettingApp, SectionSetting, key);
}

int settingNumber(const QString& key) { return wholeValue(setting(key)); }

int sectionNumber(const QString& section, const QString& key) {
    return wholeValue(platform::SettingsStore().get(SettingApp, section, key));
}

QString soundSetting(const QString& key) {
    return platform::SettingsStore().get(SettingApp, SectionSound, key);
}

void playSetting(const QString& key) { support::SupportClass1().OpenSoundFile(soundSetting(key)); }

// The entries "TXT" and "DOC" become ".TXT.DOC". Nothing is escaped, so an entry with a "." of its
// own would be read back as two.
QString extensionListText(const QStringList& entries) {
    QString text;
    for (const QString& e : entries) text += QLatin1Char('.') + e;
    return text;
}

QStringList extensionListEntries(const QString& text) {
    QStringList entries;
    qsizetype end = text.size();
    // From the end towards the start, as the list is read back; each piece
    // goes to the front so that the stored order is kept.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        // For ".TXT.DOC" the dot at 4 yields "DOC" and moves end to 4, then the dot at 0 yields
        // "TXT". Text before the first dot is dropped, and two dots in a row give an empty entry.
        if (text[i] != QLatin1Char('.')) continue;
        entries.prepend(text.mid(i + 1, end - i - 1));
        end = i;
    }
    return entries;
}

// Only leading dots are removed: "..txt" becomes "TXT", while "tar.gz" becomes "TAR.GZ" and is
// left for extensionRefusal to turn down.
QString typedExtension(const QString& answer) {
    qsizetype dots = 0;
    while (dots < answer.size() && answer[dots] == QLatin1Char('.')) ++dots;
    return answer.mid(dots).toUpper();
}

QString extensionRefusal(const QString& entry) {
    // The emptiness test has to come first, since front() and back() need at least one character.
    // The round trip through the stored form catches inner dots: "TAR.GZ" comes back as two
    // entries.
    bool fits = !entry.isEmpty() && !entry.front().isSpace() && !entry.back().isSpace() &&
                extensionListEntries(extensionListText({entry})) == QStringList{entry};
    // Control and invisible format characters are refused along with path separators and
    // wildcards.
    for (const QChar c : entry)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Format ||
            QStringLiteral("/\\*?").contains(c))
            fits = false;
    bool lossless = true;
    // The entry must also come back unchanged from code page 932. An empty result means accepted,
    // which needs both the same text and no loss reported by the conversion.
    if (fits && platform::fromCp932(platform::toCp932(entry, &lossless)) != entry) fits = false;
    if (fits && lossless) return QString();
    return QStringLiteral("[") + entry + QStringLiteral("] は拡張子として追加できません。\r\n") +
           QStringLiteral("拡張子には「.」「/」「\\」、ワイルドカード[*]や[?]、前後の空白、") +
           QStringLiteral("ファイル名として扱えない文字は使用できません。");
}

// An empty answer, or one made of dots alone, ends without a message; a refused one is reported
// first. The caller gets nullopt in both cases.
std::optional<QString> acceptedExtension(const QString& answer) {
    const QString entry = typedExtension(answer);
    if (entry.isEmpty()) return std::nullopt;
    const QString refusal = extensionRefusal(entry);
    if (refusal.isEmpty()) return entry;
    platform::msgBox(refusal, platform::vbOKOnly | platform::vbExclamation, QStringLiteral("拡張子の追加"));
    return std::nullopt;
}

// A folder box's text as stored: with a trailing "/", an empty box as
// empty (never the root).
QString withTrailingSlash(const QString& folder) {
    if (folder.isEmpty()) return folder;
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A stored save folder: "/" is what an empty box was once stored as, so it
// reads as no folder.
QString storedFolder(const QString& stored) {
    return stored == QLatin1String("/") ? QString() : stored;
}

// Builds the record from two sources: the settings store for the options and sounds, the machine
// values for performance.
EngineSettingsRecord EngineSettingsRecord::load() {
    const platform::SettingsStore store;
    const auto text = [&](const char* key) {
        return store.get(SettingApp, SectionSetting, QString::fromLatin1(key));
    };
    const auto num = [&](const char* key) { return wholeValue(text(key)); };
    // Only a value that rounds to 1 switches an option on; a stored "2" reads as off.
    const auto on = [&](const char* key) { return num(key) == 1; };

    EngineSettingsRecord r;
    r.fstSaveEncode = num("FSTSAVE-ENCODE-1");
    r.fstSaveName = storedFolder(text("FSTSAVE-NAME"));
    r.processType = num("PROCESSTYPE");
    r.compress = on("COMPRESS");
    r.noFileCopy = on("NOFILECOPY");
    r.deleteSource = on("DELETE");
    r.filter = on("FILTER");
    r.okEx = extensionListEntries(text("OKEX"));
    r.nonEx = extensionListEntries(text("NONEX"));
    r.readOnly = on("READONLY");
    r.hidden = on("HIDDEN");
    r.system = on("SYSTEM");
    r.archive = on("ARCHIVE");
    r.dragProcessType = num("DRAG-PROCESS-TYPE");
    r.addStyle = on("ADDSTYLE");
    r.dragDecProcessType = num("DRAG-DEC-PROCESS-TYPE");
    r.decodeSave = num("DECODE-SAVE");
    r.decodeSaveName = storedFolder(text("DECODE-SAVE-NAME"));
    r.decodeStyle = num("DECODE-STYLE");
    r.decodeOpen = on("DECODE-OPEN");
    r.decodeOpen2 = num("DECODE-OPEN2");
    r.deleteType = num("DELETE-TYPE");
    r.errorScape = on("ERROR-SCAPE");
    r.errorNoCompress = on("ERROR-NOCOMPRESS");
    for (int i = 0; i < 5; ++i)
        r.sounds[i] = store.get(SettingApp, SectionSound, QString::fromLatin1(SoundKeys[i]));

    // The dialog shows the machine copies of the performance values.
    support::SupportClass1 sc;
    // The call requires an error flag, but it is not evaluated: whatever value comes back goes
    // into the record.
    const auto dword = [&](const char* name) {
        bool err = false;
        return sc.GetRegistDataValue(support::HKEY_LOCAL_MACHINE, SystemKey,
                                     QString::fromLatin1(name), err);
    };
    r.bufStyle = dword("bufstyle");
    r.bufSize = dword("bufsize");
    r.waitStyle = dword("waitstyle");
    r.waitTime = dword("waittime");
    r.reserveStyle = dword("reservestyle");
    bool err = false;
    r.reserve = sc.GetRegistDataString(support::HKEY_LOCAL_MACHINE, SystemKey,
                                       QStringLiteral("reserve"), err);
    // The value name must be spelled exactly as in save, or the stored state would no longer be
    // found.
    r.onDelay = dword("ondealy") != 0;
    return r;
}

// Writes every value even after a failure, and returns true only if all writes to the per-user
// store succeeded.
bool EngineSettingsRecord::save() const {
    platform::SettingsStore store;
    bool saved = true;
    const auto put = [&](const char* key, const QString& value) {
        // The write stands before "&& saved" on purpose: the other way round, one failure would
        // skip all later writes.
        saved = store.save(SettingApp, SectionSetting, QString::fromLatin1(key), value) && saved;
    };
    put("FSTSAVE-ENCODE-1", number(fstSaveEncode));
    // A trailing "/" is added where it is missing, and an empty folder stays empty, so load reads
    // it back as no folder.
    put("FSTSAVE-NAME", withTrailingSlash(fstSaveName));
    put("PROCESSTYPE", number(processType));
    put("COMPRESS", flag(compress));
    put("NOFILECOPY", flag(noFileCopy));
    put("DELETE", flag(deleteSource));
    put("FILTER", flag(filter));
    put("OKEX", extensionListText(okEx));
    put("NONEX", extensionListText(nonEx));
    put("READONLY", flag(readOnly));
    put("HIDDEN", flag(hidden));
    put("SYSTEM", flag(system));
    put("ARCHIVE", flag(archive));
    put("DRAG-PROCESS-TYPE", number(dragProcessType));
    put("ADDSTYLE", flag(addStyle));
    put("DRAG-DEC-PROCESS-TYPE", number(dragDecProcessType));
    put("DECODE-SAVE", number(decodeSave));
    put("DECODE-SAVE-NAME", withTrailingSlash(decodeSaveName));
    put("DECODE-STYLE", number(decodeStyle));
    put("DECODE-OPEN", flag(decodeOpen));
    put("DECODE-OPEN2", number(decodeOpen2));
    put("DELETE-TYPE", number(deleteType));
    put("ERROR-SCAPE", flag(errorScape));
    put("ERROR-NOCOMPRESS", flag(errorNoCompress));
    for (int i = 0; i < 5; ++i)
        saved = store.save(SettingApp, SectionSound, QString::fromLatin1(SoundKeys[i]),
                           sounds[i]) &&
                saved;
    // Sizes and pauses are whole numbers from 0 up to the 32-bit limit, the
    // same in the per-user and the machine copy (a box holds what was typed
    // or a machine value read back as a negative number).
    const auto whole = [](double v) {
        // Unlike wholeValue this has a lower limit of 0: -5 becomes 0, and 2.5 becomes 2.
        return std::clamp(platform::vb::RoundHalfEven(v), 0.0, double(std::numeric_limits<int32_t>::max()));
    };
    // load does not read these per-user copies back; it takes the same values from the machine
    // copy written below.
    put("PERFORM-BUF", number(bufStyle));
    put("PERFORM-SIZE", number(whole(bufSize)));
    put("PERFORM-WAIT", number(waitStyle));
    put("PERFORM-TIME", number(whole(waitTime)));
    put("PERFORM-FOLDER", number(reserveStyle));
    put("PERFORM-FOLDER-NAME", reserve);

    // The machine copies; a failed write (no right to the machine values)
    // leaves the per-user values saved all the same.
    support::SupportClass1 sc;
    const auto dword = [&](const char* name, double v) {
        // whole() has already limited the value to the 32-bit range, so the cast cannot overflow.
        sc.SetRegistDataValue(support::HKEY_LOCAL_MACHINE, SystemKey, QString::fromLatin1(name),
                              int32_t(whole(v)));
    };
    dword("bufstyle", bufStyle);
    dword("bufsize", bufSize);
    dword("waitstyle", waitStyle);
    dword("waittime", waitTime);
    dword("reservestyle", reserveStyle);
    sc.SetRegistDataString(support::HKEY_LOCAL_MACHINE, SystemKey, QStringLiteral("reserve"),
                           reserve);
    dword("ondealy", onDelay ? 1 : 0);
    // Covers the per-user store alone; the outcome of the machine writes does not enter the
    // result.
    return saved;
}

}  // namespace engineui
