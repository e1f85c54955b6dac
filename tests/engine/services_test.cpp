// The engine module's start-up and folders, and the folder, path and
// number services.
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "engine/folder_walk.h"
#include "engine/engine_state.h"
#include "engine/output_naming.h"
#include "platform/paths.h"
#include "platform/settings_store.h"
#include "support/support_toolbox.h"
#include "temp_home.h"

using namespace engine;

namespace {

// Builds a new store on each call. A value written through one object is read back through
// another, so these tests depend on saved settings outliving the store that wrote them.
platform::SettingsStore store() { return platform::SettingsStore(); }

void setEngine(const char* section, const char* key, const QString& value) {
    store().save("BREVANE", QString::fromLatin1(section), QString::fromLatin1(key), value);
}

QString engineValue(const char* section, const char* key) {
    return store().get("BREVANE", QString::fromLatin1(section), QString::fromLatin1(key));
}

void setMachine(const char* name, int32_t value) {
    support::SupportClass1().SetRegistDataValue(support::HKEY_LOCAL_MACHINE,
                                                MainModule::SystemKey, name, value);
}

}  // namespace

// Runs start-up once per stored version. A missing version or 7.92 is raised to 7.93 and the form
// values are filled in; 7.93 itself and 8 keep their version and get no form values, so the
// upgrade applies strictly below 7.93.
TEST(MainModule, StartUpUpgradesOldVersionsOnly) {
    struct Case {
        QString ver;
        bool upgraded;
    };
    const Case cases[] = {{"", true}, {"7.92", true}, {"7.93", false}, {"8", false}};
    for (const Case& c : cases) {
        // Clears the form values before each case. Without this, the 8500 and 2000 written for
        // 7.92 would still be there when 7.93 expects empty values.
        store().remove("BREVANE", "V800\\FORM");
        if (c.ver.isEmpty()) store().remove("BREVANE", "V800", "VER");
        else setEngine("V800", "VER", c.ver);
        MainModule::runMainAgain();
        EXPECT_EQ(engineValue("V800", "VER"), c.upgraded ? QStringLiteral("7.93") : c.ver) << c.ver.toStdString();
        EXPECT_EQ(engineValue("V800\\FORM", "WIZARD01W"), c.upgraded ? "8500" : "") << c.ver.toStdString();
        EXPECT_EQ(engineValue("V800\\FORM", "LIST21"), c.upgraded ? "2000" : "");
    }
    EXPECT_TRUE(MainModule::IsNT);
}

// The first start-up takes the folder over from the TESSALINE settings, and it is returned with a
// closing slash. The second start-up leaves the folder already taken over, so /elsewhere/ has no
// effect.
TEST(MainModule, InstallFolderComesFromTheMainProgramOnce) {
    store().save("TESSALINE", "V500", "INSTALL", "/opt/tess");
    MainModule::runMainAgain();
    EXPECT_EQ(MainModule::GetInstallFolder(), "/opt/tess/");
    store().save("TESSALINE", "V500", "INSTALL", "/elsewhere/");
    MainModule::runMainAgain();
    EXPECT_EQ(MainModule::GetInstallFolder(), "/opt/tess/");
}

TEST(MainModule, InstallFolderIsNeverTheRoot) {
    const QString privateWork = platform::workFolder() + "/";
    // Adding a closing slash to an empty folder would give "/", so both spellings have to end in
    // the private work folder.
    for (const char* install : {"", "/"}) {
        SCOPED_TRACE(install);
        setEngine("V800", "INSTALL", install);
        EXPECT_EQ(MainModule::GetInstallFolder(), privateWork);
        // Save folders built on it stay out of the root folder.
        setEngine("V800\\SETTING", "FSTSAVE-ENCODE-1", "1");
        setEngine("V800\\SETTING", "DECODE-SAVE", "1");
        EXPECT_EQ(OtherClass().RegSaveFolder("/d/a.txt", 0, ""), privateWork + "Encode/a.txt.AN9");
        EXPECT_EQ(OtherClass().RegSaveFolder("/d/a.txt.AN9", 2, ""), privateWork + "Decode/a.txt");
    }
}

TEST(MainModule, WorkFolderIsNeverTheRoot) {
    const QString privateWork = platform::workFolder() + "/";
    // Nothing configured: the private work folder, not "/".
    EXPECT_EQ(MainModule::GetWorkFolder(), privateWork);
    setEngine("V800", "INSTALL", "/opt/tess");
    EXPECT_EQ(MainModule::GetWorkFolder(), "/opt/tess/");
    // Style 1 asks for the reserve folder. None is stored yet, so the answer is the private folder
    // and not the install folder set above.
    setMachine("reservestyle", 1);
    EXPECT_EQ(MainModule::GetWorkFolder(), privateWork);
    support::SupportClass1().SetRegistDataString(support::HKEY_LOCAL_MACHINE, MainModule::SystemKey,
                                                 "reserve", "/data/tmp");
    EXPECT_EQ(MainModule::GetWorkFolder(), "/data/tmp/");
    support::SupportClass1().SetRegistDataString(support::HKEY_LOCAL_MACHINE, MainModule::SystemKey,
                                                 "reserve", "/data/tmp/");
    EXPECT_EQ(MainModule::GetWorkFolder(), "/data/tmp/");
    setMachine("reservestyle", 2);
    EXPECT_EQ(MainModule::GetWorkFolder(), privateWork);
}

