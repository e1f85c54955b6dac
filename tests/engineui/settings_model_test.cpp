// The engine settings model: what a fresh machine reads, a full round trip
// through the stores and the machine values, and the extension list form.
#include <gtest/gtest.h>

#include "engine/batch_jobs.h"
#include "engineui/engine_settings.h"
#include "platform/settings_store.h"
#include "support/support_toolbox.h"
#include "temp_home.h"

using namespace engineui;

namespace {

// Reads the raw text from the settings store, going round EngineSettingsRecord, so a check sees
// what save() wrote and not what load() made of it. Sound keys live in their own section and need
// SectionSound passed.
QString stored(const char* key, const QString& section = SectionSetting) {
    return platform::SettingsStore().get(SettingApp, section, QString::fromLatin1(key));
}

// Reads the copy that save() puts under SystemKey as a number. The err flag is not looked at, so
// the tests compare the number alone.
int32_t machineValue(const char* name) {
    bool err = false;
    return support::SupportClass1().GetRegistDataValue(support::HKEY_LOCAL_MACHINE, SystemKey,
                                                       QString::fromLatin1(name), err);
}

}  // namespace

TEST(EngineSettings, FreshMachineReadsTheInitialState) {
    // Must come before the first load(): the checks below rely on a store with no keys in it.
    testsupport::tempHome();
    const EngineSettingsRecord r = EngineSettingsRecord::load();
    EXPECT_EQ(r.fstSaveEncode, 0);
    EXPECT_EQ(r.processType, 0);
    EXPECT_EQ(r.dragProcessType, 0);
    EXPECT_EQ(r.decodeStyle, 0);
    EXPECT_EQ(r.deleteType, 0);
    EXPECT_EQ(r.bufStyle, 0);
    EXPECT_EQ(r.waitStyle, 0);
    EXPECT_EQ(r.reserveStyle, 0);
    // The flags are joined with ||, so a single one that starts out true fails the line.
    EXPECT_FALSE(r.compress || r.deleteSource || r.filter || r.onDelay);
    EXPECT_TRUE(r.okEx.isEmpty());
    EXPECT_TRUE(r.fstSaveName.isEmpty());
    EXPECT_TRUE(r.sounds[0].isEmpty());
    // The free functions read one key straight from the store and must agree with the record on an
    // absent key: 0 for a number, empty text for a string.
    EXPECT_EQ(settingNumber("PROCESSTYPE"), 0);
    EXPECT_EQ(setting("OKEX"), "");
    // Nothing was written by reading.
    EXPECT_TRUE(platform::SettingsStore().keys(SettingApp, SectionSetting).isEmpty());
}

