// Arbitrary names in the private work folder, as crashed or running
// instances (or anything else) may leave them: the folders of each
// process ("run-<pid>-<start>"), work files ("M<n>.IKA"), the instance lock
// file "orlamo.lock", symbolic links.
//
// Input: one entry per line; the first character says what is made (d: a
// folder holding a work file, another file and a link to a file outside,
// l: a link to the outside folder, anything else: a file), the rest is the
// name ("/" becomes "_"). Clearing the work files then wipes only inside
// folders of processes that have ended and the work files of this process:
// every other entry stays, nothing outside the work folder is touched, and
// the lock and a new work file name still work.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "small_windows/window_helpers.h"
#include "app/startup.h"
#include "fuzz_support.h"
#include "platform/paths.h"

using namespace fuzzsupport;

namespace {

const QByteArray kSecret = "outside the work folder";

// Whether a process-folder name belongs to a process that has ended, by
// the same test a person would make: no /proc entry with that start time.
bool endedProcess(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^run-(\\d+)-(\\d+)$"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch()) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(m.captured(1).toLongLong()));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return m.captured(2) != QLatin1String("0") && fields.value(19) != m.captured(2).toLatin1();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    home();
    const QString work = platform::workFolder();
    QDir(work).removeRecursively();
    check(QDir().mkpath(work));
    const QString outside = freshFolder(QStringLiteral("outside"));
    put(outside + QStringLiteral("/M1.IKA"), kSecret);

    QStringList made;
    QList<char> kinds;
    for (const QByteArray& line : bytesOf(data, size).split('\n')) {
        if (line.size() < 2) continue;
        QString name = QString::fromUtf8(line.mid(1)).replace(QLatin1Char('/'), QLatin1Char('_'));
        name.remove(QChar(0));
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || made.contains(name))
            continue;
        const QString path = work + QLatin1Char('/') + name;
        if (line[0] == 'd') {
            if (!QDir().mkdir(path)) continue;
            put(path + QStringLiteral("/M1.IKA"), "plain");
            put(path + QStringLiteral("/notes"), "kept?");
            QFile::link(outside + QStringLiteral("/M1.IKA"), path + QStringLiteral("/M2.IKA"));
        } else if (line[0] == 'l') {
            if (!QFile::link(outside, path)) continue;
        } else {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly)) continue;
            f.write("file");
        }
        made.append(name);
        kinds.append(line[0] == 'd' || line[0] == 'l' ? line[0] : 'f');
    }

    const QString own = library::WorkFileFolder();
    const QString temp = library::NewTempFileName();
    check(temp.startsWith(own) && !QFileInfo::exists(temp));
    library::ClearTempFiles();
    { app::InstanceLock lock(app::InstanceLock::defaultPath()); }

    check(get(outside + QStringLiteral("/M1.IKA")) == kSecret);
    for (qsizetype i = 0; i < made.size(); ++i) {
        const QString path = work + QLatin1Char('/') + made[i];
        // Only the folders of ended processes go.
        if (kinds[i] == 'd' && endedProcess(made[i])) continue;
        const QFileInfo info(path);
        check(info.exists() || info.isSymLink());
        if (kinds[i] == 'd' && own != path + QLatin1Char('/'))
            check(QFileInfo::exists(path + QStringLiteral("/M1.IKA")));
    }
    return 0;
}
