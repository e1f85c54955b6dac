#pragma once
// PassFrm: the password window "パスワード入力" for dropped items: it asks for the
// password and runs the rows of the hidden encryption wizard (confirmation
// box shown) or of the hidden decryption wizard (confirmation box hidden)
// in one batch, plays the result sound and closes on success.
#include <QString>
#include <optional>

#include "engineui/engine_window.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace engineui {

class PassFrm : public EngineWindow {
    Q_OBJECT
public:
    static PassFrm* instance();
    static PassFrm* loaded();

    // Decrypting: the confirmation box hidden.
    bool decrypting() const;

    // Runs the rows of this dropped-path list (NUL, then the paths) instead
    // of a wizard's.
    void setDroppedText(const QString& text);

    void startClicked();  // Command2
    void applyMask();     // Check1

    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QLabel* Label1 = nullptr;

protected:
    void onUnload() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PassFrm();
    std::optional<QString> dropped_;
};

}  // namespace engineui
