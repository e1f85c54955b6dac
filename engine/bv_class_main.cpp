/*
 * Walks folder trees, makes the folders on a path, cuts paths at slashes and draws random numbers
 * for the engine. Both listing calls share one breadth-first walk, which reads its growing folder
 * list as its queue and keeps the links it passed over in skippedLinks_ until the next walk.
 * CreateFolderEx goes along a path with NextSlash, whose start argument carries the position
 * between calls.
 */
#include "engine/bv_class_main.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <sys/stat.h>

#include "engine/key_stream.h"
#include "platform/codec.h"
#include "platform/random.h"

namespace engine {
namespace {
constexpr QChar Sep = QLatin1Char('/');
}

// total and largest may be null when files is false. Otherwise they are added to, not reset, so
// the caller sets their starting values.
QStringList BVClassMain::walk(const QString& folder, bool files, int64_t* total,
                              int64_t* largest) {
    // Entry 0 is a placeholder and the starting folder is not listed: for /a holding only b the
    // list is " ", "/a/b/", and callers begin at 1.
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
        for (const QFileInfo& e : entries) {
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
    return walk(folder, false, nullptr, nullptr);
}

QStringList BVClassMain::GetFolderAndFile(const QString& folder, int64_t& totalSize,
                                          int64_t& largestSize) {
    return walk(folder, true, &totalSize, &largestSize);
}

int64_t BVClassMain::GetWordBytes(const QString& text) { return platform::cp932Length(text); }

double BVClassMain::ModEx(double a, double b) { return keymath::modEx(a, b); }

int BVClassMain::CreateFolderEx(const QString& path, unsigned mode) {
    const qsizetype last = path.lastIndexOf(Sep);
    // What follows the last slash is not made: "/a/b/c.txt" gives the prefixes "/", "/a/" and
    // "/a/b/".
    const QString folder = last < 0 ? QString() : path.left(last + 1);
    int start = 1;
    for (int i = 0; i < MaxPrefixes; ++i) {
        const QString prefix = NextSlash(folder, start);
        if (prefix.isEmpty()) break;
        if (QFileInfo(prefix).isDir()) continue;
        // A failed mkdir still counts as done when the folder is there by now, made by someone
        // else in between.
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
    // Just under 4, so that x stays between 0 and 1: the largest value of r * x * (1 - x) is r / 4
    // = 0.999999964.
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
