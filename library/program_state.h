#pragma once
// Program-wide state of the main program: the open library and the tables
// the start procedure fills. One instance per process; every window reads
// it, the windows that open, save or close a library change it.
#include <QString>
#include <array>
#include <cstdint>

namespace library {

struct ProgramState {
    QString LibraryPath;        // full path of the open library; empty when none
    QString KeyFilePath;        // its key file; empty = no key file
    QString LibraryAccessCode;  // access code as typed
    QString SignedInUserId;     // user ID as typed at sign-in
    // The open library is the one registered for SignedInUserId: set by
    // sign-in (and by registering the open library for a user), cleared by
    // closing it, opening another or saving it as another file. Moving the
    // library or changing its key file then updates the user's registered
    // paths; the main window's import item is disabled while it is set.
    bool OpenedThroughSignIn = false;
    int16_t AuthorityLevel = 0;
    QString OptionFlags;        // 45 digits, see option_flags.h
    int16_t AccessCodeWindowMode = 0;  // 1 open, 0 save under a new name, 2 save
    QString CalcParameterPath;
    QString CalcResultPath;
    // The title editor's mode: 0 a new title, 2 the selected title; set
    // before the editor opens, back to 0 when it closes.
    int16_t TitleEditMode = 0;

    // Data-field tags: the heading pair ("<--", "-->") and the ten item
    // kinds: TagPairs[0] the opening tags, TagPairs[1] the closing tags,
    // index 0-9 = kind 1-10. Empty until FillTagTables() runs at start-up.
    std::array<QString, 2> HeadingTags;
    std::array<std::array<QString, 10>, 2> TagPairs;
};

ProgramState& programState();

// Fills the heading pair and the ten tag pairs, in kind order.
void FillTagTables(ProgramState& state = programState());

}  // namespace library
