#pragma once
// A library held in a title model (no window), the program state reset
// around it, and recorded message boxes.
#include <QDir>
#include <QString>
#include <gtest/gtest.h>

#include "library/option_flags.h"
#include "library/program_state.h"
#include "library/title_model.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "temp_home.h"

namespace libtest {

inline const QString CRLF = QStringLiteral("\r\n");

// A data field of tagged items: {kind, value} in order.
inline QString dataField(std::initializer_list<std::pair<int, QString>> items) {
    const library::ProgramState& ps = library::programState();
    QString text;
    for (const auto& [kind, value] : items) {
        if (!text.isEmpty()) text += CRLF;
        text += ps.TagPairs[0][size_t(kind - 1)] + QStringLiteral("項目") +
                ps.TagPairs[1][size_t(kind - 1)] + CRLF + value + CRLF;
    }
    return text;
}

// A title with every field given; fields 5-7 carry marks of their own.
inline void addTitle(library::TitleModel& titles, const QString& name, const QString& folderKey,
                     const QString& data, const QString& kind = QStringLiteral("一般")) {
    library::TitleRecord r;
    r.Text = name;
    r.fields = {kind, QStringLiteral("2026/12/12"), QStringLiteral("３ヶ月更新"), data,
                QStringLiteral("f5"), QString(), QStringLiteral("f7"), folderKey};
    titles.master.append(r);
}

// Entries of the private work folder's work files, recursively.
inline QStringList workFiles() {
    QStringList found;
    const QDir work(platform::memoryWorkFolder());
    for (const QString& sub : work.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        for (const QString& f : QDir(work.filePath(sub)).entryList(QDir::Files | QDir::Hidden))
            found << sub + QLatin1Char('/') + f;
    return found;
}

class TitlesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        library::programState() = library::ProgramState{};
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        library::ResetTitles(titles);
        home = testsupport::tempHome() + QLatin1Char('/');
    }
    void TearDown() override { library::programState() = library::ProgramState{}; }

    void setFlag(int position, int value) { library::OptionFlags::WriteNumber(library::programState().OptionFlags, position, value); }

    void addFolder(const QString& name) { titles.addFolder(name); }
    void addTitle(const QString& name, const QString& folderKey, const QString& data,
                  const QString& kind = QStringLiteral("一般")) {
        libtest::addTitle(titles, name, folderKey, data, kind);
    }
    // The settings title that names the backup folders.
    void addBackupTitle(const QString& libFolder, const QString& keyFolder) {
        addTitle(QStringLiteral("バックアップ情報"), QStringLiteral("ROOT\\$System"),
                 dataField({{2, keyFolder}, {3, libFolder}}), QStringLiteral("設定情報"));
    }

    library::TitleModel titles;
    platform::FakeMessageBoxes dialogs;
    QString home;
};

}  // namespace libtest
