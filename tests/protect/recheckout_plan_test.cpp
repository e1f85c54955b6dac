// What "Yes" over an earlier check-out decides for one file, from the record
// the check-out kept and the file as it is now: only a file provably
// untouched takes the save's later version.
#include <gtest/gtest.h>

#include "protect/recheckout_plan.h"
#include "qstring_print.h"
#include "temp_home.h"

using namespace protect;

namespace {

platform::FileSnapshot file(int64_t size, int64_t sec, int64_t nsec, int64_t csec, int64_t cnsec) {
    platform::FileSnapshot s;
    s.identity.device = 5;
    s.identity.inode = 77;
    s.identity.valid = true;
    s.size = size;
    s.mtimeSec = sec;
    s.mtimeNsec = nsec;
    s.ctimeSec = csec;
    s.ctimeNsec = cnsec;
    s.regular = true;
    return s;
}

FileStamp record(const platform::FileSnapshot& s, bool withinItsSecond) {
    FileStamp st;
    st.size = s.size;
    st.mtimeSec = s.mtimeSec;
    st.mtimeNsec = s.mtimeNsec;
    st.ctimeSec = s.ctimeSec;
    st.ctimeNsec = s.ctimeNsec;
    st.device = quint64(s.identity.device);
    st.inode = quint64(s.identity.inode);
    st.withinItsSecond = withinItsSecond;
    return st;
}

MergeAction decided(const MergeInputs& in) {
    const MergePlan plan = PlanRecheckout(in);
    EXPECT_EQ(plan.steps.size(), 1);
    return plan.steps.value(0).action;
}

}  // namespace

TEST(RecheckoutPlan, OnlyAProvablyUntouchedFileTakesTheSavesLaterVersion) {
    const int64_t second = 1700000000;
    // The save's version: a later one (another copy's check-in).
    FileStamp later;
    later.size = 9;
    later.mtimeSec = second + 100;
    const struct Row {
        const char* what;
        platform::FileSnapshot atCheckOut;
        bool recordWithinItsSecond;
        platform::FileSnapshot now;
        bool endedInThatSecond;  // an older marker that kept no flag
        MergeAction want;
    } rows[] = {
        {"nanosecond times, untouched", file(5, second, 7, second, 9), false, file(5, second, 7, second, 9), false,
         MergeAction::Replace},
        {"nanosecond times, time put back after an edit", file(5, second, 7, second, 9), false,
         file(5, second, 7, second + 3, 1), false, MergeAction::Conflict},
        {"another file under the name", file(5, second, 7, second, 9), false,
         [&] { auto s = file(5, second, 7, second, 9); s.identity.inode = 78; return s; }(), false,
         MergeAction::Conflict},
        // Whole-second times: an edit within the check-out's second, its time
        // put back, leaves every stamp equal.
        {"whole seconds, recorded within its second", file(5, second, 0, second, 0), true,
         file(5, second, 0, second, 0), false, MergeAction::Conflict},
        {"whole seconds, older marker ending in that second", file(5, second, 0, second, 0), false,
         file(5, second, 0, second, 0), true, MergeAction::Conflict},
        {"whole seconds, recorded after its second", file(5, second, 0, second, 0), false,
         file(5, second, 0, second, 0), false, MergeAction::Replace},
    };
    for (const Row& row : rows) {
        MergeInputs in;
        in.baseline.insert("a.txt", record(row.atCheckOut, row.recordWithinItsSecond));
        in.ended = (row.endedInThatSecond ? second : second + 2) * 1000000000LL;
        in.mine.insert("a.txt", row.now);
        in.theirs.insert("a.txt", later);
        in.sameContents = [](const QString&) { return false; };
        in.placeFree = [](const QString&) { return true; };
        EXPECT_EQ(int(decided(in)), int(row.want)) << row.what;
    }
}

// The files a check-in could not take back are the user's: kept, never
// asked about as changed on both sides, and never replaced.
TEST(RecheckoutPlan, FilesKeptByACheckInAreTheUsers) {
    MergeInputs in;
    FileStamp saved;
    saved.size = 3;
    saved.mtimeSec = 1700000000;
    in.theirs.insert("kept.txt", saved);
    in.theirs.insert("gone.txt", saved);
    in.keptByCheckIn = {"kept.txt"};
    in.mine.insert("kept.txt", file(8, 1700000500, 1, 1700000500, 1));
    in.sameContents = [](const QString&) { return false; };
    in.placeFree = [](const QString&) { return true; };
    const MergePlan plan = PlanRecheckout(in);
    ASSERT_EQ(plan.steps.size(), 2);
    EXPECT_EQ(plan.steps[0].relative, "gone.txt");
    EXPECT_EQ(int(plan.steps[0].action), int(MergeAction::Restore));
    EXPECT_EQ(int(plan.steps[1].action), int(MergeAction::KeepEdited));
    EXPECT_TRUE(plan.conflicts().isEmpty());
}

// What the plan is made from survives the marker: identity, change time,
// the flag of a record taken within its second, and the files a check-in
// kept; a marker without them (older versions) reads as before.
TEST(RecheckoutPlan, TheCheckOutsRecordKeepsWhatProvesAFileUntouched) {
    const QString folder = testsupport::tempHome();
    CheckOutFiles files;
    files.insert("sub/a b.txt", record(file(5, 1700000000, 0, 1700000000, 0), true));
    files.insert("c.txt", record(file(7, 1700000001, 12, 1700000002, 34), false));
    ASSERT_TRUE(WriteMarker(folder, AllCheckoutMarker, "state", files, {"kept one.txt"}));
    const CheckOutFiles back = MarkerFiles(folder, AllCheckoutMarker);
    ASSERT_EQ(back.keys(), files.keys());
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const FileStamp& b = back[it.key()];
        EXPECT_EQ(b, *it) << it.key().toStdString();
        EXPECT_EQ(b.ctimeSec, it->ctimeSec);
        EXPECT_EQ(b.ctimeNsec, it->ctimeNsec);
        EXPECT_EQ(b.device, it->device);
        EXPECT_EQ(b.inode, it->inode);
        EXPECT_EQ(b.withinItsSecond, it->withinItsSecond) << it.key().toStdString();
    }
    EXPECT_EQ(MarkerKeptFiles(folder, AllCheckoutMarker), QStringList{"kept one.txt"});

    testsupport::writeFile(folder + "/" + SelectCheckoutMarker, "state\n5\t1700000000.0\ta.txt\n");
    const CheckOutFiles older = MarkerFiles(folder, SelectCheckoutMarker);
    ASSERT_TRUE(older.contains("a.txt"));
    EXPECT_EQ(older["a.txt"].ctimeSec, -1);
    EXPECT_EQ(older["a.txt"].inode, 0u);
}
