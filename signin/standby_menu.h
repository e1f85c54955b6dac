#pragma once
// MenuOnly: the window that carries the standby menu "jochu" (jo_) and is
// never shown. The standby window pops the menu up; FormMenuJochu carries
// out its items.
#include <QWidget>

class QAction;
class QMenu;

namespace signin {

class MenuOnly : public QWidget {
    Q_OBJECT
public:
    // The one menu window, loaded on first use: the check marks follow the
    // standby window.
    static MenuOnly* instance();
    static MenuOnly* loaded();
    static void unload();
    ~MenuOnly() override;

    // Carries out item index of the menu (StandbyAction); any other index
    // only unloads this window.
    void FormMenuJochu(int index);

    QMenu* jo_ = nullptr;
    // Item index (1-10) of the array JOCHU_.
    QAction* JOCHU_(int index) const;

private:
    MenuOnly();
    void report(const std::exception& e);
};

}  // namespace signin
