#pragma once
// One conversion of a version-3 library: proves the access code against the
// check values, deciphers the library (with its key file when it is bound to
// one and the attempt may use it) and writes the converted titles file.
//
// The deciphered key text and library text stay in memory: they are never
// written to disk, and the buffers are cleared when the attempt ends.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "tools/converter/converted_titles.h"

namespace converter {

class LF3Converter {
public:
    // The command line must begin with this text, followed directly by the
    // old library's path.
    static const QString GateText;  // "Covert DE5"
    static bool PassesGate(const QString& commandLine);
    // The path: the command line from its 11th character, whole (a Linux
    // path may well be longer than 256 characters, and a cut one would name
    // another file).
    static QString LibraryPathFrom(const QString& commandLine);

    // Results of Encode. CutShort: a run-time failure ended the attempt;
    // KeyFileCancelled: the user cancelled the key-file dialog; NoTitles:
    // the library opened but holds no titles, or more than can be
    // imported (reported, nothing written).
    enum Result : int16_t {
        CutShort = 0,
        EmptyCode = 1,
        CheckFailed = 2,
        KeyFileCancelled = 3,
        NoTitles = 4
    };

    // Key modes of Encode: never use the key file and fail the library
    // check silently, or use the key file when the library asks for it and
    // report a failed check.
    enum KeyMode : uint8_t { WithoutKeyFile = 0, WithKeyFile = 1 };

    explicit LF3Converter(const QString& libraryPath) : libraryPath_(libraryPath) {}

    // One attempt. converted is set when the converted titles file was
    // written; the result then is CutShort. Messages go through the dialog
    // seam; no failure escapes.
    int16_t Encode(const QString& accessCode, uint8_t keyMode, bool& converted);

    const QString& libraryPath() const { return libraryPath_; }
    // What the last attempt that read the library's titles found damaged
    // or unnamed (the user has been told).
    const ConvertedTitles::Damage& damage() const { return damage_; }
    const ConvertedTitles::Unnamed& unnamed() const { return unnamed_; }

private:
    QString libraryPath_;
    ConvertedTitles::Damage damage_;
    ConvertedTitles::Unnamed unnamed_;
};

// The texts the converter shows.
namespace messages {
extern const QString GateText;
extern const QString GateCaption;
extern const QString EmptyCodeText;
extern const QString EmptyCodeCaption;
extern const QString KeyFileText;
extern const QString KeyFileCaption;
extern const QString KeyCheckText;
extern const QString KeyCheckCaption;
extern const QString LibraryCheckText;
extern const QString LibraryCheckCaption;
extern const QString GeneralText;
extern const QString GeneralCaption;
extern const QString NoTitlesText;
extern const QString NoTitlesCaption;
extern const QString KeyDialogTitle;
extern const QString KeyDialogFilter;
// A library of more titles than can be imported; records without a name.
QString tooManyTitlesText(qsizetype count);
// names: the names the kept ones were given.
QString unnamedTitlesText(const QStringList& names, int skipped);
// Records of the library at path left out as damaged; the other titles are
// imported.
QString damagedRecordsText(const QString& path, const ConvertedTitles::Damage& damage);
}  // namespace messages

}  // namespace converter
