// The installer's folder as the project's script puts it together from
// this build, installed into a temporary place; the installed main program
// then runs its self-check with the libraries it was installed with.
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "shipped_folder.h"
#include "temp_home.h"
#include "tools/install/installation.h"
#include "tools/install/shipped_files.h"

using testsupport::tempHome;

#if defined(TESSALINE_SOURCE_DIR) && defined(TESSALINE_BUILD_DIR)

namespace {

// Runs the script; its exit status and what it wrote on both channels.
int makeFolder(const QStringList& args, QString* output = nullptr) {
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("bash"),
                 QStringList{QStringLiteral(TESSALINE_SOURCE_DIR "/scripts/make_installer_folder.sh"),
                             QStringLiteral("--no-build"), QStringLiteral(TESSALINE_BUILD_DIR)} +
                     args);
    if (!script.waitForFinished(60000)) return -1;
    if (output) *output = QString::fromLocal8Bit(script.readAll());
    return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
}

}  // namespace

TEST(InstallerFolder, TheScriptsFolderInstallsAMainProgramThatPassesItsSelfCheck) {
    const QString folder = tempHome() + "/installer";
    ASSERT_EQ(makeFolder({folder}), 0);
    EXPECT_TRUE(install::HoldsShippedFiles(folder));
    EXPECT_EQ(installtest::listing(folder),
              QStringList({"install", "lfmigrate@", "libvhbrev32.so@", "libvhsupp32.so@",
                           "orlamo@", "oskavel.bmp@", "oskavel@"}));
    // Run again over its own earlier folder: replaced, not refused.
    ASSERT_EQ(makeFolder({folder}), 0);

    const QString destination = tempHome() + "/opt/tessaline";
    install::Installation installation(folder, destination);
    installation.Run();
    EXPECT_EQ(installation.Failures(), QStringList());
    EXPECT_EQ(installtest::listing(destination),
              QStringList({"lfmigrate", "lib/", "lib/libvhbrev32.so", "lib/libvhsupp32.so", "orlamo",
                           "oskavel", "oskavel.bmp"}));

    // The installed program finds its libraries in the installed "lib"
    // folder only: the build's own folder is not on its search path.
    QProcess program;
    program.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_LIBRARY_PATH"));
    program.setProcessEnvironment(environment);
    program.start(destination + "/orlamo", {QStringLiteral("--self-check")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0) << program.readAll().constData();
    EXPECT_EQ(program.readAll().trimmed(), QByteArray("self-check passed"));
}

TEST(InstallerFolder, TheScriptLeavesAFolderThatIsNotAnInstallerFolderAlone) {
    const QString folder = tempHome() + "/papers";
    testsupport::writeFile(folder + "/letter.txt", "keep me");
    QString output;
    EXPECT_NE(makeFolder({folder}, &output), 0);
    EXPECT_TRUE(output.contains("is no installer folder")) << output.toStdString();
    EXPECT_EQ(installtest::listing(folder), QStringList({"letter.txt"}));
}

#endif
