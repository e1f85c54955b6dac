#pragma once
// A restore's staged file (decrypted plaintext, or a plain copy) recorded in
// the run's record of staged files, so that the next restore wipes it should
// this run be killed before it takes its place: the name is recorded before
// the file is made, its identity once it is. On every way out the staged
// file goes (wiped); its line goes with it, unless the file could not be
// removed: then it stays recorded and is named in left.
#include <QString>
#include <QStringList>

#include "platform/file_identity.h"
#include "platform/staged_file.h"
#include "platform/staged_record.h"

namespace engine {

class RecordedStaging {
public:
    // record null: nothing is recorded, the file is still discarded.
    RecordedStaging(platform::StagedFile& staged, platform::StagedRecord* record, QStringList& left)
        : staged_(staged), record_(record), left_(left) {
        if (record_)
            staged_.setNameRecorder([this](const QString& path) {
                recorded_ = platform::resolvedPath(path);
                return record_->Record(recorded_, false);
            });
    }
    ~RecordedStaging() {
        staged_.discard();
        if (!record_ || recorded_.isEmpty()) return;
        const platform::FileIdentity made = staged_.madeIdentity();
        if (made.valid && platform::identityOfName(recorded_) == made) left_ << recorded_;
        else record_->Forget(recorded_);
    }
    RecordedStaging(const RecordedStaging&) = delete;
    RecordedStaging& operator=(const RecordedStaging&) = delete;

    // Once the file is made: its identity joins the record. False when it
    // cannot be taken or written.
    bool recordMade() {
        if (!record_) return true;
        const platform::FileIdentity made = staged_.madeIdentity();
        return made.valid && record_->RecordIdentity(recorded_, made);
    }

private:
    platform::StagedFile& staged_;
    platform::StagedRecord* record_;
    QStringList& left_;
    QString recorded_;
};

}  // namespace engine
