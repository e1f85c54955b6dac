/*
 * Builds names with a suffix that still fit the byte limit, and takes numbered names apart again.
 * Path and number variants all go through nameWithSuffix, which shortens the stem only when the
 * whole is too long. The generation functions share generationMark, which finds the mark by
 * position, so number and base are cut at the same place.
 */
#include "engine/restore_names.h"

#include <QFile>


namespace engine {
namespace {

// The limit counts encoded bytes, not UTF-16 units: a kana takes three in UTF-8.
qsizetype bytesOf(const QString& s) { return QFile::encodeName(s).size(); }

// Drops the last character (both halves of a surrogate pair).
void chopCharacter(QString& s) {
    // Needs a non-empty string; half a pair left behind would not encode properly.
    s.chop(s.size() > 1 && s.back().isLowSurrogate() && s[s.size() - 2].isHighSurrogate() ? 2 : 1);
}

}  // namespace

QString nameWithSuffix(const QString& name, const QString& suffix) {
    if (bytesOf(name + suffix) <= NameMaxBytes) return name + suffix;
    // A dot in first place starts no extension, so ".profile" is all stem.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString stem = dot > 0 ? name.left(dot) : name;
    QString extension = dot > 0 ? name.mid(dot) : QString();
    if (bytesOf(extension + suffix) >= NameMaxBytes) {
        stem = name;
        extension.clear();
    }
    // For ".txt" and "(2)" this is 255 - 7 = 248 bytes.
    const qsizetype room = NameMaxBytes - bytesOf(extension + suffix);
    while (!stem.isEmpty() && bytesOf(stem) > room) chopCharacter(stem);
    return stem + extension + suffix;
}

QString pathWithSuffix(const QString& path, const QString& suffix) {
    // Without a slash this is -1, so the folder part is empty and the whole path is the name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return path.left(slash + 1) + nameWithSuffix(path.mid(slash + 1), suffix);
}

QString numberedName(const QString& name, int n) {
    return nameWithSuffix(name, QLatin1Char('(') + QString::number(n) + QLatin1Char(')'));
}

int trailingNumber(const QString& name, QString& base) {
    base = name;
    if (!name.endsWith(QLatin1Char(')'))) return 0;
    const qsizetype open = name.lastIndexOf(QLatin1Char('('));
    if (open < 1 || name[open - 1] == QLatin1Char('/') || open + 2 >= name.size()) return 0;
    bool ok = false;
    const QString digits = name.mid(open + 1, name.size() - open - 2);
    const int n = digits.toInt(&ok);
    // toInt would accept "+3" and "03", but numbering never writes them.
    if (!ok || n < 1 || digits.front() == QLatin1Char('+') || digits.front() == QLatin1Char('0')) return 0;
    base = name.left(open);
    return n;
}

qsizetype generationMark(const QString& name) {
    // The number is the one MakeSaveFileNaming gave: one or more digits,
    // however many copies came before.
    if (!name.endsWith(QLatin1Char(')'))) return -1;
    const qsizetype open = name.lastIndexOf(QLatin1Char('('));
    const qsizetype digits = name.size() - 2 - open;
    // A missing bracket (-1) fails here too, as does a mark with nothing before it.
    if (open < 5 || digits < 1 || digits > 10) return -1;
    for (qsizetype i = open + 1; i < name.size() - 1; ++i)
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9')) return -1;
    const qsizetype at = open - 4;
    return QStringView(name).mid(at, 4).compare(QLatin1String(".AN9"), Qt::CaseInsensitive) == 0 ? at : -1;
}

int generationNumber(const QString& name) {
    const qsizetype at = generationMark(name);
    if (at < 0) return 0;
    bool ok = false;
    // In "x.an9(3)" at is 1, so one digit is read from index 6.
    const int n = name.mid(at + 5, name.size() - at - 6).toInt(&ok);
    return ok && n > 0 ? n : 1;  // (a number past int's range, or 0)
}

QString generationBase(const QString& name) {
    const qsizetype at = generationMark(name);
    return at < 0 ? name : name.left(at);
}

}  // namespace engine
