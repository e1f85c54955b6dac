#pragma once
// Helpers of the wizard tests: settings, sounds that were played, and
// a modal window answered from the event loop.
#include <QApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "engineui/engine_settings.h"
#include "platform/process_run.h"
#include "platform/settings_store.h"
#include "temp_home.h"

namespace wizardtest {

inline void setSetting(const char* key, const QString& value) {
    platform::SettingsStore().save(engineui::SettingApp, engineui::SectionSetting,
                                   QString::fromLatin1(key), value);
}

// Gives each sound key its own WAV file, so a played file names its key.
inline void setSounds(const QString& home) {
    for (const char* key : engineui::SoundKeys) {
        const QString path = testsupport::writeFile(home + "/snd/" + key + ".wav", "RIFF");
        platform::SettingsStore().save(engineui::SettingApp, engineui::SectionSound,
                                       QString::fromLatin1(key), path);
    }
}

inline bool havePlayer() {
    for (const char* p : {"paplay", "pw-play", "aplay"})
        if (!QStandardPaths::findExecutable(QString::fromLatin1(p)).isEmpty()) return true;
    return false;
}

// The sound keys played while the recorder was installed.
inline QStringList played(const platform::LaunchRecorder& recorder) {
    QStringList keys;
    for (const platform::LaunchRecord& r : recorder.records)
        if (!r.args.isEmpty() && r.args.last().endsWith(QLatin1String(".wav")))
            keys << QFileInfo(r.args.last()).completeBaseName();
    return keys;
}

// Runs `answer` on the first top-level window of that class as soon as the
// event loop shows it (a modal window opened by the code under test).
template <class W>
void whenShown(std::function<void(W*)> answer) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) {
                timer->stop();
                timer->deleteLater();
                answer(found);
                return;
            }
        }
    });
    timer->start();
}

}  // namespace wizardtest
