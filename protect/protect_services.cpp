/*
 * Connects the protected-folder operations to the engine, sounds and desktop through one table of
 * replaceable entries, services(). RunEngine wraps a job in the busy signal and a message-box
 * hook, both undone by destructors even when the engine throws. Entries without a default stay
 * empty, and their callers test for that.
 */
#include "protect/protect_services.h"

#include <QDir>
#include <QVariant>

#include "engine/engine_windows.h"
#include "engine/engine_entry.h"
#include "platform/dialogs.h"
#include "platform/message_box.h"
#include "small_windows/program_launch.h"
#include "platform/paths.h"
#include "support/support_toolbox.h"

namespace protect {

namespace {
// showWizard in the commands writes this name as its own literal; the two must stay equal.
const QString BusyName = QStringLiteral("SYSTEMUNLOADEND");
}

int16_t LibraryEngine::EncodeForFile(EngineCall& c) {
    engine::InterFace engine;
    return c.run(engine);
}

void LibraryEngine::ShowWizard(int16_t index, const QString& password) {
    engine::InterFace().ShowWizard(index, QVariant(password));
}

bool LibraryEngine::HasWizards() const { return engine::engineWindows() != nullptr; }

// The signal is one value, not a count: when flags are nested, the end of the inner one clears it
// for both.
BusyFlag::BusyFlag() { support::SupportClass1().SaveSystemValue(BusyName, QStringLiteral("1")); }

BusyFlag::~BusyFlag() { support::SupportClass1().SaveSystemValue(BusyName, QString()); }

namespace {

// Counts the message boxes shown while it is installed and passes them on.
// The engine's warnings name no folder: the folders of the job are added to
// those that do not name them already.
class CountingMessageBoxes : public platform::MessageBoxes {
public:
    explicit CountingMessageBoxes(const EngineCall& call)
        : previous_(platform::messageBoxes()), call_(call) {
        // previous_ is already saved by the initializer; saved after this call, it would be this
        // object and messageBox would call itself without end.
        platform::setMessageBoxes(this);
    }
    ~CountingMessageBoxes() override { platform::setMessageBoxes(previous_); }
    int messageBox(const QString& text, int style, const QString& caption) override {
        ++messages;
        QString shown = text;
        // Button choices share the style value, so only the icon bits are compared.
        const int icon = style & 0x70;
        // One name found in the text is enough to add nothing. An empty name counts as found,
        // since contains is true for it.
        if ((icon == platform::vbExclamation || icon == platform::vbCritical) &&
            !text.contains(call_.TargetName) && !text.contains(call_.SaveName))
            shown += QStringLiteral("\r\n\r\n処理していたフォルダ：[") + call_.TargetName + QStringLiteral("]から[") +
                     call_.SaveName + QStringLiteral("]へ");
        return previous_ ? previous_->messageBox(shown, style, caption)
                         : platform::dialogs().messageBox(shown, style, caption);
    }
    int messages = 0;

private:
    platform::MessageBoxes* previous_;
    const EngineCall& call_;
};

}  // namespace

int16_t RunEngine(FolderEngine& engine, EngineCall& call, bool* spoke) {
    BusyFlag busy;
    CountingMessageBoxes counting(call);
    const int16_t status = engine.EncodeForFile(call);
    // Read while the counter still exists; when the engine throws, spoke keeps the caller's value.
    if (spoke) *spoke = counting.messages > 0;
    return status;
}

void ReachedStep(const char* step) {
    if (services().reached) services().reached(QString::fromLatin1(step));
}

// The pointer is tested at each call, so an engine set later takes effect at once; it is not owned
// here.
FolderEngine& ProtectServices::theEngine() {
    static LibraryEngine library;
    return engine ? *engine : library;
}

ProtectServices& services() {
    static ProtectServices s = [] {
        ProtectServices d;
        d.playSound = [](const QString& path) { support::SupportClass1().OpenSoundFile(path); };
        d.openPath = [](const QString& path, const QString& parameters) {
            if (parameters.isEmpty())
                small_windows::UrlModule::RunUrlFile(path);
            else
                small_windows::UrlModule::RunUrlFileEx(path, parameters);
        };
        d.workRoot = [] {
            // Callers append names directly: without the slash, "/work" and "Decode" would become
            // "/workDecode".
            QString w = platform::workFolder();
            if (!w.endsWith(QLatin1Char('/'))) w += QLatin1Char('/');
            return w;
        };
        return d;
    }();
    return s;
}

}  // namespace protect