TEST(EngineSettings, SaveWritesEveryValueAndLoadReadsThemBack) {
    testsupport::tempHome();
    EngineSettingsRecord r;
    r.fstSaveEncode = 2;
    // Given without a closing slash, while decodeSaveName below has one. Both must be stored with
    // exactly one: "/data/enc" becomes "/data/enc/" and "/data/dec/" stays as it is.
    r.fstSaveName = "/data/enc";
    r.processType = 1;
    r.compress = r.deleteSource = r.filter = r.hidden = r.archive = true;
    r.okEx = {"TXT", "DOC"};
    r.nonEx = {"EXE"};
    r.dragProcessType = 2;
    r.addStyle = true;
    r.dragDecProcessType = 1;
    r.decodeSave = 2;
    r.decodeSaveName = "/data/dec/";
    r.decodeStyle = 3;
    r.decodeOpen = true;
    r.decodeOpen2 = 1;
    r.deleteType = 1;
    r.errorNoCompress = true;
    // The index picks the sound key: 3 is the one stored as STOP-PROCESS, so the order of the
    // sound keys matters to the stored settings.
    r.sounds[3] = "/snd/stop.wav";
    r.bufStyle = 1;
    r.bufSize = 2048;
    r.waitStyle = 2;
    r.waitTime = 150;
    r.reserveStyle = 1;
    r.reserve = "/reserve";
    r.onDelay = true;
    r.save();

    EXPECT_EQ(stored("FSTSAVE-NAME"), "/data/enc/");
    EXPECT_EQ(stored("DECODE-SAVE-NAME"), "/data/dec/");
    EXPECT_EQ(stored("OKEX"), ".TXT.DOC");
    EXPECT_EQ(stored("NONEX"), ".EXE");
    EXPECT_EQ(stored("PROCESSTYPE"), "1");
    EXPECT_EQ(stored("COMPRESS"), "1");
    // A flag that is off is written as "0", not left out.
    EXPECT_EQ(stored("READONLY"), "0");
    EXPECT_EQ(stored("PERFORM-SIZE"), "2048");
    EXPECT_EQ(stored("PERFORM-TIME"), "150");
    EXPECT_EQ(stored("PERFORM-FOLDER-NAME"), "/reserve");
    EXPECT_EQ(stored("STOP-PROCESS", SectionSound), "/snd/stop.wav");
    EXPECT_EQ(stored("END-ENCODE", SectionSound), "");
    // Size, pause, reserve style and delay are held twice, in the settings store and as machine
    // values, and one save() must write both copies.
    EXPECT_EQ(machineValue("bufsize"), 2048);
    EXPECT_EQ(machineValue("waittime"), 150);
    EXPECT_EQ(machineValue("reservestyle"), 1);
    // The value name is spelled this way where it is stored. Changing the spelling here alone
    // would look up another name.
    EXPECT_EQ(machineValue("ondealy"), 1);

    const EngineSettingsRecord back = EngineSettingsRecord::load();
    EXPECT_EQ(back.fstSaveEncode, 2);
    // The loaded record is not identical to the saved one: the folder comes back with the slash
    // that save() added.
    EXPECT_EQ(back.fstSaveName, "/data/enc/");
    EXPECT_EQ(back.okEx, (QStringList{"TXT", "DOC"}));
    EXPECT_EQ(back.nonEx, QStringList{"EXE"});
    EXPECT_TRUE(back.compress && back.deleteSource && back.filter && back.hidden && back.archive);
    // Flags that were never set must come back false, which would show up a key shared or swapped
    // with one of the flags set above.
    EXPECT_FALSE(back.readOnly || back.system || back.noFileCopy || back.errorScape);
    EXPECT_EQ(back.dragProcessType, 2);
    EXPECT_EQ(back.decodeStyle, 3);
    EXPECT_EQ(back.decodeOpen2, 1);
    EXPECT_EQ(back.deleteType, 1);
    EXPECT_EQ(back.sounds[3], "/snd/stop.wav");
    EXPECT_EQ(back.bufSize, 2048);
    EXPECT_EQ(back.waitTime, 150);
    EXPECT_EQ(back.reserve, "/reserve");
    EXPECT_TRUE(back.onDelay);

    // An empty folder box is stored empty, never as the root; a "/" that
    // an earlier version stored for one reads back as empty.
    EngineSettingsRecord empty;
    // Saved over the full record from above, so the empty values have to replace stored ones: OKEX
    // goes from ".TXT.DOC" to "".
    empty.save();
    EXPECT_EQ(stored("FSTSAVE-NAME"), "");
    EXPECT_EQ(stored("DECODE-SAVE-NAME"), "");
    // Written directly to the store, because save() stores an empty folder as empty and so cannot
    // produce this "/".
    platform::SettingsStore().save(SettingApp, SectionSetting, "FSTSAVE-NAME", "/");
    platform::SettingsStore().save(SettingApp, SectionSetting, "DECODE-SAVE-NAME", "/");
    EXPECT_EQ(EngineSettingsRecord::load().fstSaveName, "");
    EXPECT_EQ(EngineSettingsRecord::load().decodeSaveName, "");
    EXPECT_EQ(stored("OKEX"), "");

    // Sizes and pauses out of the 32-bit range: both copies hold the same
    // whole number.
    struct Range {
        // A double, as in the record's own fields, so it can hold numbers beyond 32 bits as well
        // as fractions.
        double typed;
        QString stored;
    };
    // Too large stops at the top of the 32-bit range, below zero becomes 0, and 1500.4 loses its
    // fraction.
    for (const Range& c : {Range{9999999999.0, "2147483647"}, Range{-1, "0"}, Range{1500.4, "1500"}}) {
        EngineSettingsRecord odd;
        odd.bufSize = odd.waitTime = c.typed;
        // A number out of range is brought into range and does not make save() fail.
        ASSERT_TRUE(odd.save());
        EXPECT_EQ(stored("PERFORM-SIZE"), c.stored) << c.typed;
        EXPECT_EQ(stored("PERFORM-TIME"), c.stored) << c.typed;
        EXPECT_EQ(machineValue("bufsize"), c.stored.toInt()) << c.typed;
        EXPECT_EQ(machineValue("waittime"), c.stored.toInt()) << c.typed;
    }
}

