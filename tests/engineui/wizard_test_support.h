#pragma once
// Helpers of the wizard tests: settings, sounds that were played, and
// a modal window answered from the event loop.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "engineui/engine_settings.h"
#include "engineui/label_bar.h"
#include "platform/window_adapter.h"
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

// Moves a real pointer (QTest mouse events through the window, as a user
// moves it) over each button and tab of a wizard's label bar: the hovered
// label turns yellow (the shown page's tab cyan) with its hint, and stays so
// through a tick of the bar's timer; off the bar the window puts it at rest.
// hints: the status-bar texts of the buttons then the tabs; hint == nullptr
// when the window has none.
inline void hoverWithThePointer(QWidget* window, engineui::LabelBar* bar, const QList<QLabel*>& buttons,
                                const QList<QLabel*>& tabs, int shownPage, QLabel* hint = nullptr,
                                const QStringList& hints = {}) {
    const int32_t face = platform::SystemColor(15);
    const auto moveTo = [window](QWidget* w, QPoint p) {
        QTest::mouseMove(window, w->mapTo(window, p));
        QCoreApplication::processEvents();
    };
    const QList<QLabel*> labels = buttons + tabs;
    for (int i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]->objectName().toStdString());
        const bool button = i < buttons.size();
        const int index = button ? i : i - int(buttons.size());
        moveTo(labels[i], labels[i]->rect().center());
        moveTo(labels[i], labels[i]->rect().center() + QPoint(3, 1));
        EXPECT_EQ(button ? bar->HoverButtonIndex : bar->HoverTabIndex, index);
        const int32_t hovered = !button && index == shownPage ? 0xFFFF00 : 0x00FFFF;
        EXPECT_EQ(platform::backColor(labels[i]), hovered);
        EXPECT_TRUE(labels[i]->font().bold());
        if (hint) EXPECT_EQ(hint->text(), hints.value(i));
        bar->tick();
        EXPECT_EQ(platform::backColor(labels[i]), hovered) << "the timer keeps the hover under the pointer";
    }
    // Off the bar, over the window itself (a point no control covers).
    QPoint free(-1, -1);
    for (int y = window->height() - 1; y >= 0 && free.x() < 0; y -= 4)
        for (int x = window->width() - 1; x >= 0; x -= 4)
            if (!window->childAt(x, y)) {
                free = QPoint(x, y);
                break;
            }
    ASSERT_GE(free.x(), 0);
    moveTo(window, free);
    EXPECT_EQ(bar->HoverButtonIndex, -1);
    EXPECT_EQ(bar->HoverTabIndex, -1);
    for (QLabel* b : buttons) EXPECT_EQ(platform::backColor(b), face);
    if (hint) EXPECT_EQ(hint->text(), "");
}

}  // namespace wizardtest
