// The settings windows of the main program, each tab as a new user first
// sees it: every text whole at the default font, also with paths of 200
// characters.
#include <QCoreApplication>
#include <QLabel>
#include <QTabBar>
#include <gtest/gtest.h>

#include "settings/system_settings_window.h"
#include "settings/library_settings_window.h"
#include "small_windows/shared_services.h"
#include "label_fit.h"
#include "library/program_state.h"
#include "platform/path_label.h"
#include "platform/settings_store.h"
#include "../library/library_fixture.h"

using namespace libtest;

namespace {

class SettingsWindowFit : public LibraryFixture {};

template <class W>
void expectEveryTabFits(W& w) {
    w.show();
    for (int i = 0; i < w.TabStrip1->count(); ++i) {
        w.TabStrip1->setCurrentIndex(i);
        QCoreApplication::processEvents();
        EXPECT_EQ(testsupport::clippedTexts(&w), QStringList()) << w.TabStrip1->tabText(i).toStdString();
        EXPECT_EQ(testsupport::repeatedAccelerators(&w), QStringList()) << w.TabStrip1->tabText(i).toStdString();
    }
}

}  // namespace

TEST_F(SettingsWindowFit, SystemAndLibrarySettings) {
    small_windows::TQClass1().ResetTQRegstry();
    settings::SetMain1 system;
    expectEveryTabFits(system);
    settings::SetPer library(form);
    expectEveryTabFits(library);
}

// A library deep in folders, its backup folders beside it and an editor
// program as deep: each path label shortens its path in the middle, keeps
// the file or folder name whole and holds the whole path as its tooltip,
// so that nothing is clipped.
TEST_F(SettingsWindowFit, PathsOf200CharactersShowTheirNames) {
    small_windows::TQClass1().ResetTQRegstry();
    QString deep = home;
    while (deep.size() < 190) deep += QStringLiteral("保管フォルダ-archive/");
    const QString library = deep + QStringLiteral("家族のパスワード.de5");
    const QString libraryBackups = deep + QStringLiteral("ライブラリの控え/");
    const QString keyBackups = deep + QStringLiteral("キーの控え/");
    const QString editor = deep + QStringLiteral("text-editor");
    library::programState().LibraryPath = library;
    addFolder(QStringLiteral("$System"));
    addBackupTitle(libraryBackups, keyBackups);
    platform::SettingsStore().save(QStringLiteral("TESSALINE"), QStringLiteral("V500\\EDIT"), QStringLiteral("TYPE"),
                                   QStringLiteral("2"));
    platform::SettingsStore().save(QStringLiteral("TESSALINE"), QStringLiteral("V500\\EDIT"), QStringLiteral("PROGRAM"),
                                   editor);

    settings::SetPer libraryWindow(form);
    settings::SetMain1 systemWindow;
    const struct {
        QLabel* label;
        QString path;
        QString name;
    } cases[] = {
        {libraryWindow.Label3, library, QStringLiteral("家族のパスワード.de5")},
        {libraryWindow.Label11, libraryBackups, QStringLiteral("ライブラリの控え/")},
        {libraryWindow.Label10, keyBackups, QStringLiteral("キーの控え/")},
        {systemWindow.Label13, editor, QStringLiteral("text-editor")},
    };
    expectEveryTabFits(libraryWindow);
    expectEveryTabFits(systemWindow);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label->objectName().toStdString());
        ASSERT_GE(c.path.size(), 195);
        EXPECT_EQ(platform::shownPath(c.label), c.path);
        EXPECT_EQ(c.label->toolTip(), c.path);
        EXPECT_NE(c.label->text(), c.path) << "shortened";
        EXPECT_TRUE(c.label->text().contains(QChar(0x2026))) << c.label->text().toStdString();
        EXPECT_TRUE(c.label->text().endsWith(c.name)) << c.label->text().toStdString();
        EXPECT_TRUE(c.label->text().startsWith(c.path.left(2))) << c.label->text().toStdString();
    }
    // What OK keeps is the whole path, not what the label shows.
    EXPECT_EQ(libraryWindow.settings().LibraryBackupFolder, libraryBackups);
}
