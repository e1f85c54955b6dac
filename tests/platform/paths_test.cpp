#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "temp_home.h"

using testsupport::tempHome;

namespace {

mode_t modeOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Sets an environment variable for one scope.
class EnvGuard {
public:
    EnvGuard(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvGuard() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

}  // namespace

TEST(Paths, FoldersUnderTessalineHome) {
    EXPECT_EQ(platform::configFolder(), tempHome() + "/config");
    EXPECT_EQ(platform::workFolder(), tempHome() + "/work");
    EXPECT_EQ(platform::dataHome(), tempHome() + "/data");
    EXPECT_TRUE(QFileInfo(tempHome() + "/config").isDir());
    EXPECT_EQ(modeOf(tempHome() + "/config"), 0700u);
    EXPECT_EQ(modeOf(tempHome() + "/work"), 0700u);
}

TEST(Paths, WorkFolderIsMadePrivateAgain) {
    ASSERT_TRUE(QDir().mkpath(tempHome() + "/work"));
    ::chmod(QFile::encodeName(tempHome() + "/work").constData(), 0777);
    EXPECT_EQ(platform::workFolder(), tempHome() + "/work");
    EXPECT_EQ(modeOf(tempHome() + "/work"), 0700u);
}

TEST(Paths, XdgFoldersWithoutTessalineHome) {
    const QByteArray base = QFile::encodeName(tempHome());
    EnvGuard home("TESSALINE_HOME", QByteArray());
    EnvGuard config("XDG_CONFIG_HOME", base + "/cfg");
    EnvGuard state("XDG_STATE_HOME", base + "/state");
    EnvGuard data("XDG_DATA_HOME", base + "/share");
    EXPECT_EQ(platform::configFolder(), tempHome() + "/cfg/tessaline");
    EXPECT_EQ(platform::dataHome(), tempHome() + "/share");
    EXPECT_EQ(platform::workFolder(), tempHome() + "/state/tessaline/work");
    EXPECT_EQ(modeOf(tempHome() + "/state/tessaline/work"), 0700u);

    EnvGuard relative("XDG_CONFIG_HOME", "relative/path");
    EnvGuard userHome("HOME", base + "/home");
    EXPECT_EQ(platform::configFolder(), tempHome() + "/home/.config/tessaline")
        << "a relative XDG folder is ignored";
    EnvGuard noData("XDG_DATA_HOME", QByteArray());
    EXPECT_EQ(platform::dataHome(), tempHome() + "/home/.local/share");
}

TEST(Paths, ProgramFolderHoldsTheExecutable) {
    const QString folder = platform::programFolder();
    EXPECT_EQ(folder, QCoreApplication::applicationDirPath());
    EXPECT_EQ(folder, QFileInfo(QFileInfo("/proc/self/exe").symLinkTarget()).absolutePath());
    EXPECT_FALSE(folder.endsWith('/'));
}
