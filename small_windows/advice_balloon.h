#pragma once
// InfoWindow: the advice balloon: a small window without a title bar that
// shows one security warning with its alert level. Callers fill it with
// InfoSecu and show it; the user drags it by its body.
#include <QPoint>
#include <QWidget>
#include <cstdint>

class QLabel;

namespace small_windows {

class InfoWindow : public QWidget {
    Q_OBJECT
public:
    // The one balloon, created (place restored) on first use.
    static InfoWindow* instance();
    // The balloon when it exists, else nullptr.
    static InfoWindow* loaded();
    // Saves its place and releases it.
    static void unload();

    // Shows message in the balloon with the level text "Lv" and the level;
    // levels 1 to 6 colour the balloon by their rank, others leave the
    // colours as they are. Does not show the window.
    void InfoSecu(const QString& message, int16_t level);

    QLabel* Label2 = nullptr;  // "警戒度"
    QLabel* Label3 = nullptr;  // level text
    QLabel* Label4 = nullptr;  // the message

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    InfoWindow();
    bool dragging_ = false;
    QPoint dragOffset_;
};

}  // namespace small_windows
