#pragma once
// BVClassMain: folder walks, folder creation and number helpers of the
// engine.
#include <QString>
#include <QStringList>
#include <cstdint>

namespace engine {

class BVClassMain {
public:
    static constexpr int MaxPrefixes = 100;

    // Every folder below folder, breadth first, each with a trailing "/".
    // Element 0 is a single blank (the walk's first entry); the folders
    // follow from element 1. Unreadable folders are passed over. The walks
    // have no cap: a job covers the whole tree.
    QStringList GetFolderOnly(const QString& folder);
    // Every file below folder, breadth first. Adds each file's length to
    // totalSize and raises largestSize (neither is reset). Entries whose
    // names the system's file names cannot carry as text (bytes that are
    // not valid in the locale's encoding) are not listed; when unnamed is
    // given, their paths are added to it, shown with "?" for each such
    // byte, so that a job can name them instead of passing them over.
    QStringList GetFolderAndFile(const QString& folder, int64_t& totalSize,
                                 int64_t& largestSize, QStringList* unnamed = nullptr);
    // Links to folders that the last walk passed over (they may lead back
    // up the tree or into it a second time), as full paths.
    const QStringList& skippedLinks() const { return skippedLinks_; }
    // Byte length of text in CP932.
    int64_t GetWordBytes(const QString& text);
    // a - Int(a / b) * b in double arithmetic (floor modulo).
    double ModEx(double a, double b);
    // Makes every missing level of path's folder part, each with mode (less
    // the umask): 0 done, 1 on error.
    int CreateFolderEx(const QString& path, unsigned mode = 0777);
    // The last folder name of path ("" for the root).
    QString GetLastFolderName(const QString& path);
    // The prefix of text up to and including the next "/" at or after the
    // 1-based start; start moves past it. "" when there is none.
    QString NextSlash(const QString& text, int& start);
    // A random value in [0, 1) from the system's random source, stirred by
    // the logistic map.
    double RndEx();

private:
    QStringList walk(const QString& folder, bool files, int64_t* total, int64_t* largest,
                     QStringList* unnamed);
    QStringList skippedLinks_;
};

}  // namespace engine