TEST(OtherClass, PathHelpers) {
    OtherClass o;
    struct Sabun {
        const char* name;
        bool numbered;
    };
    // A numbered copy ends in .AN9 plus a number in brackets, in upper or lower case. A number
    // before another extension is refused, and so are the right characters in the wrong order.
    for (const Sabun& c : {Sabun{"longname.an9(12)", true}, Sabun{"report.doc.AN9(2)", true},
                           Sabun{"a.AN9(1)", false}, Sabun{"report(1).txt", false},
                           Sabun{"abcdefgh)AN9(", false}})
        EXPECT_EQ(o.CheckSabunF(c.name), c.numbered) << c.name;
    EXPECT_EQ(o.GetFnameInFolder("/A/b.txt"), "/A/");
    EXPECT_EQ(o.GetFnameInFolder("b.txt"), "");
    // Below /A/, the first path leaves B/C/ and its first level is B/. The second leaves only B/,
    // with nothing deeper, and gives an empty result.
    EXPECT_EQ(o.GetSecondFolderName("/A/B/C/", "/A/"), "B/");
    EXPECT_EQ(o.GetSecondFolderName("/A/B/", "/A/"), "");
    EXPECT_EQ(o.DivideMap(1), 1457664);
    EXPECT_EQ(o.DivideMap(6), 1363148800);
    EXPECT_EQ(o.DivideMap(7), 0);
}

TEST(BVClassMain, PathAndNumberHelpers) {
    BVClassMain b;
    EXPECT_EQ(b.GetLastFolderName("/A/B"), "B");
    EXPECT_EQ(b.GetLastFolderName("/A/B/"), "B");
    EXPECT_EQ(b.GetLastFolderName("/"), "");
    int start = 1;
    QStringList prefixes;
    // NextSlash moves start past each slash it finds, so the calls return growing prefixes. The
    // empty result after the last slash ends the loop.
    for (QString p; !(p = b.NextSlash("/A/B/", start)).isEmpty();) prefixes << p;
    EXPECT_EQ(prefixes, (QStringList{"/", "/A/", "/A/B/"}));
    // 5000000000 does not fit in 32 bits; 3 x 1666666666 is 4999999998, which leaves 2.
    EXPECT_EQ(b.ModEx(5000000000.0, 3), 2);
    EXPECT_EQ(b.ModEx(7, 7), 0);
    // A negative value wraps into the range 0 to 999 instead of keeping its sign as the C++ %
    // operator would.
    EXPECT_EQ(b.ModEx(-1, 1000), 999);
    EXPECT_EQ(b.GetWordBytes(QStringLiteral("暗号")), 4);
    EXPECT_EQ(b.GetWordBytes(QStringLiteral("ab")), 2);
    for (int i = 0; i < 100; ++i) {
        const double r = b.RndEx();
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
    }
}

TEST(BVClassMain, CreatesEveryMissingLevel) {
    const QString home = testsupport::tempHome();
    BVClassMain b;
    EXPECT_EQ(b.CreateFolderEx(home + "/X/Y/file.txt"), 0);
    EXPECT_TRUE(QFileInfo(home + "/X/Y").isDir());
    EXPECT_FALSE(QFileInfo::exists(home + "/X/Y/file.txt"));
    // A plain file stands where a folder is needed, so the level below it cannot be created and
    // the result is 1.
    testsupport::writeFile(home + "/plain", "f");
    EXPECT_EQ(b.CreateFolderEx(home + "/plain/sub/file.txt"), 1);
}

TEST(BVClassMain, WalksBreadthFirst) {
    const QString home = testsupport::tempHome() + "/tree/";
    testsupport::writeFile(home + "a.txt", "12345");
    testsupport::writeFile(home + ".hidden", "1");
    testsupport::writeFile(home + "sub/b.txt", QByteArray(100, 'b'));
    testsupport::writeFile(home + "sub/deep/c.txt", "cc");
    testsupport::writeFile(home + "zz/d.txt", "");
    BVClassMain b;
    // The list opens with a one-space entry that is not a folder. Both first-level folders come
    // before sub/deep/, which a depth-first walk would put ahead of zz/.
    EXPECT_EQ(b.GetFolderOnly(home),
              (QStringList{" ", home + "sub/", home + "zz/", home + "sub/deep/"}));
    // total is added to, not reset: 10 on entry plus 118 bytes of files gives 128. The starting
    // value makes that visible.
    int64_t total = 10, largest = 0;
    const QStringList files = b.GetFolderAndFile(home, total, largest);
    EXPECT_EQ(files, (QStringList{home + ".hidden", home + "a.txt", home + "sub/b.txt",
                                  home + "zz/d.txt", home + "sub/deep/c.txt"}));
    EXPECT_EQ(total, 10 + 5 + 1 + 100 + 2);
    EXPECT_EQ(largest, 100);
}

