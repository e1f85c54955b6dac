// The engine call as the engine's windows build it: the parameter digit
// string from the settings, the operation code, AfterDel and DoLHA, and a
// batch of real rows through the engine followed by the batch reset.
#include <QDir>
#include <gtest/gtest.h>

#include "engine/engine_entry.h"
#include "engine/engine_state.h"
#include "engine/progress_window.h"
#include "engineui/engine_call.h"
#include "engineui/engine_settings.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "temp_home.h"

using namespace engineui;

namespace {

// Settings go into the store, and the digit string built from them is checked both alone and as
// input to the encryption and decryption calls. The digits decide whether sources are deleted;
// DELETE-TYPE, read separately, decides how. The last test carries one digit string through two
// encryption rows and a decryption on a single engine. The rows leave key state and a loaded
// progress window behind, so resetBatch has to close each batch before the next one starts.
void setSetting(const char* key, const QString& value) {
    platform::SettingsStore().save(SettingApp, SectionSetting, QString::fromLatin1(key), value);
}

}  // namespace

TEST(EngineCall, ParameterDigitsFromTheSettings) {
    struct Case {
        QList<std::pair<const char*, QString>> settings;
        QString digits;
    };
    // Digits count from 1: COMPRESS is digit 3, PROCESSTYPE digit 4, the deletion digit 7, and the
    // six switches of the last row fill digits 8 to 13. Digit 5 is "1" in every row, even with
    // nothing stored.
    const Case cases[] = {
        // A fresh machine: every missing setting counts as "0", 18 digits.
        {{}, "000010000000000000"},
        {{{"COMPRESS", "1"}, {"PROCESSTYPE", "1"}}, "001110000000000000"},
        // The deletion digit: DELETE-TYPE + 1 only when DELETE is "1".
        {{{"DELETE", "0"}, {"DELETE-TYPE", "2"}}, "000010000000000000"},
        {{{"DELETE", "1"}}, "000010100000000000"},
        {{{"DELETE", "1"}, {"DELETE-TYPE", "2"}}, "000010300000000000"},
        {{{"FILTER", "1"}, {"NOFILECOPY", "1"}, {"READONLY", "1"}, {"HIDDEN", "1"},
          {"SYSTEM", "1"}, {"ARCHIVE", "1"}},
         "000010011111100000"},
    };
    for (const Case& c : cases) {
        testsupport::tempHome();
        // Without this a DELETE or COMPRESS saved by the previous row could show up in the digits
        // of a row that leaves it unset.
        platform::SettingsStore().remove(SettingApp, SectionSetting);
        for (const auto& [k, v] : c.settings) setSetting(k, v);
        EXPECT_EQ(BVParameterDigits(), c.digits) << c.digits.toStdString();
        EXPECT_EQ(BVParameterDigits().size(), 18);
    }
}

TEST(EngineCall, CallArgumentsFromTheRow) {
    testsupport::tempHome();
    EXPECT_EQ(operationCode("000", false), "0");
    // A "1" in digit 4 counts 2 and decrypting adds 1, hence 2 and 3 here. "000" has no digit 4
    // and counts as 0.
    EXPECT_EQ(operationCode("0001", false), "2");
    EXPECT_EQ(operationCode("0001", true), "3");
    EXPECT_EQ(operationCode("000x", true), "1");  // not a number counts as 0
    EXPECT_EQ(operationCode("", false), "0");

    struct Del {
        QString digits, deleteType;
        int16_t afterDel;
    };
    // DELETE-TYPE 0, 1 and 2 become 2, 3 and 1; an empty or unknown type gives 0, which keeps the
    // sources.
    const Del dels[] = {
        {"000010000000", "1", 0},  // digit 7 "0" whatever DELETE-TYPE holds
        {"000010100000", "0", 2},
        {"000010200000", "1", 3},
        {"000010300000", "2", 1},
        {"000010100000", "", 0},
        {"000010100000", "7", 0},
        // A row too short for digit 7, or anything but a digit 1-9 there,
        // keeps the sources.
        {"000010", "0", 0},
        {"00001", "2", 0},
        {"000010x00000", "0", 0},
        {"000010-00000", "0", 0},
    };
    for (const Del& d : dels)
        EXPECT_EQ(afterDelete(d.digits, d.deleteType), d.afterDel)
            << d.digits.toStdString() << " " << d.deleteType.toStdString();

    // Must be stored before the call is built, since encryptionCall takes no deletion type. Digit
    // 7 is "1" below, yet AfterDel is 3 because the stored type is 1.
    setSetting("DELETE-TYPE", "1");
    EngineCall c = encryptionCall("/t", "/s/", ".TXT", ".EXE", "001110100000000000", "pw");
    EXPECT_TRUE(c.DoLHA);
    EXPECT_EQ(c.EncodeType2, "2");
    EXPECT_EQ(c.AfterDel, 3);
    EXPECT_EQ(c.EncodeType, "0");
    EXPECT_FALSE(c.StrEx.isEmpty());
    EXPECT_EQ(c.GoExtention, ".TXT");
    EXPECT_EQ(c.NoExtention, ".EXE");
    // Only "1" in digit 3 turns compression on. The empty entry yields "000", so the closing "0"
    // moves up into digit 3.
    for (const char* d3 : {"0", "2", "x", ""}) {
        const QString digits = QStringLiteral("00") + QString::fromUtf8(d3) + "0";
        EXPECT_FALSE(encryptionCall("/t", "/s", "", "", digits, "pw").DoLHA) << d3;
    }
    EXPECT_EQ(decryptionCall("/t", "/s", "0001", "pw").EncodeType2, "3");
}

TEST(EngineCall, BatchOfRowsThenReset) {
    const QString home = testsupport::tempHome();
    platform::FakeDialogs dialogs;
    engine::RecordingProgressWindow window;
    testsupport::writeFile(home + "/in/a.txt", "alpha");
    testsupport::writeFile(home + "/in/b.txt", "bravo");

    // Taken from a home with no settings, so both rows run uncompressed, without deletion, and
    // with operation code "0".
    const QString digits = BVParameterDigits();
    engine::InterFace engine;
    for (const char* name : {"a.txt", "b.txt"}) {
        EngineCall c = encryptionCall(home + "/in/" + name, home + "/enc/" + name + ".an9", "",
                                      "", digits, "secret");
        ASSERT_EQ(c.run(engine), 0) << name;
    }
    // The key state and the window outlive the single calls, so they are checked before and after
    // the reset.
    EXPECT_EQ(engine::MainModule::batchKeyState().flag, 2);
    EXPECT_TRUE(window.loaded);
    resetBatch();
    EXPECT_EQ(engine::MainModule::batchKeyState().flag, 0);
    EXPECT_FALSE(engine::MainModule::batchKeyState().filled());
    EXPECT_FALSE(window.loaded);
    EXPECT_FALSE(window.visible);

    // The whole folder goes in as one row; with digit 4 at "0" the operation code is "1". Each
    // output name loses the .an9 added above.
    EngineCall d = decryptionCall(home + "/enc", home + "/out", digits, "secret");
    ASSERT_EQ(d.run(engine), 0);
    resetBatch();
    EXPECT_EQ(testsupport::readFile(home + "/out/a.txt"), "alpha");
    EXPECT_EQ(testsupport::readFile(home + "/out/b.txt"), "bravo");
    EXPECT_TRUE(dialogs.requests.isEmpty());
}
