#pragma once
// An open library on the main window's state for the exchange tests: a
// personal key pair in "$System" (the golden keys), a friend's public key,
// the Data-folder password, the CV settings and a title with a password.
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QStringList>
#include <gtest/gtest.h>

#include "library/library_file.h"
#include "library/library_format.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window_state.h"
#include "mainwin/neighbours.h"
#include "mainwin/main_window_commands.h"
#include "platform/codec.h"
#include "platform/encryption_control/encryption_control.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "pubkey/key_pair_generator.h"
#include "pubkey/public_key_cipher.h"
#include "pubkey/key_text_packing.h"
#include "temp_home.h"

namespace pubkeytest {

inline QString golden(const char* name) {
    return platform::fromCp932(testsupport::readFile(QStringLiteral(TEST_DATA_DIR "/") + name));
}

inline QString item(int kind, const QString& label, const QString& value) {
    const library::ProgramState& s = library::programState();
    return s.TagPairs[0][size_t(kind - 1)] + label + s.TagPairs[1][size_t(kind - 1)] + "\r\n" + value + "\r\n";
}

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        mainwin::ResetLibrary(form);
        pubkey::keyExchangeBuffer().clear();
        // The one-time notice of the public-key window has been read.
        platform::SettingsStore().save("TESSALINE", "V500", "PUBNOTICE", "1");
        home = testsupport::tempHome();
        QDir().mkpath(home + "/lib");
        QDir().mkpath(home + "/out");
        library::programState().LibraryPath = home + "/lib/my.de5";
        for (const char* f : {"$System", "Friends"}) bv.MakeFolderLib(f);
        add("My Secret Key", "Vi2000 秘密鍵", golden("golden_secret.txt"), "ROOT\\$System");
        add("My Public Key", "Vi2000 公開鍵", golden("golden_public.txt"), "ROOT\\$System");
        add("friend", "Vi2000 公開鍵", golden("golden_public.txt"), "ROOT\\Friends");
        add("データファイル情報", "設定情報", item(1, "パスワード", kDataPassword), "ROOT\\$System");
        add("CV設定情報", "設定情報",
            item(2, "暗号化ファイル保存先", home + "/out/") + "\r\n" + item(3, "復号化ファイル保存先", home + "/out/"),
            "ROOT\\$System");
        add("site", "一般", item(1, "パスワード", "site-pass") + "\r\n" + item(2, "ID", "me"), "ROOT\\Friends");
        form.titles.setChanged(false);
        showFolder("ROOT\\");
    }
    void TearDown() override {
        mainwin::neighbours() = mainwin::Form2Neighbours{};
        library::programState().LibraryPath.clear();
    }

    void add(const QString& name, const QString& kind, const QString& data, const QString& folder) {
        bv.AddlistitemEx(name, kind, "2024/01/01", "更新しない", data, "", "", "", folder);
    }
    void showFolder(const QString& key) {
        bv.SelectTree(key);
        bv.TreeNodeClick();
    }
    void select(const QString& name) {
        const library::VisibleList& v = form.titles.visible;
        for (int i = 1; i <= v.count(); ++i)
            if (v.at(i).Text == name) return form.titles.visible.select(i);
        FAIL() << "no row " << name.toStdString();
    }
    static void setFlag(int position, int value) {
        library::OptionFlags::WriteNumber(library::programState().OptionFlags, position, value);
    }
    // Master row of a title, 0 when none.
    int find(const QString& folder, const QString& name) {
        int i = 0;
        return bv.GetTitleList(folder, name, i) ? i : 0;
    }
    QString data(const QString& folder, const QString& name) {
        const int i = find(folder, name);
        return i ? form.titles.master.at(i).SubItems(library::DataField) : QString();
    }
    QStringList messages() const {
        QStringList out;
        for (const auto& r : dialogs.requests) out << r.caption + ": " + r.text;
        return out;
    }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }
    // The open library written as its file and read back gives every title
    // as the library shows it.
    void expectSavedAsShown() {
        using namespace library::PassModule1;
        const LibraryContent shown = CaptureLibrary(form.titles, library::programState().OptionFlags);
        EXPECT_EQ(FindUnstorableText(shown), QString());
        LibraryContent back;
        ASSERT_EQ(ParseLibraryPlaintext(FormatLibraryPlaintext(shown), back), 0);
        ASSERT_EQ(back.Titles.size(), shown.Titles.size());
        for (qsizetype i = 0; i < shown.Titles.size(); ++i) {
            EXPECT_EQ(back.Titles[i].Text, shown.Titles[i].Text);
            EXPECT_EQ(back.Titles[i].fields, shown.Titles[i].fields) << shown.Titles[i].Text.toStdString();
        }
    }

    // A received text as a sender makes it: plain (the password, and maybe
    // a TAB, a file name and a TAB) under the golden public key, then the
    // payload in the text form under the password.
    QString received(const QString& plain, const QString& password, const QByteArray& payload) {
        QString block;
        int16_t status = -1;
        const QString key = pubkey::TvPress::UnpackKeyText(pubkey::TvMain::FindPublicKeyBlock(golden("golden_public.txt"), block, status));
        QString text = pubkey::TvMain::EncodePublicText(key, plain);
        if (payload.isNull()) return text;
        testsupport::writeFile(home + "/payload", payload);
        platform::encryption_control::CorvaneControl().EncodeText(home + "/payload", home + "/payload.cvt", password, 60, 1, 0, 1, status);
        EXPECT_EQ(status, 0);
        return text + "\r\n\r\n" + platform::fromCp932(testsupport::readFile(home + "/payload.cvt")) + "\r\n";
    }

    static inline const QString kDataPassword = QStringLiteral("DataFolderPassword123");
    platform::FakeDialogs dialogs;
    mainwin::Form2State form;
    mainwin::TQ5Form2BV bv{form};
    QString home;
};

}  // namespace pubkeytest
