/*
 * Works out which program to start for an address, a mail item or a file path, and starts it.
 * UrlLaunch, MailLaunch and FileLaunch only decide: each gives a Launch, or nullopt when nothing
 * should start. OpenUrlOrMail, WriteMail and RunUrlFileEx pass that result to start(), the first
 * two after reading the browser and mailer settings. MailLaunch checks its item and then relies on
 * UrlLaunch for the mailer's argument form. Only WriteMail tells its caller about a failure.
 */
#include "small_windows/program_launch.h"

#include <QFileInfo>
#include <QProcess>

#include "platform/dialogs.h"
#include "platform/process_run.h"
#include "platform/settings_store.h"
#include "platform/runtime_values.h"

namespace small_windows::UrlModule {
namespace {

// Also serves as a marker: start() and WriteMail compare a Launch's program with it.
const QString kDesktopOpener = QStringLiteral("xdg-open");

// A character that can belong to a URL scheme ("svn+ssh", "x-y", "a.b").
bool isSchemeChar(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') ||
           c == QLatin1Char('-') || c == QLatin1Char('.');
}

// In capitals because they are compared with upper-cased text.
const QString kSchemes[] = {QStringLiteral("HTTP://"), QStringLiteral("HTTPS://"),
                            QStringLiteral("FTP://")};

bool holdsWebScheme(const QString& upper) {
    for (const QString& s : kSchemes)
        if (upper.contains(s)) return true;
    return false;
}

// Where the first web scheme that begins a word starts, or -1. Whatever
// stands before it ("URL:", "<", an option dash) is not part of the address.
qsizetype webAddressStart(const QString& token) {
    // Tokens hold only ASCII from 34 to 126, so upper-casing keeps the length and an index here is
    // valid in token too.
    const QString upper = token.toUpper();
    for (qsizetype i = 0; i < upper.size(); ++i) {
        if (i > 0 && isSchemeChar(upper[i - 1])) continue;
        for (const QString& s : kSchemes)
            if (QStringView(upper).mid(i).startsWith(s)) return i;
    }
    return -1;
}

bool meansDesktopDefault(const QString& setting) {
    const double n = platform::vb::ValOr(setting, 0);
    return n == 1 || n == 2;
}

QString fileNamePart(const QString& path) {
    // lastIndexOf gives -1 when a separator is absent, so a plain name has cut -1 and is returned
    // whole; a path ending in a separator gives an empty name.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')),
                                   path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// A system program named with ".exe" is the executable without it.
QString programPath(const QString& path) {
    if (!path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) return path;
    const QString bare = path.chopped(4);
    // ".exe" alone (or after a folder) names no program once cut.
    if (fileNamePart(bare).isEmpty()) return path;
    // The full name stays only when that file exists and the bare one does not. With neither on
    // disk, "tool.exe" still becomes "tool".
    if (!QFileInfo::exists(bare) && QFileInfo(path).isFile()) return path;
    return bare;
}

QString unquoted(QString text) {
    text = text.trimmed();
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

// A relative path that begins with "-" would reach the desktop's opener as
// an option: "./" in front names the same file.
QString notAnOption(const QString& path) {
    return path.startsWith(QLatin1Char('-')) ? QStringLiteral("./") + path : path;
}

// False when the program could not be started.
bool start(const Launch& launch) {
    // The test is by name, so a browser setting of "xdg-open" with its one address takes this way
    // too.
    if (launch.program == kDesktopOpener && launch.args.size() == 1)
        return platform::shellOpen(launch.args.first());
    return platform::startDetached(launch.program, launch.args);
}

const QString kCrLf = QStringLiteral("\r\n");

}  // namespace

bool IsUrlCharacter(const QString& ch) {
    // front() must not be called on an empty string.
    if (ch.isEmpty()) return false;
    const char16_t c = ch.front().unicode();
    // Blank (32), "!" (33), control characters and Japanese text all end an address.
    return c >= 34 && c <= 126;
}

// Walks left from position - 1, then right from position itself, so a position just behind an
// address still finds it: in "ab cd", position 3 (the blank) gives "ab" and position 4 gives "cd".
QString GetUrlToken(const QString& text, const QString& /*unused*/, int position) {
    if (text.isEmpty()) return QString();
    if (position < 1) position = 1;
    QString before;
    for (int i = 1; i <= position - 1; ++i) {
        const QString ch = platform::vb::Mid(text, position - i, 1);
        if (!IsUrlCharacter(ch)) break;
        before.prepend(ch);
    }
    QString after;
    for (qsizetype i = position; i <= text.size(); ++i) {
        const QString ch = platform::vb::Mid(text, i, 1);
        if (!IsUrlCharacter(ch)) break;
        after += ch;
    }
    return before + after;
}

std::optional<Launch> UrlLaunch(const QString& text, int position, const QString& brow,
                                const QString& mail) {
    const QString token = GetUrlToken(text, QString(), position);
    if (holdsWebScheme(token.toUpper())) {
        const qsizetype start = webAddressStart(token);
        if (start < 0) return std::nullopt;
        // The address now begins with the scheme itself, so it cannot start with "-" and needs no
        // option check.
        const QString address = token.mid(start);
        if (meansDesktopDefault(brow)) return Launch{kDesktopOpener, {address}};
        // An empty setting names no program: nothing starts.
        if (brow.isEmpty()) return std::nullopt;
        return Launch{brow, {address}};
    }
    // Below 1 covers both no "@" (-1) and one with nothing before it (0).
    if (token.indexOf(QLatin1Char('@')) < 1) return std::nullopt;
    if (token.startsWith(QLatin1Char('-'))) return std::nullopt;
    if (meansDesktopDefault(mail)) return Launch{kDesktopOpener, {QStringLiteral("mailto:") + token}};
    // A mailer path followed by one digit that picks its address form.
    if (mail.size() < 2) return std::nullopt;
    // The last character is always cut: "/opt/post4" gives the program "/opt/post" and the
    // argument "mailto:a@b". A path without its digit would lose a letter and end in the default
    // case.
    const QString program = mail.chopped(1);
    switch (mail.back().unicode()) {
    case u'3': return Launch{program, {QStringLiteral("/mailto:") + token}};
    case u'4': return Launch{program, {QStringLiteral("mailto:") + token}};
    case u'5': return Launch{program, {QStringLiteral("-mailto"), token}};
    default: return std::nullopt;
    }
}

void OpenUrlOrMail(const QString& text, int position) {
    const platform::SettingsStore store;
    const QString section = QStringLiteral("V500\\URL");
    const QString app = QStringLiteral("TESSALINE");
    const std::optional<Launch> launch =
        UrlLaunch(text, position, store.get(app, section, QStringLiteral("BROW")),
                  store.get(app, section, QStringLiteral("MAIL")));
    // A refused address and a failed start both pass without a message.
    if (launch) start(*launch);
}

std::optional<Launch> MailLaunch(const QString& item, const QString& mail, QString& error) {
    error.clear();
    QString address = item.trimmed();
    // The address alone: the run of address characters it begins with, up
    // to any header fields.
    const QString token = GetUrlToken(address, QString(), 1);
    // Compared before the cut at "?", so a blank anywhere refuses the item: "a@b c@d" is an error,
    // not a mail to the first address.
    const bool whole = token == address;
    address = token.left(token.indexOf(QLatin1Char('?')) >= 0 ? token.indexOf(QLatin1Char('?')) : token.size());
    const qsizetype at = address.indexOf(QLatin1Char('@'));
    // Needs text on both sides of "@". An empty item has no "@" and is refused here as well.
    if (!whole || at < 1 || at == address.size() - 1 || address.startsWith(QLatin1Char('-'))) {
        error = QStringLiteral("メールアドレスが正しくありません。") + kCrLf + QStringLiteral("[") + item.trimmed() +
                QStringLiteral("]");
        return std::nullopt;
    }
    // Checked here because UrlLaunch's nullopt would not tell a missing setting from a bad one.
    if (mail.trimmed().isEmpty()) {
        error = QStringLiteral("メーラーが設定されていません。") + kCrLf +
                QStringLiteral("TESSALINE 設定でメーラーを指定してください。");
        return std::nullopt;
    }
    // The address is one unbroken run by now, so position 1 takes it whole. The empty browser
    // setting keeps this path from starting a browser.
    std::optional<Launch> launch = UrlLaunch(address, 1, QString(), mail);
    if (!launch)
        error = QStringLiteral("メーラーの設定が正しくありません。") + kCrLf +
                QStringLiteral("TESSALINE 設定でメーラーを指定し直してください。");
    return launch;
}

QString WriteMail(const QString& item) {
    const platform::SettingsStore store;
    QString error;
    const std::optional<Launch> launch = MailLaunch(
        item, store.get(QStringLiteral("TESSALINE"), QStringLiteral("V500\\URL"), QStringLiteral("MAIL")), error);
    // MailLaunch sets error whenever it gives nullopt, so an empty return value is left to mean
    // that the mailer started.
    if (!launch) return error;
    if (start(*launch)) return QString();
    // With the desktop's opener the message names the "mailto:" address, since the opener's own
    // name would tell the user little.
    return QStringLiteral("メーラーを起動できませんでした。") + kCrLf + QStringLiteral("[") +
           (launch->program == kDesktopOpener ? launch->args.value(0) : launch->program) + QStringLiteral("]");
}

std::optional<Launch> FileLaunch(const QString& path, const QString& parameters) {
    const QString name = fileNamePart(path);
    // Only the last part of the path counts, so a full Windows path to explorer.exe matches too.
    if (name.compare(QLatin1String("explorer.exe"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("explorer"), Qt::CaseInsensitive) == 0) {
        // The file manager: "/n,/e," and the folder to show.
        QString target = parameters.trimmed();
        // 6 is the length of "/n,/e,": the parameters /n,/e,"/home/a b" become /home/a b once
        // unquoted.
        if (target.startsWith(QLatin1String("/n,/e,"), Qt::CaseInsensitive)) target = target.mid(6);
        target = unquoted(target);
        if (target.isEmpty()) return std::nullopt;
        return Launch{kDesktopOpener, {notAnOption(target)}};
    }
    if (path.isEmpty()) return std::nullopt;
    // Any parameters that are not blank make path a program, whatever its ending. splitCommand
    // keeps quoted text together: -a "b c" gives two arguments.
    if (!parameters.trimmed().isEmpty())
        return Launch{programPath(path), QProcess::splitCommand(parameters)};
    if (path.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) return Launch{programPath(path), {}};
    // A document, a folder or a web page: the desktop's handler opens it.
    return Launch{kDesktopOpener, {notAnOption(path)}};
}

void RunUrlFile(const QString& path) { RunUrlFileEx(path, QString()); }

void RunUrlFileEx(const QString& path, const QString& parameters) {
    if (const std::optional<Launch> launch = FileLaunch(path, parameters)) start(*launch);
}

}  // namespace small_windows::UrlModule
