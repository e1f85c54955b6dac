// A window of "another program" for the transfer-macro tests: an ID box
// that has the focus and a password box. Enter in the password box prints
// what both received and what the clipboard holds at that moment, then
// ends the program.
//
// Arguments (optional): the window title, then any of
//   MS               a lifetime in milliseconds after which the program
//                    ends by itself, printing "closed" and what its boxes
//                    (and a second window's box) received;
//   rename=TITLE@N   once the boxes hold N characters, the window takes
//                    the title TITLE;
//   second=TITLE@N   once the boxes hold N characters, a second window
//                    titled TITLE comes to the front with its own box;
//   close=N          once the boxes hold N characters, the window closes
//                    (the program goes on until its lifetime ends).
// It prints "ready" once the ID box has the keyboard focus, and "window=ID"
// with its X window id.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace {

void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// "TITLE@N" of an argument that starts with key.
bool option(const QString& arg, const QString& key, QString& title, int& count) {
    if (!arg.startsWith(key)) return false;
    const QString value = arg.mid(key.size());
    const qsizetype at = value.lastIndexOf(QLatin1Char('@'));
    title = at < 0 ? QString() : value.left(at);
    count = value.mid(at + 1).toInt();
    return true;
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

    int lifetime = 0;
    QString renameTo, secondTitle;
    int renameAt = -1, secondAt = -1, closeAt = -1;
    for (int i = 2; i < args.size(); ++i) {
        QString t;
        int n = 0;
        if (option(args[i], QStringLiteral("rename="), t, n)) {
            renameTo = t;
            renameAt = n;
        } else if (option(args[i], QStringLiteral("second="), t, n)) {
            secondTitle = t;
            secondAt = n;
        } else if (args[i].startsWith(QStringLiteral("close="))) {
            closeAt = args[i].mid(6).toInt();
        } else {
            lifetime = args[i].toInt();
        }
    }

    std::unique_ptr<QWidget> second;
    QLineEdit* secondBox = nullptr;
    const auto report = [&](const QString& how) {
        QString line = how + QStringLiteral("id=") + id->text() + QStringLiteral(" password=") + password->text();
        if (secondBox) line += QStringLiteral(" second=") + secondBox->text();
        say(line);
    };
    const auto typed = [&] {
        const int n = int(id->text().size() + password->text().size());
        if (n == renameAt) window.setWindowTitle(renameTo);
        if (n == secondAt && !second) {
            second = std::make_unique<QWidget>();
            second->setWindowTitle(secondTitle);
            auto* l = new QVBoxLayout(second.get());
            secondBox = new QLineEdit;
            l->addWidget(secondBox);
            second->show();
            second->raise();
            second->activateWindow();
            secondBox->setFocus();
        }
        if (n == closeAt) window.close();
    };
    QObject::connect(id, &QLineEdit::textChanged, typed);
    QObject::connect(password, &QLineEdit::textChanged, typed);

    QObject::connect(password, &QLineEdit::returnPressed, [&] {
        say(QStringLiteral("id=") + id->text());
        say(QStringLiteral("password=") + password->text());
        say(QStringLiteral("clipboard=") + QGuiApplication::clipboard()->text());
        if (secondBox) say(QStringLiteral("second=") + secondBox->text());
        app.quit();
    });
    QObject::connect(id, &QLineEdit::returnPressed, [&] {
        say(QStringLiteral("early-enter id=") + id->text());
        app.exit(3);
    });

    app.setQuitOnLastWindowClosed(false);
    window.show();
    window.activateWindow();
    id->setFocus();
    say(QStringLiteral("window=") + QString::number(window.winId()));
    // Ready once the ID box really has the keyboard focus.
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (QApplication::focusWidget() == id && window.isActiveWindow()) {
            poll->stop();
            say(QStringLiteral("ready"));
        }
    });
    poll->start(20);
    if (lifetime > 0) {
        QTimer::singleShot(lifetime, &app, [&] {
            report(QStringLiteral("closed "));
            app.quit();
        });
    }
    // Never outlive a test that went wrong.
    QTimer::singleShot(60000, &app, [&] { app.exit(2); });
    return app.exec();
}
