#include "tools/install/folder_page.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include <climits>

#include "platform/dialogs.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "platform/process_run.h"
#include "platform/window_adapter.h"
#include "tools/install/dir_list_box.h"
#include "tools/install/drive_list_box.h"
#include "tools/install/installation.h"
#include "tools/install/messages.h"
#include "tools/install/shipped_files.h"

namespace install {
namespace {

// The most failed paths one message lists.
constexpr int ListedFailures = 10;

// The text, then one line a path (at most limit of them).
QString listText(const QString& text, const QStringList& paths, qsizetype limit = ListedFailures) {
    const QString crlf = QStringLiteral("\r\n");
    QString all = text;
    for (qsizetype i = 0; i < paths.size() && i < limit; ++i) all += crlf + paths[i];
    if (paths.size() > limit) all += crlf + QStringLiteral("…");
    return all;
}

// What the user is told of an installation that did not end whole.
QString outcomeText(const Installation& installation) {
    switch (installation.Result()) {
    case Installation::Outcome::NotChanged:
        if (installation.RecordUnreadable())
            return listText(messages::RecordUnreadableText, installation.Failures());
        return listText(messages::FailedText, installation.Failures());
    case Installation::Outcome::RolledBack:
        return listText(messages::RolledBackText, installation.Failures());
    case Installation::Outcome::Mixed:
        // Every file left new is named with where its old file is: the
        // user may have to sort them out by hand.
        if (installation.EarlierRunLeftMixed())
            return listText(messages::EarlierMixedText, installation.NotRestored(), LLONG_MAX) +
                   QStringLiteral("\r\n") + messages::EarlierMixedEnd;
        return listText(messages::MixedText, installation.Failures()) + QStringLiteral("\r\n") +
               listText(messages::MixedMiddle, installation.NotRestored(), LLONG_MAX);
    case Installation::Outcome::Installed:
        break;
    }
    return listText(messages::NotRegisteredText, installation.Failures());
}

}  // namespace

Form3::Form3(QWidget* parent) : QDialog(parent), SourceFolder(platform::programFolder()) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("インストール先を決定します。"));
    platform::setTwipsSize(this, 6360, 5760);
    platform::setBorderStyle(this, platform::BorderFixedDialog);

    Label1 = platform::placeControl<QLabel>(this, QStringLiteral("Label1"), 120, 120, 6120, 270);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setText(QStringLiteral("インストール先"));
    Text1 = platform::placeControl<QLineEdit>(this, QStringLiteral("Text1"), 120, 420, 6120, 360);
    Drive1 = platform::placeControl<DriveListBox>(this, QStringLiteral("Drive1"), 120, 900, 6120,
                                                  360);
    Dir1 = platform::placeControl<DirListBox>(this, QStringLiteral("Dir1"), 120, 1380, 6120, 3600);
    Command1 = platform::placeControl<QPushButton>(this, QStringLiteral("Command1"), 3360, 5160,
                                                   1380, 420);
    Command1->setText(QStringLiteral("次に進む"));
    Command2 = platform::placeControl<QPushButton>(this, QStringLiteral("Command2"), 4860, 5160,
                                                   1380, 420);
    Command2->setText(QStringLiteral("閉じる"));

    connect(Drive1, &DriveListBox::Changed, this, &Form3::Drive1_Change);
    connect(Dir1, &DirListBox::Changed, this, &Form3::Dir1_Change);
    connect(Command1, &QPushButton::clicked, this, &Form3::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form3::Command2_Click);
}

void Form3::Preset(const FolderPreset& preset) {
    Drive1->SetDrive(preset.drive);
    lastDrive_ = Drive1->Drive();
    // A folder that is missing shows as the nearest folder above it.
    QString folder = preset.folder;
    while (!Dir1->SetPath(folder) && folder != QLatin1String("/") && QDir::isAbsolutePath(folder))
        folder = QFileInfo(platform::normalizeAbsolutePath(folder)).absolutePath();
    Text1->setText(preset.destination);
}

void Form3::Drive1_Change() {
    if (Dir1->SetPath(Drive1->Drive())) {
        lastDrive_ = Drive1->Drive();
        return;
    }
    const QSignalBlocker block(Drive1);
    Drive1->SetDrive(lastDrive_);
}

void Form3::Dir1_Change() { Text1->setText(Dir1->Path()); }

void Form3::Command1_Click() {
    // An empty or relative destination would land in the root or in
    // whatever folder the installer runs in.
    const QString typed = Text1->text();
    if (!QDir::isAbsolutePath(typed)) {
        platform::msgBox(messages::DestinationText, platform::vbExclamation,
                         messages::DestinationCaption);
        Text1->setFocus();
        return;
    }
    if (!typed.endsWith(QLatin1Char('/'))) Text1->setText(typed + QLatin1Char('/'));

    Installation installation(SourceFolder, Text1->text());
    setEnabled(false);
    installing_ = true;
    installation.Run();
    installing_ = false;
    setEnabled(true);
    // Told whatever the outcome: the installation went on without them.
    if (!installation.ForeignRecords().isEmpty())
        platform::msgBox(listText(messages::ForeignRecordText, installation.ForeignRecords()) +
                             QStringLiteral("\r\n") + messages::ForeignRecordEnd,
                         platform::vbExclamation, messages::ForeignRecordCaption);
    if (installation.Result() != Installation::Outcome::Installed ||
        !installation.Failures().isEmpty()) {
        platform::msgBox(outcomeText(installation), platform::vbExclamation,
                         messages::FailedCaption);
        return;
    }
    if (!installation.KeptUserFiles().isEmpty())
        platform::msgBox(listText(messages::KeptUserFilesText, installation.KeptUserFiles(), LLONG_MAX),
                         platform::vbInformation, messages::LeftoversCaption);
    if (!installation.Leftovers().isEmpty())
        platform::msgBox(listText(messages::LeftoversText, installation.Leftovers()),
                         platform::vbExclamation, messages::LeftoversCaption);
    // The further setup is the main program's own first start: the file
    // this installation placed, by its real path, never a link that took
    // its name since.
    const QString program = installation.InstalledProgram();
    if (!program.isEmpty() && QFileInfo(program).isExecutable())
        platform::startDetached(program, QStringList(), QFileInfo(program).absolutePath());
    DoExit = true;
    close();
}

void Form3::Command2_Click() { close(); }

void Form3::closeEvent(QCloseEvent* event) {
    if (installing_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace install
