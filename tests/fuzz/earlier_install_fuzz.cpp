// Arbitrary "VER" and "INSTALL" values of the main program's settings, as
// the installer reads them to find an earlier installation.
//
// Input: the two values separated by a NUL byte; an "INSTALL" value that
// starts with "@" names a folder of that name made in the home folder.
// Reading never fails; the folder page always starts on an absolute
// destination inside the folder it shows, and names a drive.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "fuzz_support.h"
#include "platform/paths.h"
#include "tools/install/earlier_install.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = bytesOf(data, size);
    const qsizetype nul = input.indexOf('\0');
    const QString version = QString::fromUtf8(input.left(nul < 0 ? input.size() : nul));
    QString folder = nul < 0 ? QString() : QString::fromUtf8(input.mid(nul + 1));

    const QString settings = freshFolder(QStringLiteral("config/settings"));
    freshFolder(QStringLiteral("made"));
    if (folder.startsWith(QLatin1Char('@'))) {
        folder = home() + QStringLiteral("/made/") + folder.mid(1).replace(QStringLiteral(".."), QStringLiteral("._"));
        QDir().mkpath(folder);
    }
    const QJsonArray keys{
        QJsonObject{{QStringLiteral("name"), QStringLiteral("VER")}, {QStringLiteral("value"), version}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("INSTALL")}, {QStringLiteral("value"), folder}}};
    const QJsonObject section{{QStringLiteral("name"), QStringLiteral("V500")}, {QStringLiteral("keys"), keys}};
    put(settings + QStringLiteral("/tessaline.json"),
        QJsonDocument(QJsonObject{{QStringLiteral("sections"), QJsonArray{section}}}).toJson());

    const install::EarlierInstall earlier = install::DetectEarlierInstall();
    check(earlier.update || earlier.folder.isEmpty());
    check(earlier.folder.isEmpty() || earlier.folder == folder);

    const install::FolderPreset preset = install::PresetFolder(earlier);
    check(QDir::isAbsolutePath(preset.destination) && !preset.drive.isEmpty());
    check(preset.destination.startsWith(preset.folder));
    return 0;
}
