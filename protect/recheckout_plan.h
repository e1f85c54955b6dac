#pragma once
// A check-out into a folder that holds an earlier check-out the user worked
// in ("Yes" to the question about files already checked out): what the save
// holds now comes in beside the user's edits.
//
// The rules stand in one place: PlanRecheckout decides, file by file, what
// is restored, replaced, kept and named, or asked about; ApplyRecheckout
// carries the plan out step by step, each step acting on a file only while
// it is still the file the plan looked at (platform/guarded_step.h). What
// changed between the plan and its step (the user's editor saved while a
// question was open) is kept and named, never overwritten.
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "engineui/engine_call.h"
#include "platform/file_identity.h"
#include "protect/checkin_state.h"

namespace protect {

class SaveLock;

// What becomes of one file of the save.
enum class MergeAction {
    Restore,          // the check-out folder lacks it: the save's version comes in
    Replace,          // provably untouched since the check-out, and the save holds a later version
    Same,             // the folder already holds the save's contents
    KeepOlderInSave,  // untouched, but the save holds an older version: kept and named
    KeepEdited,       // edited since the check-out, the save's version unchanged: kept
    Conflict,         // edited since the check-out and changed in the save: the user is asked
    Blocked,          // a folder, link or other item stands at its place or on the way: left, named
};

struct MergeStep {
    QString relative;   // below the check-out folder ("sub/a.txt")
    MergeAction action = MergeAction::KeepEdited;
    // The check-out folder's file as the plan saw it; identity invalid
    // where there was none. A step acts only while it still holds.
    platform::FileSnapshot mine;
};

struct MergePlan {
    QList<MergeStep> steps;  // one per file of the save, by name
    QStringList notInSave;   // files of the folder from the check-out that the save no longer holds
    QStringList conflicts() const;
    // The user chose the save's version of the files both sides changed.
    void takeTheSavesVersions();
};

// What the plan is made from.
struct MergeInputs {
    CheckOutFiles baseline;  // each file as the check-out left it (its marker)
    int64_t ended = -1;      // when the check-out ended (CheckOutEnded); -1 unknown
    // Files the check-out folder kept after a check-in that could not take
    // them all back: the save holds an earlier version of each, never a
    // later one; they are the user's.
    QStringList keptByCheckIn;
    QMap<QString, platform::FileSnapshot> mine;  // the check-out folder now
    CheckOutFiles theirs;                        // the save now, as restored
    std::function<bool(const QString& relative)> sameContents;
    // True when nothing but real folders lies on the way to the file's place
    // and nothing stands there.
    std::function<bool(const QString& relative)> placeFree;
};

MergePlan PlanRecheckout(const MergeInputs& in);

// What applying a plan did.
struct MergeOutcome {
    CheckOutFiles marker;          // the new check-out record
    QStringList failed;            // could not be written (paths)
    QStringList changedMeanwhile;  // changed after the plan was made: kept (paths)
    QStringList leftAt;            // files left under another name by a step (paths)
    QStringList olderInSave, blocked, notInSave;  // kept and named (paths)
};

// fresh: the folder the save's files were restored into.
MergeOutcome ApplyRecheckout(const MergePlan& plan, const QString& checkout, const QString& fresh,
                             const CheckOutFiles& theirs);

// The whole re-check-out of call (TargetName the save) into checkout
// under the save's lock: the save is restored into a work folder on the
// check-out folder's drive (the memory work folder only where that cannot
// be made), planned against the folder, the user asked about conflicts,
// and the plan applied. run makes the engine call. 0 when done, -1 when
// only the record could not be written, else the failure's status.
int16_t CheckOutMerging(engineui::EngineCall call, const QString& checkout, const QString& save,
                        const SaveLock& lock, const std::function<int16_t(engineui::EngineCall&)>& run);

// Work folders of re-check-outs into checkout that a killed run left
// beside it; each is wiped. True when there were any.
bool WipeMergeLeftovers(const QString& checkout);

}  // namespace protect
