#pragma once
// UrlModule: starting other programs for the user: files and programs by
// path, a folder in the desktop's file manager, and the web or mail address
// found in a text, which goes to the browser or mailer the user configured
// (settings "TESSALINE" "V500\URL" "BROW" and "MAIL").
//
// Every launch is a program with an argument list, never a shell command:
// the address may come from a title another user sent.
#include <QString>
#include <QStringList>
#include <optional>

namespace small_windows::UrlModule {

// True when the first character of ch can be part of an address: the
// printable ASCII characters from '"' (34) to '~' (126).
bool IsUrlCharacter(const QString& ch);

// The run of address characters around position (1-based) of text; with
// position 1 the longest leading run. The second argument is not read.
QString GetUrlToken(const QString& text, const QString& unused, int position);

struct Launch {
    QString program;
    QStringList args;
    bool operator==(const Launch&) const = default;
};

// What OpenUrlOrMail starts for text with these BROW and MAIL settings;
// nullopt when nothing is opened. Settings whose number is 1 or 2 mean the
// desktop's default browser or mailer (xdg-open). An address that holds
// "http://", "https://" or "ftp://" (any case) is a web address and goes to
// the browser from that scheme on; otherwise one with "@" after its first
// character is a mail address. Addresses that begin with "-" are never
// handed to a program, which would take them for an option.
std::optional<Launch> UrlLaunch(const QString& text, int position, const QString& brow,
                                const QString& mail);

// Opens the web or mail address at position of text, as UrlLaunch decides,
// with the settings of the store. Does not wait.
void OpenUrlOrMail(const QString& text, int position);

// What the mail command starts for a title's e-mail item with the MAIL
// setting. The mailer gets the address alone: blanks around the item are
// dropped, and nothing from "?" on reaches it (header fields such as
// "?attach=" would have the mailer attach files). nullopt with error set
// to the message that says what is wrong: an item that is no address, no
// mailer set, or a setting that names no mailer.
std::optional<Launch> MailLaunch(const QString& item, const QString& mail, QString& error);

// Starts the mailer for a title's e-mail item, as MailLaunch decides, with
// the setting of the store. Returns "" when the mailer started, else the
// message that says what failed.
QString WriteMail(const QString& item);

// What RunUrlFileEx starts.
std::optional<Launch> FileLaunch(const QString& path, const QString& parameters);

// Opens a file with the desktop's handler, or starts a program of the
// system by its name (".exe" dropped). Does not wait.
void RunUrlFile(const QString& path);
// The same with parameters: "explorer.exe" with "/n,/e," and a folder opens
// that folder in the desktop's file manager; another program gets the
// parameters split into arguments the way a command line is.
void RunUrlFileEx(const QString& path, const QString& parameters);

}  // namespace small_windows::UrlModule
