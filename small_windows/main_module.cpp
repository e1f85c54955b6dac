/*
 * Gathers helpers that the main program's windows share. Most calls make a short-lived support
 * object and pass the work on, with the settings application and section filled in where needed.
 * The rest works here: reading text files, finding free numbered names and reading list
 * selections. Failures are reported in different ways, by an empty string, a flag, a zero or an
 * exception, so callers must check the one that applies.
 */
#include "small_windows/main_module.h"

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
#include "support/support_class1.h"

namespace MainModule {
namespace {

const QString kApp = QStringLiteral("TESSALINE");
const QString kSection = QStringLiteral("V500");
// Numbered names stop here instead of searching forever.
constexpr int kMaxNumber = 1000000;

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Uses lstat, so a symbolic link whose target is gone still counts as taken. Any failure counts as
// "not there", also one for lack of permission, which is why MakeNewFileName checks the folder
// first.
bool entryExists(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

}  // namespace

QString GetAppPath() { return withSlash(platform::programFolder()); }

// The flag is only ever set, not cleared, so the caller must start it at false. A file that exists
// but cannot be opened throws instead of setting it.
QString ReadTextFile(const QString& path, bool& fileMissing) {
    support::SupportClass1 support;
    if (!support.CheckFileExists(path)) {
        fileMissing = true;
        return QString();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw vb::Error(vb::ErrPermissionDenied, QStringLiteral("Permission denied"));
    QByteArray bytes = file.readAll();
    const QString text = platform::fromCp932(bytes);
    ::explicit_bzero(bytes.data(), bytes.size());
    return text;
}

// With log1.txt and log2.txt present, "log" and "txt" give log3.txt. The name is not reserved:
// until the file is created, a second call returns the same one.
QString MakeNewFileName(const QString& folder, const QString& name, const QString& extension) {
    const QString base = withSlash(folder);
    const QByteArray native = QFile::encodeName(base);
    struct stat st;
    if (::stat(native.constData(), &st) == 0) {
        // Without search permission every lookup would fail and number 1 would look free, although
        // it may be taken.
        if (!S_ISDIR(st.st_mode) || ::access(native.constData(), X_OK) != 0) return QString();
    } else if (errno == ENOTDIR || errno == EACCES) {
        // Other errors go on to the search: in a folder that does not exist yet nothing is taken,
        // so the result ends in number 1.
        return QString();
    }
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate =
            base + name + QString::number(n) + QLatin1Char('.') + extension;
        if (!entryExists(candidate)) return candidate;
    }
    return QString();
}

// With a folder job1 and a file job2 present, "job" creates job3. When every number up to the
// limit is taken, nothing is created and the result is empty.
QString MakeNewFolder(const QString& parent, const QString& name) {
    support::SupportClass1 support;
    const QString base = withSlash(parent);
    for (int n = 1; n <= kMaxNumber; ++n) {
        const QString candidate = base + name + QString::number(n);
        // A file of that name takes the number too.
        if (support.CheckFolderExists(candidate) || entryExists(candidate)) continue;
        support.CreateFolder(candidate + QLatin1Char('/'));
        return candidate + QLatin1Char('/');
    }
    return QString();
}

QString GetFileExtension(const QString& path) {
    return support::SupportClass1().GetFnameInKakucho(path);
}

QString GetFolderPart(const QString& path) {
    return support::SupportClass1().GetFnameInFolder(path);
}

QString GetFileNamePart(const QString& path) {
    return support::SupportClass1().GetFnameInFname(path);
}

QString NumberToText(const QVariant& number) {
    return support::SupportClass1().ValueToString(number);
}

QString BoolToFlag(bool value) { return support::SupportClass1().ChangeBooToString(value); }

// Application and section are the same for all windows, so the key alone keeps their entries
// apart; loading and saving must use the same one.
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

// With rows 4 and 2 selected (counted from 0) the result is 3. The selection model promises no
// order, so the smallest row is searched for.
int16_t GetListIndex(const QAbstractItemView* list) {
    if (!list || !list->model() || !list->selectionModel()) return 0;
    // Lists only rows that are selected in full, so a single cell in a table of several columns is
    // not found here.
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first) first = index.row();
    if (first < 0) {
        // Views that select single cells rather than whole rows.
        for (const QModelIndex& index : list->selectionModel()->selectedIndexes())
            if (first < 0 || index.row() < first) first = index.row();
    }
    // The cap keeps the cast from wrapping: row 40000 gives 32767 rather than a negative number.
    return first < 0 ? 0 : static_cast<int16_t>(std::min(first + 1, 32767));
}

uint8_t GetAlertLevel() {
    const int32_t level = MachineValue(SystemKey, QStringLiteral("Msg"));
    // Clamped before narrowing, since a bare cast would turn 256 into 0 and -1 into 255.
    return static_cast<uint8_t>(std::clamp<int32_t>(level, 0, 255));
}

// A widget that is none of the three text types gets the focus but no selection.
void SelectAllText(QWidget* textBox) {
    if (!textBox) return;
    if (auto* line = qobject_cast<QLineEdit*>(textBox)) {
        line->setSelection(0, static_cast<int>(line->text().size()));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(textBox)) {
        plain->selectAll();
    } else if (auto* rich = qobject_cast<QTextEdit*>(textBox)) {
        rich->selectAll();
    }
    textBox->setFocus();
}

}  // namespace MainModule
