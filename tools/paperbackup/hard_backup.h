#pragma once
// HardBackup: a key file's 256 key bytes to a printable key bitmap built on
// the shipped template, and a scan of that printout back to a key file.
// Failures are reported here (through the dialog seam); the callers only
// learn that one happened.
#include <QByteArray>
#include <QString>

namespace paperbackup {

class HardBackup {
public:
    // Draws the key bytes (the first 256 of key) into a bitmap built on the
    // template and writes it to outputPath (mode 0600, replacing any file
    // atomically). key is cleared afterwards. False on success; true after
    // a reported failure.
    bool EncodeBitmap(QByteArray& key, const QString& templatePath, const QString& outputPath);

    // Reads the key from the scanned bitmap and writes it as a key file
    // ("-KY5-" and the 256 bytes, mode 0600, replacing any file atomically).
    // A scan that is not a 460 x 460 bitmap of one-byte palette indices, or
    // whose key does not read cleanly (KeyScan), is refused and the key
    // file left alone. The key read is written to keyPath only when the
    // user enters the check code printed on the page and it matches: a
    // stain can turn cells the other way while every cell still reads
    // clearly. A page whose scan shows the mark of a page with a code
    // must have its code entered. Left empty on a page printed without a
    // code (no mark), the key is kept under UnverifiedPath beside keyPath,
    // never in its place. False on
    // success; true after a reported failure, a cancel or a key kept
    // unverified.
    bool DecodeBitmap(const QString& scanPath, const QString& keyPath);

    // The check code printed beside the key's picture: 12 letters and
    // digits in three groups of four ("7KQ2-M9XD-4TBA"), from a SHA-256 of
    // the key bytes; letters that look like digits are not used.
    static QString CheckCode(const QByteArray& key);
    // A typed code as compared: upper case, blanks, invisible format
    // characters (zero-width space, joiners, direction marks) and hyphens
    // (and what an input method types for one: "ー", dashes, minus signs)
    // dropped, O
    // read as 0 and I or L as 1.
    static QString NormalizedCheckCode(const QString& typed);
    // Where an unverified key is kept: keyPath with "(未確認)" before its
    // extension, numbered when that name is taken.
    static QString UnverifiedPath(const QString& keyPath);

    // The eight characters "0"/"1" of a byte value, most significant first.
    static QString BitChanger(int value);

    // The template "oskavel.bmp" in the program folder (the name compared
    // without regard to case).
    static QString TemplatePath();

    static const QString TemplateText;
    static const QString TemplateCaption;
    static const QString BitmapWriteText;
    static const QString KeyWriteText;
    static const QString FailureCaption;
    static const QString ScanUnreadableText;
    static const QString ScanInvalidText;
    // The scan is a bitmap of the right shape but its key cannot be read
    // with certainty: what went wrong and how to scan the page.
    static const QString ScanNotReadText;
    static const QString CheckCodePrompt;
    // The prompt for a page that carries a code (its scan shows the mark),
    // and the answer to leaving it blank there.
    static const QString MarkedCheckCodePrompt;
    static const QString CheckCodeRequiredText;
    static const QString CheckCodeCaption;
    static const QString CheckCodeFormatText;
    static const QString CheckCodeMismatchText;
    // The key was kept unverified; followed by its path and UnverifiedTail.
    static const QString UnverifiedText;
    static const QString UnverifiedTail;
    static const QString UnverifiedCaption;
};

}  // namespace paperbackup
