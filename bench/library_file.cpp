// Opening and saving a library at the format's maximum of 32,767 titles,
// against the bare decipher of the same file in the same run. Each reports
// bytes per second of the library file, so Decipher / Open is what opening
// costs on top of the cipher: splitting the plaintext into titles,
// rebuilding the folders and filling the main window's lists.
//
// The titles are about 180 bytes each (a name, kind, date, renewal setting
// and a data field with user ID, password and address) in 40 folders. The
// files, the work folder and the settings live on a RAM file system when
// there is one (/dev/shm), so the numbers measure the program, not the disk.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include "library/library_cipher.h"
#include "mainwin/library_window.h"
#include "library/option_flags.h"
#include "library/program_state.h"
#include "mainwin/main_window_state.h"
#include "mainwin/title_item_models.h"
#include "mainwin/main_window_commands.h"

namespace {

constexpr int kTitles = 32767;
constexpr int kFolders = 40;
const QString kCode = QStringLiteral("bench access code");

QString scratchBase() {
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/")
                                                     : QDir::tempPath() + QLatin1Char('/');
}

// The main window's state with the item models its views watch.
struct MainState {
    mainwin::Form2State form;
    mainwin::TitleListItemModel listModel{form.titles.visible};
    mainwin::FolderTreeItemModel treeModel{form.titles.tree};
    MainState() { mainwin::ResetLibrary(form); }
};

struct Fixture {
    QTemporaryDir dir{scratchBase() + QStringLiteral("library-bench-XXXXXX")};
    QString library = dir.filePath(QStringLiteral("lib.de5"));
    QString key = dir.filePath(QStringLiteral("lib.ky5"));
    QString plain = dir.filePath(QStringLiteral("plain.txt"));
    MainState source;
    int64_t fileSize = 0;

    Fixture() {
        // Settings, registry and work files in the scratch folder.
        ::setenv("TESSALINE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))).constData(), 1);
        QDir().mkpath(dir.filePath(QStringLiteral("home")));
        library::programState() = library::ProgramState{};
        library::FillTagTables();
        library::programState().OptionFlags = library::OptionFlags::Default();
        mainwin::ResetLibrary(source.form);
        mainwin::TQ5Form2BV bv(source.form);
        const char* const kinds[] = {"一般", "Web ページ", "メール"};
        const char* const renewals[] = {"３ヶ月更新", "１ヶ月更新", "更新しない"};
        for (int f = 0; f < kFolders; ++f) bv.MakeFolderLib(QStringLiteral("フォルダ %1").arg(f + 1));
        for (int i = 0; i < kTitles; ++i) {
            library::TitleRecord r;
            r.Text = QStringLiteral("銀行口座 %1 Online").arg(i);
            r.SubItems(library::TitleKind) = QString::fromUtf8(kinds[i % 3]);
            r.SubItems(library::UpdateDate) = QStringLiteral("2026/%1/%2")
                                                  .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                                  .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
            r.SubItems(library::RenewalPeriod) = QString::fromUtf8(renewals[i % 3]);
            r.SubItems(library::DataField) =
                QStringLiteral("<==ユーザーID==>\r\nuser%1\r\n<==パスワード==>\r\nXk7#pQ%1z\r\n"
                               "<==URL==>\r\nhttps://www.example.com/login/%1\r\n")
                    .arg(i);
            r.SubItems(library::FolderKey) = QStringLiteral("ROOT\\フォルダ %1").arg(1 + i % kFolders);
            source.form.titles.master.append(r);
        }
        if (mainwin::PassModule1::SaveLibraryFile(source.form, library, key, true, kCode) != 0) std::abort();
        fileSize = QFileInfo(library).size();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Opening at sign-in: the library goes into an empty main window. Making
// and freeing the window's state is not counted.
void Open(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto main = std::make_unique<MainState>();
        state.ResumeTiming();
        const int16_t code = mainwin::PassModule1::LoadLibraryFile(main->form, f.library, f.key, kCode, nullptr, nullptr, 0);
        benchmark::DoNotOptimize(main->listModel.rowCount());
        state.PauseTiming();
        const bool complete = code == 0 && main->form.titles.master.count() == kTitles;
        main.reset();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("LoadLibraryFile failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.fileSize);
}

void Decipher(benchmark::State& state) {
    Fixture& f = fixture();
    library::HairetsuCHAOS cipher;
    for (auto _ : state) {
        const int16_t code = cipher.DecipherFile(f.library, f.plain, f.key, kCode);
        cipher.ClearArrays();
        QFile::remove(f.plain);
        if (code != 0) {
            state.SkipWithError("DecipherFile failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.fileSize);
}

void Save(benchmark::State& state) {
    Fixture& f = fixture();
    const QString target = f.dir.filePath(QStringLiteral("saved.de5"));
    for (auto _ : state) {
        if (mainwin::PassModule1::SaveLibraryFile(f.source.form, target, f.key, false, kCode) != 0) {
            state.SkipWithError("SaveLibraryFile failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * f.fileSize);
}

const bool registered = [] {
    // The bare decipher first: the ratio compares runs of the same process.
    benchmark::RegisterBenchmark("LibraryFile/Decipher/32767", Decipher)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("LibraryFile/Open/32767", Open)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("LibraryFile/Save/32767", Save)->Unit(benchmark::kMillisecond)->UseRealTime();
    return true;
}();

}  // namespace
