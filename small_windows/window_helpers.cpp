/*
 * Forwards window position, font, colour and stay-on-top requests to a temporary SupportClass1
 * built for each call, so no helper object is kept between calls. The position and font helpers
 * add the same application and section names, so what a save stores under a key is looked up in
 * the same place by the matching load. The two remaining functions work on Qt widgets directly:
 * one turns a view's selection into a row number, the other selects a text box's contents.
 */
#include "small_windows/window_helpers.h"

#include <QAbstractItemView>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "library/machine_values.h"
#include "platform/codec.h"
#include "platform/paths.h"
#include "support/support_toolbox.h"

namespace small_windows {
namespace {

const QString kApp = QStringLiteral("TESSALINE");
const QString kSection = QStringLiteral("V500");
}  // namespace

void LoadFormPosition(QWidget* window, const QString& key, bool withState) {
    support::SupportClass1().LoadRegFormPosition(window, key, withState, kApp, kSection);
}

void SaveFormPosition(QWidget* window, const QString& key) {
    support::SupportClass1().SaveRegFormPosition(window, key, kApp, kSection);
}

void LoadFontSetting(QWidget* control, const QString& keyPrefix, bool withColours) {
    support::SupportClass1().LoadObjectFontData(control, keyPrefix, withColours, kApp, kSection);
}

void SaveFontSetting(QWidget* control, const QString& keyPrefix, bool withColours) {
    support::SupportClass1().SaveObjectFontData(control, keyPrefix, withColours, kApp, kSection);
}

void ShowColorDialog(QWidget* control, bool textColour) {
    support::SupportClass1().GetShowColor(control, textColour);
}

void SetAlwaysOnTop(QWidget* window, bool on) {
    support::SupportClass1().SettingWindowStyle(window, on);
}

int16_t GetListIndex(const QAbstractItemView* list) {
    if (!list || !list->model() || !list->selectionModel()) return 0;
    // selectedRows() reports only rows selected in full and promises no order, hence the search
    // for the smallest row.
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first) first = index.row();
    if (first < 0) {
        // Views that select single cells rather than whole rows.
        for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
            if (first < 0 || index.row() < first) first = index.row();
    }
    // Rows 4 and 2 selected give first = 2 and a result of 3. The cap is applied before the cast,
    // so a row beyond the int16_t range yields 32767 instead of a wrapped number.
    return first < 0 ? 0 : static_cast<int16_t>(std::min(first + 1, 32767));
}

void SelectAllText(QWidget* textBox) {
    if (!textBox) return;
    if (auto* line = qobject_cast<QLineEdit*>(textBox)) {
        line->setSelection(0, static_cast<int>(line->text().size()));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(textBox)) {
        plain->selectAll();
    } else if (auto* rich = qobject_cast<QTextEdit*>(textBox)) {
        rich->selectAll();
    }
    // Reached for other widget types too, which get the focus without any selection.
    textBox->setFocus();
}

}  // namespace small_windows
