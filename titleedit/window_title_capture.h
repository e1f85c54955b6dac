#pragma once
// Records the title of another program's window: for five seconds it reads
// the caption of the foreground window over and over, so that the user can
// bring the target window to the front meanwhile. The title kept is the
// last one read before the time ran out.
#include <QString>
#include <functional>

namespace platform {
class Desktop;
}

namespace titleedit {

class WindowTitleCapture {
public:
    static constexpr double Seconds = 5.0;

    explicit WindowTitleCapture(platform::Desktop& desktop) : desktop_(desktop) {}

    // Reads until the time is up or keepGoing says no; after each read
    // progress gets the part of the time gone by (0 to 100) and the title.
    // Returns the last title read ("" when none was).
    QString run(const std::function<void(int percent, const QString& title)>& progress,
                const std::function<bool()>& keepGoing = {});

private:
    platform::Desktop& desktop_;
};

}  // namespace titleedit
