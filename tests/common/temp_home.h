#pragma once
// Every test runs with its own empty $TESSALINE_HOME, so the registry,
// settings and work folder of one test never leak into another.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

// The current test's home folder.
QString tempHome();

class TempHomeListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override;
    void OnTestEnd(const ::testing::TestInfo&) override;
};

class TempHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// Writes bytes to a file, creating folders; returns the path.
QString writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);
// A Unix socket bound at path, whatever its length (a socket's address
// holds about 100 bytes: it is bound by its name from inside its folder);
// the socket's descriptor, or -1 when it could not be bound.
int bindSocketAt(const QString& path);
// n bytes of a pattern that differs for every seed and position.
QByteArray patternBytes(int n, char seed);
// Relative path -> contents of every file below folder (hidden ones too,
// links followed).
QMap<QString, QByteArray> filesBelow(const QString& folder);

// A file held open for reading: what becomes of its bytes stays visible
// after its name is gone, without the second name (hard link) that a wipe
// would refuse to overwrite.
class OpenWitness {
public:
    explicit OpenWitness(const QString& path);
    ~OpenWitness();
    OpenWitness(const OpenWitness&) = delete;
    OpenWitness& operator=(const OpenWitness&) = delete;
    QByteArray bytes() const;
private:
    int fd_ = -1;
};

}  // namespace testsupport
