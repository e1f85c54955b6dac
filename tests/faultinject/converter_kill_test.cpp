// The converter killed at each file call of writing its titles file (the
// staged write, its sync, the rename into place, the record of the staged
// file) in a child process; then the next start of the converter, or of
// the main program, wipes what the killed run left: no password stays in
// plaintext beyond the titles file handed to the main program, and the
// main program's start takes that one too.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include "fault_table.h"
#include "platform/paths.h"
#include "temp_home.h"
#include "tools/converter/converted_titles.h"

using converter::ConvertedTitles;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

const QByteArray Password = "pw-7Xq-secret";

QString libraryText() {
    return QStringLiteral("TQLIBRARY Mail\tProvider\t") + QString::fromLatin1(Password) +
           QStringLiteral("\tremark\x7f" "19990415\tGREY OWLS AT DUSK..\r\n");
}

QStringList countedFolders() {
    QDir().mkpath(platform::memoryWorkFolder());
    QDir().mkpath(platform::workFolder());
    return {platform::memoryWorkFolder(), platform::workFolder()};
}

// Files of the work folders holding the password.
QStringList plaintext() {
    return faulttable::filesHolding(platform::memoryWorkFolder(), Password) +
           faulttable::filesHolding(platform::workFolder(), Password);
}

}  // namespace

// Run by the test below in a child process: the conversion's write, killed
// at the call the parent chose.
TEST(ConverterKills, Child) {
    const QString home = qEnvironmentVariable("FAULTINJECT_CHILD_HOME");
    if (home.isEmpty()) GTEST_SKIP() << "runs only as the child of KilledAtEachCall";
    qputenv("TESSALINE_HOME", home.toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", qgetenv("FAULTINJECT_CHILD_RUNTIME"));
    const QStringList dirs = countedFolders();
    int titles = 0;
    {
        faultinject::Scope kill(dirs, qEnvironmentVariableIntValue("FAULTINJECT_CHILD_AT"), EIO,
                                QStringLiteral("all"), QStringLiteral("kill"));
        titles = ConvertedTitles::WriteConvertedTitles(libraryText());
        titles = titles == 1 ? faultinject::calls() : -1;
    }
    writeFile(home + "/child-calls", QByteArray::number(titles));
}

TEST(ConverterKills, KilledWhileWritingTheNextStartLeavesNoPassword) {
    const QString home = testsupport::tempHome();
    auto reset = [&] {
        faulttable::freshFolder(platform::memoryWorkFolder());
        QDir(ConvertedTitles::StagedRecordFolder()).removeRecursively();
    };
    auto runChild = [&](int at) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FAULTINJECT_CHILD_HOME"), home);
        env.insert(QStringLiteral("FAULTINJECT_CHILD_AT"), QString::number(at));
        env.insert(QStringLiteral("FAULTINJECT_CHILD_RUNTIME"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ConverterKills.Child")});
        return child.waitForFinished(60000) ? child.exitStatus() : -1;
    };
    reset();
    ASSERT_EQ(runChild(0), QProcess::NormalExit);
    const int calls = readFile(home + "/child-calls").toInt();
    QFile::remove(home + "/child-calls");
    ASSERT_GT(calls, 3) << "the conversion did not finish";
    int stagedLeft = 0;
    for (int at = 1; at <= calls; ++at) {
        // The converter's own start, and the main program's start.
        for (const bool mainProgram : {false, true}) {
            reset();
            const std::string step = "killed at call " + std::to_string(at) +
                                     (mainProgram ? ", then the main program starts" : ", then the converter starts");
            ASSERT_EQ(runChild(at), QProcess::CrashExit) << step;
            for (const QString& name : faulttable::entries(platform::memoryWorkFolder()))
                if (name.contains(QStringLiteral("~tsl-staged-"))) ++stagedLeft;

            ConvertedTitles::CleanLeftovers(mainProgram);

            QStringList left = plaintext();
            // The titles file handed to the main program is its to import.
            if (!mainProgram) left.removeOne(ConvertedTitles::FilePath());
            EXPECT_EQ(left, QStringList()) << step;
            EXPECT_EQ(faulttable::entries(ConvertedTitles::StagedRecordFolder()), QStringList()) << step;
        }
    }
    EXPECT_GT(stagedLeft, 0) << "no kill left a staged file for the start to wipe";
}
