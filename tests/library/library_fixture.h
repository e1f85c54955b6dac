#pragma once
// A library open in a main window's state (no window), the program state
// reset around it, and recorded message boxes: for the window folders' tests.
#include <QDir>
#include <QString>
#include <gtest/gtest.h>

#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window_state.h"
#include "mainwin/library_window.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "temp_home.h"
#include "titles_fixture.h"

namespace libtest {

class LibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        library::programState() = library::ProgramState{};
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        mainwin::ResetLibrary(form);
        home = testsupport::tempHome() + QLatin1Char('/');
    }
    void TearDown() override { library::programState() = library::ProgramState{}; }

    void setFlag(int position, int value) { library::OptionFlags::WriteNumber(library::programState().OptionFlags, position, value); }

    void addFolder(const QString& name) { mainwin::TQ5Form2BV(form).MakeFolderLib(name); }
    // A title with every field given; fields 5-7 carry marks of their own.
    void addTitle(const QString& name, const QString& folderKey, const QString& data,
                  const QString& kind = QStringLiteral("一般")) {
        libtest::addTitle(form.titles, name, folderKey, data, kind);
    }
    // The settings title that names the backup folders.
    void addBackupTitle(const QString& libFolder, const QString& keyFolder) {
        addTitle(QStringLiteral("バックアップ情報"), QStringLiteral("ROOT\\$System"),
                 dataField({{2, keyFolder}, {3, libFolder}}), QStringLiteral("設定情報"));
    }

    mainwin::Form2State form;
    platform::FakeDialogs dialogs;
    QString home;
};

}  // namespace libtest
