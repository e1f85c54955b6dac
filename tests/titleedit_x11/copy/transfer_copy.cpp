// A second copy of the program for the transfer tests: it runs typed
// transfers as the program does, on the commands it reads from its
// standard input, and quits as the program does.
//
//   run<TAB>TITLE<TAB>ID<TAB>PASSWORD   waits for a window whose title holds
//                                       TITLE and types the ID, Tab, the
//                                       password and Enter into it; prints
//                                       "result=N", "told=MESSAGES" (the
//                                       messages shown, line ends as "|")
//                                       and "done"
//   quit                                quits the application
//
// It prints "ready" once it reads commands.
#include <QApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

#include "library/program_state.h"
#include "platform/dialogs.h"
#include "titleedit/desktop_macro_run.h"

#include "../macro_texts.h"

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    library::FillTagTables();
    platform::FakeDialogs dialogs;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, int(n));
        qsizetype end = 0;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QStringList f = QString::fromUtf8(pending.left(end)).split(QLatin1Char('\t'));
            pending.remove(0, end + 1);
            if (f.value(0) == QLatin1String("quit")) {
                app.quit();
            } else if (f.value(0) == QLatin1String("run") && f.size() == 4) {
                dialogs.requests.clear();
                const QString macro = testsupport::lines({"##start{}"}) + QStringLiteral("##activewaitb{") + f[1] +
                                      QStringLiteral("}\r\n") +
                                      testsupport::lines({"##sendstring{%%iddata}", "##presskey{tab}",
                                                          "##sendstring{%%passdata}", "##presskey{enter}", "##end{}"});
                const int result = titleedit::JochuModule::MacroRun(macro, testsupport::dataWith(f[2], f[3]), 1, nullptr);
                QStringList told;
                for (const auto& r : dialogs.requests) told << QString(r.text).replace(QStringLiteral("\r\n"), QStringLiteral("|"));
                say(QStringLiteral("result=") + QString::number(result));
                say(QStringLiteral("told=") + told.join(QStringLiteral("||")));
                say(QStringLiteral("done"));
            }
        }
    });
    say(QStringLiteral("ready"));
    return app.exec();
}
