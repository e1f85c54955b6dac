#pragma once
// The records of the staged copies of key files this program writes (the
// print bitmap in the memory work folder, a restored key file beside its
// destination): the next start wipes what a killed run left.
#include "platform/staged_record.h"

namespace paperbackup {

class StagedKeyRecord : public platform::StagedRecord {
public:
    StagedKeyRecord() : StagedRecord(RecordFolder()) {}
    static int CleanLeftovers() { return StagedRecord::CleanLeftovers(RecordFolder()); }
    static QString RecordFolder() { return folderFor(QStringLiteral("oskavel")); }
};

}  // namespace paperbackup