TEST(OtherClass, SaveNames) {
    OtherClass o;
    const QString home = testsupport::tempHome();
    setEngine("V800", "INSTALL", "/opt/tess/");
    // Encoding beside the source.
    EXPECT_EQ(o.RegSaveFolder("/d/a.txt", 0, ""), "/d/a.txt.AN9");
    // The second argument picks the result: 0 gives .AN9, 1 gives .AF9, and 2 takes the extension
    // off for decryption.
    EXPECT_EQ(o.RegSaveFolder("/d/a.txt", 1, ""), "/d/a.txt.AF9");
    EXPECT_EQ(o.RegSaveFolder("/d/f/", 1, ""), "/d/f.AF9");
    // The root has no last folder name to build on, so Drive is used.
    EXPECT_EQ(o.RegSaveFolder("/", 1, ""), "/Drive.AF9");
    EXPECT_EQ(o.RegSaveFolder("/d/f/", 1, "/x/chosen.AF9"), "/x/chosen.AF9");
    // In the install folder's Encode folder.
    setEngine("V800\\SETTING", "FSTSAVE-ENCODE-1", "1");
    // The name passed by the caller counted beside the source; with the install folder selected it
    // is ignored.
    EXPECT_EQ(o.RegSaveFolder("/d/f/", 1, "/x/chosen.AF9"), "/opt/tess/Encode/f.AF9");
    EXPECT_EQ(o.RegSaveFolder("/d/a.txt", 0, ""), "/opt/tess/Encode/a.txt.AN9");

    // Decoding beside the source; a numbered copy beside its file, numbered.
    EXPECT_EQ(o.RegSaveFolder("/d/a.txt.AN9", 2, ""), "/d/a.txt");
    // The .AN9 in the middle is removed and the number stays at the end, so a numbered copy does
    // not land on a.txt.
    EXPECT_EQ(o.RegSaveFolder("/d/a.txt.AN9(2)", 2, ""), "/d/a.txt(2)");
    EXPECT_EQ(o.RegSaveFolder("/d/box.af9", 2, ""), "/d/box/");
    EXPECT_EQ(o.RegSaveFolder("/d/f/", 2, ""), "/d/f/");
    setEngine("V800\\SETTING", "DECODE-SAVE", "2");
    setEngine("V800\\SETTING", "DECODE-SAVE-NAME", home + "/out");
    EXPECT_EQ(o.RegSaveFolder("/d/f/", 2, ""), home + "/out/f/");
    EXPECT_EQ(o.RegSaveFolder("/d/box.AF9", 2, ""), home + "/out/box/");
    EXPECT_EQ(o.RegSaveFolder("/d/a.txt.AN9", 2, ""), home + "/out/a.txt");
    setEngine("V800\\SETTING", "DECODE-SAVE", "1");
    EXPECT_EQ(o.RegSaveFolder("/d/a.txt.AN9", 2, ""), "/opt/tess/Decode/a.txt");

    // A choice the settings cannot hold reads as "beside the source".
    setEngine("V800\\SETTING", "DECODE-SAVE", "1e30");
    EXPECT_EQ(o.RegSaveFolder("/d/a.txt.AN9", 2, ""), "/d/a.txt");
    setEngine("V800\\SETTING", "DECODE-SAVE", "3");
    EXPECT_EQ(o.RegSaveFolder("/d/a.txt.AN9", 2, ""), "/d/a.txt");
    for (const char* bad : {"-1e30", "3"}) {
        setEngine("V800\\SETTING", "FSTSAVE-ENCODE-1", bad);
        EXPECT_EQ(o.RegSaveFolder("/d/a.txt", 0, ""), "/d/a.txt.AN9") << bad;
    }
    // The named folder chosen without a folder (empty, or the "/" an empty
    // box was once stored as) reads as "beside the source", never the root.
    setEngine("V800\\SETTING", "FSTSAVE-ENCODE-1", "2");
    setEngine("V800\\SETTING", "DECODE-SAVE", "2");
    for (const char* none : {"", "/", " "}) {
        setEngine("V800\\SETTING", "FSTSAVE-NAME", none);
        setEngine("V800\\SETTING", "DECODE-SAVE-NAME", none);
        EXPECT_EQ(o.RegSaveFolder("/d/a.txt", 0, ""), "/d/a.txt.AN9") << none;
        // Type 0 on a folder adds no extension and gives the folder itself, while type 1 names one
        // container beside it.
        EXPECT_EQ(o.RegSaveFolder("/d/f/", 0, ""), "/d/f/") << none;
        EXPECT_EQ(o.RegSaveFolder("/d/f/", 1, ""), "/d/f.AF9") << none;
        EXPECT_EQ(o.RegSaveFolder("/d/a.txt.AN9", 2, ""), "/d/a.txt") << none;
        EXPECT_EQ(o.RegSaveFolder("/d/f/", 2, ""), "/d/f/") << none;
    }
}
