#include "platform/path_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QVariant>

namespace platform {
namespace {

const char* const kPathProperty = "shownPath";
// The text shown for that path: a label whose text was set otherwise since
// shows that text instead.
const char* const kTextProperty = "shownPathText";

// Sits on a label given a path and shortens the path again when the
// label's room changes.
class PathElider : public QObject {
public:
    static constexpr const char* kName = "pathElider";

    explicit PathElider(QLabel* label) : QObject(label), label_(label) {
        setObjectName(QString::fromLatin1(kName));
        label->installEventFilter(this);
    }

    // A label whose text was set otherwise since keeps that text, unless
    // showPath gives it a path again (given).
    void refresh(bool given) {
        if (!given && label_->property(kTextProperty).toString() != label_->text()) return;
        const QString path = label_->property(kPathProperty).toString();
        const int width = labelTextWidth(label_);
        const QString text = width > 0 ? elidedPath(path, label_->fontMetrics(), width) : path;
        label_->setProperty(kTextProperty, text);
        if (label_->text() != text) label_->setText(text);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::FontChange:
            case QEvent::StyleChange:
                refresh(false);
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    QLabel* label_;
};

}  // namespace

int labelTextWidth(const QLabel* label) {
    int indent = label->indent();
    if (indent < 0) indent = label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    return label->contentsRect().width() - 2 * label->margin() - indent;
}

QString elidedPath(const QString& path, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(path) <= width) return path;
    // The last part, with the "/" that may end a folder's path.
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == QLatin1Char('/')) --end;
    const qsizetype cut = end > 0 ? path.lastIndexOf(QLatin1Char('/'), end - 1) : -1;
    if (cut >= 0) {
        const QString folder = path.left(cut + 1);
        const QString name = path.mid(cut + 1);
        int room = width - fm.horizontalAdvance(name);
        // Widths of parts need not add up exactly (kerning): the folder
        // part gets less room until the whole fits.
        while (room > 0) {
            const QString head = fm.elidedText(folder, Qt::ElideMiddle, room);
            if (head.isEmpty()) break;
            const QString text = head + name;
            const int over = fm.horizontalAdvance(text) - width;
            if (over <= 0) return text;
            room -= over;
        }
    }
    return fm.elidedText(path, Qt::ElideMiddle, width);
}

void showPath(QLabel* label, const QString& path) {
    if (!label) return;
    label->setProperty(kPathProperty, path);
    label->setToolTip(path);
    // In a layout the label may be narrower than its path.
    if (label->minimumWidth() == 0) label->setMinimumWidth(1);
    auto* elider = label->findChild<PathElider*>(QString::fromLatin1(PathElider::kName), Qt::FindDirectChildrenOnly);
    if (!elider) elider = new PathElider(label);
    elider->refresh(true);
}

QString shownPath(const QLabel* label) {
    if (!label) return {};
    const QVariant path = label->property(kPathProperty);
    if (!path.isValid() || label->property(kTextProperty).toString() != label->text()) return label->text();
    return path.toString();
}

}  // namespace platform
