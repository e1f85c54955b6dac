// Where the engine keeps the plaintext archive of a record while it works.
#include "engine/private_files.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using engine::PrivateWorkArea;

// The folder sits inside a work folder picked by size, and the limit itself still counts as
// memory: only the first byte above it moves the archive to the disk.
TEST(PrivateWorkArea, SmallRecordsInMemoryLargeOnesOnTheDisk) {
    struct Case {
        qint64 bytes;
        bool inMemory;
    };
    for (const Case& c : {Case{0, true}, Case{PrivateWorkArea::InMemoryLimit, true},
                          Case{PrivateWorkArea::InMemoryLimit + 1, false}}) {
        SCOPED_TRACE(c.bytes);
        PrivateWorkArea area;
        ASSERT_TRUE(area.create(c.bytes));
        const QString parent = QFileInfo(area.path()).absolutePath();
        EXPECT_EQ(parent, c.inMemory ? platform::memoryWorkFolder() : platform::workFolder());
        // The path is taken before clear(), so the last check asks about the folder that was
        // really used.
        const QString folder = area.path();
        area.clear();
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
}
