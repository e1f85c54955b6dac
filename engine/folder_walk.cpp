#include "engine/folder_walk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <dirent.h>
#include <sys/stat.h>

#include "engine/key_stream.h"
#include "platform/codec.h"
#include "platform/random.h"

namespace engine {
namespace {
constexpr QChar Sep = QLatin1Char('/');

// The entries of folder whose names do not survive the way from bytes to
// text and back: a path built from such a name leads nowhere (or to
// another file). Shown with "?" for the bytes that do not decode.
QStringList undecodableEntries(const QString& folder) {
    QStringList out;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..") continue;
        const QString name = QFile::decodeName(raw);
        if (QFile::encodeName(name) == raw) continue;
        QString shown = name;
        shown.replace(QChar::ReplacementCharacter, QLatin1Char('?'));
        out << folder + shown;
    }
    ::closedir(dir);
    out.sort();
    return out;
}

}  // namespace

QStringList BVClassMain::walk(const QString& folder, bool files, int64_t* total,
                              int64_t* largest, QStringList* unnamed) {
    QStringList folders{QStringLiteral(" ")};
    QStringList fileList;
    skippedLinks_.clear();
    QString current = folder;
    if (!current.endsWith(Sep)) current += Sep;
    for (qsizetype next = 1;; ++next) {
        QDir dir(current);
        const QFileInfoList entries = dir.entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDir::Name | QDir::IgnoreCase);
        if (unnamed) *unnamed << undecodableEntries(current);
        for (const QFileInfo& e : entries) {
            // A name that did not decode leads nowhere: reported above.
            if (unnamed && e.fileName().contains(QChar::ReplacementCharacter) && !e.exists() &&
                !e.isSymLink())
                continue;
            if (e.isDir()) {
                // A link to a folder could lead back up the tree: not followed.
                if (e.isSymLink()) {
                    skippedLinks_ << current + e.fileName();
                    continue;
                }
                folders << current + e.fileName() + Sep;
            } else if (files) {
                fileList << current + e.fileName();
                const int64_t len = e.size();
                *total += len;
                if (len > *largest) *largest = len;
            }
        }
        if (next >= folders.size()) break;
        current = folders[next];
        QCoreApplication::processEvents();
    }
    return files ? fileList : folders;
}

QStringList BVClassMain::GetFolderOnly(const QString& folder) {
    return walk(folder, false, nullptr, nullptr, nullptr);
}

QStringList BVClassMain::GetFolderAndFile(const QString& folder, int64_t& totalSize,
                                          int64_t& largestSize, QStringList* unnamed) {
    return walk(folder, true, &totalSize, &largestSize, unnamed);
}

int64_t BVClassMain::GetWordBytes(const QString& text) { return platform::cp932Length(text); }

double BVClassMain::ModEx(double a, double b) { return keymath::modEx(a, b); }

int BVClassMain::CreateFolderEx(const QString& path, unsigned mode) {
    const qsizetype last = path.lastIndexOf(Sep);
    const QString folder = last < 0 ? QString() : path.left(last + 1);
    int start = 1;
    for (int i = 0; i < MaxPrefixes; ++i) {
        const QString prefix = NextSlash(folder, start);
        if (prefix.isEmpty()) break;
        if (QFileInfo(prefix).isDir()) continue;
        if (::mkdir(QFile::encodeName(prefix).constData(), mode_t(mode)) != 0 && !QFileInfo(prefix).isDir())
            return 1;
    }
    return 0;
}

QString BVClassMain::GetLastFolderName(const QString& path) {
    QString p = path;
    if (!p.endsWith(Sep)) p += Sep;
    else if (p == QString(Sep)) return QString();
    const qsizetype end = p.size() - 1;
    const qsizetype prev = p.lastIndexOf(Sep, end - 1);
    if (prev < 0) return QString();
    return p.mid(prev + 1, end - prev - 1);
}

QString BVClassMain::NextSlash(const QString& text, int& start) {
    if (start < 1) start = 1;
    const qsizetype at = text.indexOf(Sep, start - 1);
    if (at < 0) return QString();
    start = int(at) + 2;
    return text.left(at + 1);
}

double BVClassMain::RndEx() {
    constexpr double r = 3.999999856;
    const int k1 = int(keymath::roundEven(platform::rnd() * 256.0));
    double x = platform::rnd();
    for (int i = 0; i < k1; ++i) x = r * x * (1.0 - x);
    x = x * platform::rnd();
    const int k2 = int(keymath::roundEven(platform::rnd() * 256.0));
    for (int i = 0; i < k2; ++i) x = r * x * (1.0 - x);
    return x;
}

}  // namespace engine
