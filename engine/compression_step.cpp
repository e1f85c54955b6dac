/*
 * Runs the archiver to pack or unpack one file and puts its failures into words for the user.
 * ProcessLHA has arguments() build the word list, runs it, and reduces the result to 0 or 10. The
 * archiver's own code leaves through archiverCode, from which archiverFailed can pick the reason
 * to show.
 */
#include "engine/compression_step.h"

#include <exception>

#include "engine/engine_messages.h"
#include "engine/lha/unlha.h"
#include "engine/engine_state.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace engine {

QString LHAClass::defaultWorkArchive() {
    return platform::memoryWorkFolder() + QStringLiteral("/LhaTemp.lzh");
}

QStringList LHAClass::arguments(bool Extract, const QString& FileName, const QString& Folder,
                                const QString& workArchive, const QString& member) {
    // Unpacking "/w/x.lzh" into "/out" gives e, -a1, -m1, then -n1 if IsNT is set, then "/w/x.lzh"
    // and "/out/".
    QStringList words = Extract ? QStringList{"e", "-a1", "-m1"} : QStringList{"a", "-x", "-a"};
    if (MainModule::IsNT) words << QStringLiteral("-n1");
    if (Extract) {
        QString folder = Folder;
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        words << FileName << folder;
        // An empty member must add no word at all, since an empty word would still be handed over
        // as a name.
        if (!member.isEmpty()) words << member;
        return words;
    }
    // Packing puts the archive before the file to add, and uses neither Folder nor member.
    words << (workArchive.isEmpty() ? defaultWorkArchive() : workArchive) << FileName;
    return words;
}

int LHAClass::ProcessLHA(long hWnd, bool Extract, const QString& FileName, const QString& Folder,
                         const QString& workArchive, const QString& member, int* archiverCode) {
    try {
        lha::UnlhaGetVersion();
        QString output;
        const int result =
            lha::UnlhaRun(hWnd, arguments(Extract, FileName, Folder, workArchive, member), &output);
        if (archiverCode) *archiverCode = result;
        return result == 0 ? 0 : 10;
    } catch (const std::exception&) {
        // An exception is told to the user here, whereas a nonzero result is only returned; the -1
        // marks a run that gave no result.
        platform::msgBox(messages::ArchiverMissing, platform::vbExclamation, messages::CaptionStop);
        if (archiverCode) *archiverCode = -1;
        return 10;
    }
}

QString messages::archiverFailed(int code, bool compressing, const QString& path) {
    QString reason;
    switch (code) {
    case lha::UnlhaErrorDiskFull: reason = QStringLiteral("書き込み先の空き容量がありません。"); break;
    case lha::UnlhaErrorMakeFolder: reason = QStringLiteral("フォルダが作成できません。"); break;
    case lha::UnlhaErrorWrite:
        reason = QStringLiteral("ファイルの書き込み処理時にエラーが発生しました。");
        break;
    case lha::UnlhaErrorRead:
        reason = QStringLiteral("ファイルの読み込み処理時にエラーが生じました。");
        break;
    // A code without a case of its own gets the general reason.
    default: reason = QStringLiteral("圧縮処理で想定していないエラーが発生しました。"); break;
    }
    return namingFile(compressing ? QStringLiteral("ファイルの圧縮に失敗しました。")
                                  : QStringLiteral("ファイルの解凍に失敗しました。"),
                      path, reason);
}

}  // namespace engine
