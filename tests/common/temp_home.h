#pragma once
// Every test runs with its own empty $TESSALINE_HOME, so the registry,
// settings and work folder of one test never leak into another.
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

}  // namespace testsupport