TEST(EngineSettings, ExtensionListForm) {
    struct Case {
        QString text;
        QStringList entries;
    };
    // Each "." opens a new entry that runs to the next "." or the end. Two dots in a row therefore
    // give an empty entry between them, and a closing dot gives an empty last one.
    const Case cases[] = {
        {"", {}},
        {".TXT", {"TXT"}},
        {".TXT.DOC", {"TXT", "DOC"}},
        {"JUNK.TXT", {"TXT"}},          // text before the first "." is ignored
        {".TXT..DOC", {"TXT", "", "DOC"}},
        {".TXT.", {"TXT", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extensionListEntries(c.text), c.entries) << c.text.toStdString();
    }
    // The way back puts a "." before each entry, so an empty list gives empty text and no lone
    // dot.
    EXPECT_EQ(extensionListText({"TXT", "DOC"}), ".TXT.DOC");
    EXPECT_EQ(extensionListText({}), "");
}

// An entry is kept only when the engine finds it again: read back from the
// list's text and matched against the name of a file of that extension.
TEST(EngineSettings, ExtensionsTheEngineWouldNotFindAreRefused) {
    struct Case {
        QString entry;
        bool kept;
    };
    const Case cases[] = {
        {"TXT", true},
        {QString::fromUtf8("テキスト"), true},
        {QString::fromUtf8("ｶﾅ"), true},
        {"TAR.GZ", false},   // reads back as two entries
        {"A/B", false},
        {"A\\B", false},
        {"TXT ", false},
        {" TXT", false},
        {QString::fromUtf8("TXT\u3000"), false},
        {"T*", false},
        {"T?", false},
        {"T\tX", false},
        {QString::fromUtf8("\u00C9T"), false},          // no CP932 code
        {QString::fromUtf8("T\u200BX"), false},         // invisible, not kept in CP932
        {QString::fromUtf8("\U0001F600"), false},
    };
    for (const Case& c : cases) {
        // Empty text means the entry is accepted; otherwise the text is the message, which opens
        // with the entry in square brackets.
        const QString refusal = extensionRefusal(c.entry);
        EXPECT_EQ(refusal.isEmpty(), c.kept) << c.entry.toStdString();
        if (!c.kept) {
            EXPECT_TRUE(refusal.startsWith("[" + c.entry + "]")) << c.entry.toStdString();
            // A refused entry has no round trip to check: "TAR.GZ", for one, would come back as
            // "TAR" and "GZ".
            continue;
        }
        QString list = extensionListText({c.entry});
        EXPECT_EQ(extensionListEntries(list), QStringList{c.entry});
        // The file name carries the extension in lower case while the list keeps it as entered, so
        // "/in/a.txt" has to match ".TXT": the engine's comparison must ignore case.
        EXPECT_TRUE(engine::MainClass().CheckExtention("/in/a." + c.entry.toLower(), list))
            << c.entry.toStdString();
    }
}
