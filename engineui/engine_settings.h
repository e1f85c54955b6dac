#pragma once
// The engine's settings: per-user values of application "BREVANE"
// (sections "V800\SETTING" and "V800\SOUND") and the machine values under
// "SOFTWARE\Varnholt\user\System\". Nothing is cached: every reader asks
// the stores when it needs a value, and a missing value reads as "" (0 as
// a number). The settings dialog is the only writer; it writes every value
// in one pass through EngineSettingsRecord::save.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace engineui {

inline const QString SettingApp = QStringLiteral("BREVANE");
inline const QString SectionMain = QStringLiteral("V800");
inline const QString SectionSetting = QStringLiteral("V800\\SETTING");
inline const QString SectionSound = QStringLiteral("V800\\SOUND");
inline const QString SystemKey = QStringLiteral("SOFTWARE\\Varnholt\\user\\System\\");

// A value of "V800\SETTING" as stored ("" when missing).
QString setting(const QString& key);
// Its numeric value (Val; 0 when missing), as a whole number.
int settingNumber(const QString& key);
// The same for a value of any section of "BREVANE".
int sectionNumber(const QString& section, const QString& key);
// A sound path of "V800\SOUND".
QString soundSetting(const QString& key);
// Plays the sound of a "V800\SOUND" key; silence when unset or missing.
void playSetting(const QString& key);

// Extension lists: ".TXT.DOC" <-> {"TXT", "DOC"}. Reading splits at every
// "." and keeps each piece that follows one (an empty piece included);
// text before the first "." is ignored. The order is kept.
QString extensionListText(const QStringList& entries);
QStringList extensionListEntries(const QString& text);
// A typed extension as a list entry: upper case, without the leading dots
// the user may type (".txt" gives "TXT"), which the list's text form adds.
QString typedExtension(const QString& answer);
// Why an extension list entry (as typedExtension gives it) cannot be kept,
// "" when it can: it must read back from the list's text form as itself
// (no "."), be a name's last part as the engine compares it (no "/", "\",
// wildcard, control character or blank at either end) and survive the
// engine's CP932 names. The settings dialog and the encrypt wizard both
// refuse with this message.
QString extensionRefusal(const QString& entry);
// The list entry for an answer typed in an "add extension" box, or nullopt
// when nothing is to be added: nothing typed, or an entry refused (told in
// a message box).
std::optional<QString> acceptedExtension(const QString& answer);

// A folder value as the dialog stores it: a trailing "/" added when
// missing (so "" becomes "/").
QString withTrailingSlash(const QString& folder);

// Every value the settings dialog shows and writes.
struct EngineSettingsRecord {
    // "V800\SETTING", option indices and "1"/"0" flags as numbers.
    int fstSaveEncode = 0;      // FSTSAVE-ENCODE-1
    QString fstSaveName;        // FSTSAVE-NAME
    int processType = 0;        // PROCESSTYPE
    bool compress = false;      // COMPRESS
    bool noFileCopy = false;    // NOFILECOPY
    bool deleteSource = false;  // DELETE
    bool filter = false;        // FILTER
    QStringList okEx;           // OKEX
    QStringList nonEx;          // NONEX
    bool readOnly = false, hidden = false, system = false, archive = false;
    int dragProcessType = 0;    // DRAG-PROCESS-TYPE
    bool addStyle = false;      // ADDSTYLE
    int dragDecProcessType = 0; // DRAG-DEC-PROCESS-TYPE
    int decodeSave = 0;         // DECODE-SAVE
    QString decodeSaveName;     // DECODE-SAVE-NAME
    int decodeStyle = 0;        // DECODE-STYLE
    bool decodeOpen = false;    // DECODE-OPEN
    int decodeOpen2 = 0;        // DECODE-OPEN2
    int deleteType = 0;         // DELETE-TYPE
    bool errorScape = false;    // ERROR-SCAPE
    bool errorNoCompress = false;  // ERROR-NOCOMPRESS
    // "V800\SOUND": END-ENCODE, END-DECODE, NOT-PASSWORD, STOP-PROCESS,
    // OTHER-ERRORS.
    QString sounds[5];
    // Performance: written to "V800\SETTING" (PERFORM-*) and to the machine
    // values; shown from the machine values.
    int bufStyle = 0;           // PERFORM-BUF / bufstyle
    double bufSize = 0;         // PERFORM-SIZE / bufsize (KB)
    int waitStyle = 0;          // PERFORM-WAIT / waitstyle
    double waitTime = 0;        // PERFORM-TIME / waittime (ms)
    int reserveStyle = 0;       // PERFORM-FOLDER / reservestyle
    QString reserve;            // PERFORM-FOLDER-NAME / reserve
    bool onDelay = false;       // ondealy

    // Reads every value from the stores (performance from the machine
    // values); a missing value gives the dialog's initial state.
    static EngineSettingsRecord load();
    // Writes every value in the dialog's order. Folder names of the two
    // save locations get their trailing "/". Machine values that cannot be
    // written are passed over; false when a per-user value could not be
    // written.
    bool save() const;
};

// The keys of the five sound rows, in row order.
extern const char* const SoundKeys[5];

}  // namespace engineui
