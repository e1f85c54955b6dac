#include "platform/sound.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "platform/process_run.h"

namespace platform {

void playSoundAsync(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    // The first player found plays it in its own process, so the caller
    // never waits and a missing sound system stays silent.
    struct Player { const char* program; const char* option; };
    static const Player players[] = {{"paplay", nullptr}, {"pw-play", nullptr}, {"aplay", "-q"}};
    for (const Player& player : players) {
        const QString program = QString::fromLatin1(player.program);
        if (QStandardPaths::findExecutable(program).isEmpty()) continue;
        QStringList args;
        if (player.option) args << QString::fromLatin1(player.option);
        args << path;
        startDetached(program, args);
        return;
    }
}

}  // namespace platform
