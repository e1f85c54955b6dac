/*
 * Turns one pack or unpack request into an archiver command line, runs it and reduces the result
 * to 0 or 10. ProcessLHA gets its text from commandLine, which falls back on defaultWorkArchive
 * when a pack names no archive. A failed unpack and a caught exception each show a message box; a
 * failed pack is told only by the returned 10.
 */
#include "engine/lha_class.h"

#include <exception>

#include "engine/engine_messages.h"
#include "engine/lha/unlha.h"
#include "engine/main_module.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace engine {

QString LHAClass::defaultWorkArchive() {
    return platform::workFolder() + QStringLiteral("/LhaTemp.lzh");
}

QString LHAClass::commandLine(bool Extract, const QString& FileName, const QString& Folder,
                              const QString& workArchive, const QString& member) {
    QString command = Extract ? QStringLiteral("e -a1 -m1") : QStringLiteral("a -x -a");
    if (MainModule::IsNT) command += QStringLiteral(" ") + QStringLiteral("-n1");
    // The quotes keep a path with spaces one word when Unlha splits the line again.
    const auto quoted = [](const QString& s) { return QStringLiteral("\"") + s + QStringLiteral("\""); };
    // FileName changes its role here: it is the archive when extracting but the file to add when
    // packing. Extracting "/w/a.lzh" into "/out" ends in "/w/a.lzh" "/out/"; workArchive is then
    // ignored.
    if (Extract) {
        QString folder = Folder;
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        QString line = command + QStringLiteral(" ") + quoted(FileName) + QStringLiteral(" ") + quoted(folder);
        if (!member.isEmpty()) line += QStringLiteral(" ") + quoted(member);
        return line;
    }
    const QString archive = workArchive.isEmpty() ? defaultWorkArchive() : workArchive;
    return command + QStringLiteral(" ") + quoted(archive) + QStringLiteral(" ") + quoted(FileName);
}

int LHAClass::ProcessLHA(long hWnd, bool Extract, const QString& FileName, const QString& Folder,
                         const QString& workArchive, const QString& member) {
    try {
        lha::UnlhaGetVersion();
        QString output;
        const int result =
            lha::Unlha(hWnd, commandLine(Extract, FileName, Folder, workArchive, member), &output);
        // Codes such as 0x8002 are not passed on; callers see 10 for each of them.
        if (result == 0) return 0;
        // A decrypted archive that does not unpack comes from a damaged
        // record: the user is told, as for a record that cannot be read.
        if (Extract)
            platform::msgBox(messages::ReadRecord, platform::vbOKOnly | platform::vbExclamation |
                                                       platform::vbSystemModal,
                             messages::CaptionStop);
        return 10;
    } catch (const std::exception&) {
        platform::msgBox(messages::ArchiverMissing, platform::vbExclamation, messages::CaptionStop);
        return 10;
    }
}

}  // namespace engine
