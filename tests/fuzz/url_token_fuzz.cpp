// The address and file tokens of a title's text, and what is started for
// them: arbitrary text from a title (which another user may have sent)
// with arbitrary browser and mailer settings.
//
// Input: one byte for the position, then three texts separated by NUL
// bytes (the title text, the parameters or mailer setting, the browser
// setting). A token is the run of address characters around the position;
// whatever is started gets its address as one argument that no program
// takes for an option.
#include "fuzz_support.h"
#include "small_windows/program_launch.h"

using namespace fuzzsupport;
using namespace small_windows::UrlModule;

namespace {

// No argument that the started program did not ask for begins with "-".
void checkLaunch(const std::optional<Launch>& launch, const QStringList& ownOptions = {}) {
    if (!launch) return;
    check(!launch->program.isEmpty());
    for (const QString& arg : launch->args)
        check(!arg.startsWith(QLatin1Char('-')) || ownOptions.contains(arg));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const QList<QByteArray> parts = bytesOf(data + 1, size - 1).split('\0');
    const QString text = QString::fromUtf8(parts.value(0));
    const QString second = QString::fromUtf8(parts.value(1));
    const QString third = QString::fromUtf8(parts.value(2));
    const int position = int(data[0]) - 8;

    const QString token = GetUrlToken(text, QString(), position);
    if (!token.isEmpty()) {
        check(text.contains(token));
        for (QChar c : token) check(IsUrlCharacter(QString(c)));
    }
    // Mail settings end with the digit that picks the address form.
    for (const QString& mail : {second, second + QLatin1Char('3'), second + QLatin1Char('5'), QStringLiteral("1")}) {
        const auto launch = UrlLaunch(text, position, third, mail);
        checkLaunch(launch, {QStringLiteral("-mailto")});
    }
    // A title's file entry, with parameters and as the file manager's folder.
    checkLaunch(FileLaunch(text, QString()));
    checkLaunch(FileLaunch(QStringLiteral("explorer.exe"), QStringLiteral("/n,/e,") + text));
    (void)FileLaunch(text, second);
    return 0;
}
