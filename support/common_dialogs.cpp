// Open, save, folder, font and colour dialogs, through the dialog seam so
// that tests answer them. A dialog that fails in any way counts as
// cancelled.
#include <QFont>
#include <algorithm>
#include <QWidget>

#include "platform/dialogs.h"
#include "platform/window_adapter.h"
#include "support/font_sizes.h"
#include "support/support_toolbox.h"

namespace support {
namespace {

// Folder browser flag: only file-system folders.
constexpr int32_t BifReturnOnlyFsDirs = 1;
constexpr int DisplayNameChars = 260;

}  // namespace

bool SupportClass1::GetShowOpen(QString& Fname, const QString& DefaultFname,
                                const QString& DefaultFol, const QString& Titling,
                                const QString& Filtering) {
    try {
        const std::optional<QString> chosen = platform::dialogs().openFile(
            platform::FileDialogRequest{Titling, DefaultFol, DefaultFname, Filtering});
        if (!chosen) return true;
        Fname = *chosen;
        return false;
    } catch (...) {
        return true;
    }
}

bool SupportClass1::SetShowSave(QString& Fname, const QString& DefaultFname,
                                const QString& DefaultFol, const QString& Titling,
                                const QString& Filtering, bool ConfirmOverwrite) {
    try {
        // The seam's save dialog takes names of files that do not exist yet
        // and asks before it replaces one that does.
        const std::optional<QString> chosen = platform::dialogs().saveFile(platform::FileDialogRequest{
            Titling, DefaultFol, DefaultFname, Filtering, ConfirmOverwrite});
        if (chosen) {
            Fname = *chosen;
            return false;
        }
    } catch (...) {
    }
    Fname.clear();
    return true;
}

bool SupportClass1::GetShowFont(QWidget* Obj) {
    if (!Obj) return true;
    try {
        const std::optional<QFont> chosen = platform::dialogs().chooseFont(
            Obj->font(), QStringLiteral("フォントを指定してください。"));
        if (!chosen) return true;
        // Name, size, bold and italic are what the dialog hands back; the
        // rest of the control's font stays.
        QFont font = Obj->font();
        font.setFamily(chosen->family());
        if (chosen->pointSizeF() > 0)
            font.setPointSizeF(std::clamp(chosen->pointSizeF(), FontPointsMin, FontPointsMax));
        font.setBold(chosen->bold());
        font.setItalic(chosen->italic());
        Obj->setFont(font);
        return false;
    } catch (...) {
        return true;
    }
}

void SupportClass1::GetShowColor(QWidget* Obj, bool Typing) {
    if (!Obj) return;
    try {
        const int32_t initial = Typing ? platform::foreColor(Obj) : platform::backColor(Obj);
        const std::optional<uint32_t> chosen = platform::dialogs().chooseColor(uint32_t(initial));
        if (!chosen) return;
        if (Typing)
            platform::setForeColor(Obj, int32_t(*chosen));
        else
            platform::setBackColor(Obj, int32_t(*chosen));
    } catch (...) {
    }
}

QString SupportClass1::GetShowDir(const QString& strPrompt) {
    BrowseInfo info;
    info.lpszTitle = strPrompt;
    info.pszDisplayName = QString(DisplayNameChars, QChar(0));
    info.ulFlags = BifReturnOnlyFsDirs;
    QString path = platform::dialogs().chooseFolder(info.lpszTitle).value_or(QString());
    const qsizetype nul = path.indexOf(QChar(0));
    if (nul >= 0) path.truncate(nul);
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    return path;
}

}  // namespace support
