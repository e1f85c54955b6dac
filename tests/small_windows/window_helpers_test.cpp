// Main-module widget helpers: the selected row of a list and selecting a
// text box's text.

#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <gtest/gtest.h>

#include "small_windows/window_helpers.h"

namespace {

TEST(MainModule, ListIndexIsTheFirstSelectedRow) {
    QStandardItemModel model;
    for (int i = 0; i < 5; ++i) model.appendRow(new QStandardItem(QString::number(i)));
    QListView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::MultiSelection);
    EXPECT_EQ(small_windows::GetListIndex(&view), 0);
    // Row 3 is selected before row 1, yet the expected answer is 2. The topmost selected row wins
    // over the one selected first, and rows are counted from 1, which leaves 0 free to mean that
    // nothing is selected.
    view.selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select);
    view.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select);
    EXPECT_EQ(small_windows::GetListIndex(&view), 2);
    QStandardItemModel emptyModel;
    view.setModel(&emptyModel);
    EXPECT_EQ(small_windows::GetListIndex(&view), 0);
}

TEST(MainModule, SelectAllTextSelectsEverything) {
    QLineEdit box(QStringLiteral("パスワード"));
    small_windows::SelectAllText(&box);
    EXPECT_EQ(box.selectedText(), QStringLiteral("パスワード"));
    // A null box must be tolerated. Returning without a crash is the whole check, so no
    // expectation follows.
    small_windows::SelectAllText(nullptr);
}

}  // namespace
