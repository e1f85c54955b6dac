// The main window's title model at its largest: 32,767 titles in 50
// folders. Selecting the root refills the visible list with every title,
// selecting a folder with its 655 or so, and the lookup by folder and name
// is what every title command starts with. Deleting a folder that holds
// half the library removes 16,384 titles at once.
#include <benchmark/benchmark.h>

#include <QString>
#include <memory>
#include <QVector>

#include "mainwin/main_window_state.h"
#include "mainwin/title_item_models.h"
#include "mainwin/main_window_commands.h"
#include "platform/dialogs.h"

namespace {

constexpr int kTitles = 32767;
constexpr int kFolders = 50;

struct Library {
    mainwin::Form2State form;
    // A list model on the visible list, as the window has one.
    mainwin::TitleListItemModel listModel{form.titles.visible};
    mainwin::FolderTreeItemModel treeModel{form.titles.tree};

    Library() {
        mainwin::ResetLibrary(form);
        mainwin::TQ5Form2BV bv(form);
        for (int f = 0; f < kFolders; ++f) bv.MakeFolderLib(QStringLiteral("Folder %1").arg(f));
        for (int i = 0; i < kTitles; ++i) {
            library::TitleRecord r;
            r.Text = QStringLiteral("Title %1").arg(i);
            r.SubItems(library::TitleKind) = QStringLiteral("一般");
            r.SubItems(library::UpdateDate) = QStringLiteral("2024/03/15");
            r.SubItems(library::RenewalPeriod) = QStringLiteral("３ヶ月更新");
            r.SubItems(library::DataField) = QStringLiteral("<==PW==>\r\nsecret%1\r\n").arg(i);
            r.SubItems(library::FolderKey) = QStringLiteral("ROOT\\Folder %1").arg(i % kFolders);
            form.titles.master.append(r);
        }
    }
};

Library& library() {
    static Library lib;
    return lib;
}

// Clicking the root node: every title goes into the visible list.
void BM_SelectRoot(benchmark::State& state) {
    Library& lib = library();
    mainwin::TQ5Form2BV bv(lib.form);
    for (auto _ : state) {
        lib.form.titles.RootDirVString.clear();  // not the folder on show
        lib.form.titles.tree.select(1);
        bv.TreeNodeClick();
        benchmark::DoNotOptimize(lib.listModel.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * kTitles);
}
BENCHMARK(BM_SelectRoot)->Unit(benchmark::kMillisecond);

// Clicking one folder node after another.
void BM_SelectFolder(benchmark::State& state) {
    Library& lib = library();
    mainwin::TQ5Form2BV bv(lib.form);
    int folder = 0;
    for (auto _ : state) {
        lib.form.titles.tree.select(2 + folder);
        bv.TreeNodeClick();
        folder = (folder + 1) % kFolders;
        benchmark::DoNotOptimize(lib.listModel.rowCount());
    }
}
BENCHMARK(BM_SelectFolder)->Unit(benchmark::kMicrosecond);

// Finding titles by folder key and name, in the letter case callers type.
void BM_GetTitleList(benchmark::State& state) {
    Library& lib = library();
    mainwin::TQ5Form2BV bv(lib.form);
    QVector<QPair<QString, QString>> keys;
    for (int i = 0; i < 1024; ++i) {
        const int t = (i * 7919) % kTitles;
        keys.append({QStringLiteral("root\\folder %1").arg(t % kFolders), QStringLiteral("TITLE %1").arg(t)});
    }
    int i = 0;
    for (auto _ : state) {
        int index = 0;
        const auto& k = keys[i++ & 1023];
        benchmark::DoNotOptimize(bv.GetTitleList(k.first, k.second, index));
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_GetTitleList);

// The folder command "delete" on a folder that holds 16,384 of the 32,767
// titles, the root on show afterwards.
void BM_DeleteHalfTheLibraryAsOneFolder(benchmark::State& state) {
    platform::FakeDialogs dialogs;
    for (auto _ : state) {
        state.PauseTiming();
        auto form = std::make_unique<mainwin::Form2State>();
        mainwin::ResetLibrary(*form);
        mainwin::TQ5Form2BV bv(*form);
        bv.MakeFolderLib(QStringLiteral("Big"));
        bv.MakeFolderLib(QStringLiteral("Rest"));
        for (int i = 0; i < kTitles; ++i) {
            library::TitleRecord r;
            r.Text = QStringLiteral("Title %1").arg(i);
            r.SubItems(library::FolderKey) = i % 2 == 0 ? QStringLiteral("ROOT\\Big") : QStringLiteral("ROOT\\Rest");
            form->titles.master.append(r);
        }
        bv.SelectTree(QStringLiteral("ROOT\\Big"));
        bv.TreeNodeClick();
        dialogs.answerButton(platform::vbYes);
        state.ResumeTiming();
        bv.FolderIV(4);
        benchmark::DoNotOptimize(form->titles.master.count());
        state.PauseTiming();
        form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kTitles + 1) / 2);
}
BENCHMARK(BM_DeleteHalfTheLibraryAsOneFolder)->Unit(benchmark::kMillisecond);

}  // namespace
