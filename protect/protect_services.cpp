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

BusyFlag::BusyFlag() { support::SupportClass1().SaveSystemValue(BusyName, QStringLiteral("1")); }

BusyFlag::~BusyFlag() { support::SupportClass1().SaveSystemValue(BusyName, QString()); }

namespace {

// Counts the message boxes shown while it is installed and passes them on.
class CountingMessageBoxes : public platform::MessageBoxes {
public:
    CountingMessageBoxes() : previous_(platform::messageBoxes()) { platform::setMessageBoxes(this); }
    ~CountingMessageBoxes() override { platform::setMessageBoxes(previous_); }
    int messageBox(const QString& text, int style, const QString& caption) override {
        ++messages;
        return previous_ ? previous_->messageBox(text, style, caption)
                         : platform::dialogs().messageBox(text, style, caption);
    }
    int messages = 0;

private:
    platform::MessageBoxes* previous_;
};

}  // namespace

int16_t RunEngine(FolderEngine& engine, EngineCall& call, bool* spoke) {
    BusyFlag busy;
    CountingMessageBoxes counting;
    const int16_t status = engine.EncodeForFile(call);
    if (spoke) *spoke = counting.messages > 0;
    return status;
}

void ReachedStep(const char* step) {
    if (services().reached) services().reached(QString::fromLatin1(step));
}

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
            QString w = platform::workFolder();
            if (!w.endsWith(QLatin1Char('/'))) w += QLatin1Char('/');
            return w;
        };
        return d;
    }();
    return s;
}

}  // namespace protect
