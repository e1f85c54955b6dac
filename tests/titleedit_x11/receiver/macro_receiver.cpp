// A window of "another program" for the transfer-macro tests: an ID box
// that has the focus and a password box. Enter in the password box prints
// what both received and what the clipboard holds at that moment, then
// ends the program.
//
// Arguments (optional): the window title, and a lifetime in milliseconds
// after which the window closes by itself, printing "closed" and what its
// boxes received.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    const QStringList args = QApplication::arguments();
    window.setWindowTitle(args.size() > 1 ? args[1] : QStringLiteral("Transfer Target"));
    auto* layout = new QVBoxLayout(&window);
    auto* id = new QLineEdit;
    auto* password = new QLineEdit;
    layout->addWidget(id);
    layout->addWidget(password);

    QObject::connect(password, &QLineEdit::returnPressed, [&] {
        say(QStringLiteral("id=") + id->text());
        say(QStringLiteral("password=") + password->text());
        say(QStringLiteral("clipboard=") + QGuiApplication::clipboard()->text());
        app.quit();
    });
    QObject::connect(id, &QLineEdit::returnPressed, [&] {
        say(QStringLiteral("early-enter id=") + id->text());
        app.exit(3);
    });

    window.show();
    window.activateWindow();
    id->setFocus();
    // Ready once the ID box really has the keyboard focus.
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (QApplication::focusWidget() == id && window.isActiveWindow()) {
            poll->stop();
            say(QStringLiteral("ready"));
        }
    });
    poll->start(20);
    if (args.size() > 2) {
        QTimer::singleShot(args[2].toInt(), &app, [&] {
            say(QStringLiteral("closed id=") + id->text() + QStringLiteral(" password=") + password->text());
            app.quit();
        });
    }
    // Never outlive a test that went wrong.
    QTimer::singleShot(60000, &app, [&] { app.exit(2); });
    return app.exec();
}
