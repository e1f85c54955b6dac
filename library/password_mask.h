#pragma once
// Masking of the secret items of a data field. A value is secret when the
// password reader or the old-password reader returns it (the readers that
// transfers, the password editor and the main window use) or when it
// stands under a password or old-password tag line; every such value is
// shown as PasswordMask. An empty value is shown as it is.
//
// While a masked text is being edited, MaskTracker keeps each mask tied to
// its true value by the mask's place in the edited text, so that renaming,
// moving or deleting items never puts one item's secret under another, and
// a mask whose value it cannot tell is reported instead of being stored.
#include <QString>
#include <QVector>

namespace library {

// The kind of the titles whose whole data field is a secret key.
inline const QString SecretKeyTitleKind = QStringLiteral("Vi2000 秘密鍵");

// One secret value of a data field: where its value line sits (0-based
// position and length in the text).
struct SecretValue {
    int pos = 0;
    int len = 0;
};

// The secret values of `text`, in text order, each once.
QVector<SecretValue> SecretValues(const QString& text);

// `text` with each non-empty secret value replaced by PasswordMask.
QString MaskSecrets(const QString& text);
// The text a title of the kind shows under masking: a secret-key title's
// whole data field is one secret; other titles mask their secret items.
QString MaskTitleData(const QString& kind, const QString& text);

// A mask of a shown text and the true text behind it.
struct HiddenValue {
    int pos = 0;  // where the mask starts in the shown text
    QString value;
};
struct MaskedText {
    QString shown;
    QVector<HiddenValue> hidden;
};
// MaskTitleData with the value behind every mask of the shown text; a
// mask-shaped text that was there already stands for itself.
MaskedText MaskWithValues(const QString& kind, const QString& text);

// Follows the edits of a box that shows a masked text (LF line ends, as
// the boxes hold it) and gives back the true text.
class MaskTracker {
public:
    // The box now shows `shown` (CR LF line ends) with the masks `hidden`;
    // `boxText` is the box's own text of it.
    void reset(const QString& shown, const QVector<HiddenValue>& hidden, const QString& boxText);
    // Nothing in the box is masked.
    void clear();
    // The box text is now `boxText`: at `pos`, `removed` characters were
    // replaced by `added` ones (as the box's document reports a change).
    void follow(const QString& boxText, int pos, int removed, int added);

    // The masks that stand whole in [from, to) of the box text, each with
    // its value, at positions counted from `from`: what a copy of that
    // span carries.
    QVector<HiddenValue> masksIn(int from, int to) const;
    // The next change inserts `boxText` from the clipboard or a drop: the
    // masks it brings are `masks` (positions within it) and no others. A
    // mask inserted that way never takes the value of a mask removed
    // earlier, and one pasted over a mask replaces it.
    void expectInsert(const QString& boxText, const QVector<HiddenValue>& masks);
    // No insert is pending any more (the insert changed nothing).
    void endInsert();
    // The box text this tracker has followed up to now is `boxText`.
    bool sameText(const QString& boxText) const { return text_ == boxText; }

    struct Unmasked {
        QString text;           // the true text, CR LF line ends
        QVector<int> unmatched;  // box positions of masks without a value
        QVector<HiddenValue> live;  // the masks with a value, by box position
    };
    // The true text of `boxText`: each mask that is still where it was put
    // (or was moved whole with its item) gives back its value. A mask that
    // stands for no value is listed in `unmatched`, and so is what is left
    // of a mask that was edited in part (a character typed into it, one
    // taken off its end): the rest of a mask is no password.
    Unmasked unmask(const QString& boxText) const;

private:
    struct Mask {
        int pos = 0;
        QString value;
    };
    struct Removed {
        int at = 0;  // where it was removed
        QString text;
        QVector<Mask> masks;  // positions within text
    };
    // Characters of a mask edited in part, still in the box.
    struct Piece {
        int pos = 0;
        int len = 0;
    };
    // An earlier text of the box whose masks all stood whole, with them.
    struct Earlier {
        QString text;
        QVector<Mask> masks;
    };
    struct Insert {
        bool active = false;
        QString text;
        QVector<Mask> masks;
    };
    QString text_;
    QVector<Mask> masks_;
    Insert insert_;
    QVector<Removed> removed_;
    QVector<Piece> pieces_;
    QVector<Earlier> earlier_;
};

}  // namespace library
