#pragma once
// The two commands of the paper-backup program: print a key file as a key
// bitmap page, and restore a key file from a scanned page.
#include <QString>

namespace paperbackup {

class PaperBackupCommands {
public:
    // Each returns true when the command finished and the program ends;
    // false when it was cancelled (a dialog, the print dialog included) or
    // failed (after its message).
    bool PrintKeyFile();
    bool RestoreKeyFile();

    // The print bitmap "temp": it holds the key, so it is built in the
    // private work folder and wiped as soon as the page is printed.
    static QString TempBitmapPath();
    // Wipes the key material an earlier run that was killed left behind:
    // the print bitmap, and the staged copies it recorded of the bitmap
    // and of restored key files, wherever they were written.
    static void CleanLeftovers();

    static const QString InvalidKeyText;
    static const QString InvalidKeyCaption;
    static const QString PrintedText;
    static const QString RestoredText;
    static const QString ReportCaption;
    static const QString PrintFailedText;
    static const QString PrintFailedCaption;
    static const QString KeyFileDialogTitle;
    static const QString KeyFileFilter;
    static const QString ScanDialogTitle;
    static const QString ScanFilter;
    static const QString RestoreDialogTitle;

    static constexpr qint64 KeyFileSize = 261;
};

}  // namespace paperbackup
