#include "library/password_mask.h"

#include <algorithm>

#include "library/data_field.h"
#include "library/program_state.h"
#include "library/title_record.h"

namespace library {
namespace {

constexpr int PasswordKind = 1;
constexpr int OldPasswordKind = 7;
const QString kCrLf = QStringLiteral("\r\n");

// A tag line of the kind: open tag, label, close tag and nothing else.
bool isTagLine(const QString& line, int kind) {
    const auto& tags = library::programState().TagPairs;
    const QString& open = tags[0][kind - 1];
    const QString& close = tags[1][kind - 1];
    return line.size() >= open.size() + close.size() && line.startsWith(open) && line.endsWith(close);
}

// The value under every password and old-password tag line.
void taggedValues(const QString& text, QVector<SecretValue>& values) {
    int start = 0;
    bool valueLine = false;
    while (start <= text.size()) {
        int end = int(text.indexOf(kCrLf, start));
        const bool last = end < 0;
        if (last) end = int(text.size());
        const QString line = text.mid(start, end - start);
        if (valueLine) {
            values.append(SecretValue{start, end - start});
            valueLine = false;
        } else if (!last && (isTagLine(line, PasswordKind) || isTagLine(line, OldPasswordKind))) {
            // A tag line as the very last line has no value line after it.
            valueLine = true;
        }
        if (last) break;
        start = end + 2;
    }
}

// What the readers return: the password as the password reader and the
// item reader find it, and the old password.
void readerValues(const QString& text, QVector<SecretValue>& values) {
    auto add = [&values](int pos, int len, int notFound) {
        if (notFound == 0) values.append(SecretValue{pos, len});
    };
    int pos = 0, len = 0, notFound = 0;
    QString probe = text;
    PassModule1::GetPasswordItem(probe, pos, len, notFound);
    add(pos, len, notFound);
    for (int kind : {PasswordKind, OldPasswordKind}) {
        probe = text;
        PassModule1::GetDataItem(probe, pos, len, kind, notFound);
        add(pos, len, notFound);
    }
}

// Box positions (LF line ends) of positions in a CR LF text.
int boxPosition(const QString& text, int pos) { return pos - int(text.left(pos).count(kCrLf)); }

}  // namespace

QVector<SecretValue> SecretValues(const QString& text) {
    QVector<SecretValue> values;
    taggedValues(text, values);
    readerValues(text, values);
    std::sort(values.begin(), values.end(), [](const SecretValue& a, const SecretValue& b) {
        return a.pos != b.pos ? a.pos < b.pos : a.len > b.len;
    });
    // Every value is a whole line: values at one place are the same line.
    QVector<SecretValue> once;
    for (const SecretValue& v : values)
        if (once.isEmpty() || v.pos >= once.last().pos + once.last().len + (once.last().len == 0 ? 1 : 0))
            once.append(v);
    return once;
}

MaskedText MaskWithValues(const QString& kind, const QString& text) {
    MaskedText out;
    QVector<SecretValue> values;
    if (kind == SecretKeyTitleKind) values.append(SecretValue{0, int(text.size())});
    else values = SecretValues(text);
    int from = 0;
    for (const SecretValue& v : values) {
        if (v.len == 0) continue;
        out.shown += text.mid(from, v.pos - from);
        out.hidden.append(HiddenValue{int(out.shown.size()), text.mid(v.pos, v.len)});
        out.shown += PasswordMask;
        from = v.pos + v.len;
    }
    out.shown += text.mid(from);
    // Mask-shaped text that was in the data already stands for itself, so
    // that it is not taken for a mask whose value is lost.
    QVector<HiddenValue> all;
    int h = 0;
    for (int at = int(out.shown.indexOf(PasswordMask)); at >= 0;) {
        while (h < out.hidden.size() && out.hidden[h].pos < at) all.append(out.hidden[h++]);
        if (h < out.hidden.size() && out.hidden[h].pos == at) {
            all.append(out.hidden[h++]);
        } else {
            all.append(HiddenValue{at, PasswordMask});
        }
        at = int(out.shown.indexOf(PasswordMask, at + PasswordMask.size()));
    }
    while (h < out.hidden.size()) all.append(out.hidden[h++]);
    out.hidden = all;
    return out;
}

QString MaskSecrets(const QString& text) { return MaskWithValues(QString(), text).shown; }

QString MaskTitleData(const QString& kind, const QString& text) { return MaskWithValues(kind, text).shown; }

// ------------------------------------------------------------ MaskTracker

void MaskTracker::reset(const QString& shown, const QVector<HiddenValue>& hidden, const QString& boxText) {
    clear();
    text_ = boxText;
    for (const HiddenValue& h : hidden) masks_.append(Mask{boxPosition(shown, h.pos), h.value});
}

void MaskTracker::clear() {
    insert_ = Insert{};
    text_.clear();
    masks_.clear();
    removed_.clear();
    pieces_.clear();
    earlier_.clear();
}

QVector<HiddenValue> MaskTracker::masksIn(int from, int to) const {
    const int maskLen = int(PasswordMask.size());
    QVector<HiddenValue> out;
    if (!pieces_.isEmpty() && std::any_of(pieces_.cbegin(), pieces_.cend(), [&](const Piece& p) {
            return p.pos < to && p.pos + p.len > from;
        }))
        return out;  // a broken mask in the span: it carries nothing
    for (const Mask& m : masks_)
        if (m.pos >= from && m.pos + maskLen <= to && text_.mid(m.pos, maskLen) == PasswordMask)
            out.append(HiddenValue{m.pos - from, m.value});
    return out;
}

void MaskTracker::expectInsert(const QString& boxText, const QVector<HiddenValue>& masks) {
    insert_ = Insert{true, boxText, {}};
    for (const HiddenValue& h : masks) insert_.masks.append(Mask{h.pos, h.value});
}

void MaskTracker::endInsert() { insert_ = Insert{}; }

void MaskTracker::follow(const QString& boxText, int pos, int removed, int added) {
    const int maskLen = int(PasswordMask.size());
    // An insert from the clipboard or a drop is this change.
    const Insert inserted = insert_;
    insert_ = Insert{};
    // The document may report more than the text holds (its closing
    // paragraph), or a span that does not fit: then the change is the part
    // between the common beginning and end of the two texts.
    pos = std::clamp(pos, 0, int(text_.size()));
    removed = std::clamp(removed, 0, int(text_.size()) - pos);
    added = std::clamp(added, 0, int(boxText.size()) - pos);
    if (text_.size() - removed + added != boxText.size() ||
        QStringView(text_).left(pos) != QStringView(boxText).left(pos)) {
        int prefix = 0;
        const int shorter = int(std::min(text_.size(), boxText.size()));
        while (prefix < shorter && text_[prefix] == boxText[prefix]) ++prefix;
        int suffix = 0;
        while (suffix < shorter - prefix && text_[text_.size() - 1 - suffix] == boxText[boxText.size() - 1 - suffix])
            ++suffix;
        pos = prefix;
        removed = int(text_.size()) - prefix - suffix;
        added = int(boxText.size()) - prefix - suffix;
    }
    const QString removedText = text_.mid(pos, removed);
    const QString addedText = boxText.mid(pos, added);
    if (removedText == addedText && !inserted.active) {
        text_ = boxText;
        return;  // a change of format only
    }
    if (pieces_.isEmpty() && !masks_.isEmpty()) {
        earlier_.append(Earlier{text_, masks_});
        if (earlier_.size() > 64) earlier_.removeFirst();
    }
    text_ = boxText;

    // What is left of a span [from, to) of the old text after the change:
    // the parts before and after it, in the new text's places.
    QVector<Piece> pieces;
    const auto keepRest = [&](int from, int to) {
        if (pos + removed <= from) {
            pieces.append(Piece{from + added - removed, to - from});
        } else if (pos >= to) {
            pieces.append(Piece{from, to - from});
        } else {
            if (pos > from) pieces.append(Piece{from, pos - from});
            if (pos + removed < to) pieces.append(Piece{pos + added, to - (pos + removed)});
        }
    };
    // A block moved within the changed span (dragged with the mouse: the box
    // reports taking it out and putting it in as one change) leaves the
    // span's old text turned round at `turn`. The span is tried as it came
    // and widened to whole lines (the least change may cut through the
    // moved lines where they begin or end alike). Only a turn that nothing
    // else explains is followed.
    int turn = -1, inner = pos, innerLen = removed;
    const auto findTurn = [&](int from, int to) {
        // The box's text around the change is the same before and after it.
        const QString before = boxText.mid(from, pos - from) + removedText + boxText.mid(pos + added, to - pos - added);
        const QString after = boxText.mid(from, to - from);
        const QString twice = before + before;
        const int k = int(twice.indexOf(after, 1));
        if (k <= 0 || k >= before.size()) return false;
        const int other = int(twice.indexOf(after, k + 1));
        if (other >= 0 && other < before.size()) return false;
        turn = k;
        inner = from;
        innerLen = to - from;
        return true;
    };
    if (removed == added && removed > 1 && !findTurn(pos, pos + removed)) {
        const int from = int(boxText.lastIndexOf(QLatin1Char('\n'), pos - 1)) + 1;
        int to = pos + removed;
        if (boxText[to - 1] != QLatin1Char('\n')) {
            const int next = int(boxText.indexOf(QLatin1Char('\n'), to));
            to = next < 0 ? int(boxText.size()) : next + 1;
        }
        if (from < pos || to > pos + removed) findTurn(from, to);
    }
    // The places of the characters [from, to) of the turned span after the
    // change: one piece, or two where the turn cuts them.
    const auto turned = [&](int from, int to) {
        QVector<Piece> out;
        const int cut = inner + turn;
        if (from < cut) out.append(Piece{from + innerLen - turn, std::min(to, cut) - from});
        if (to > cut) out.append(Piece{std::max(from, cut) - turn, to - std::max(from, cut)});
        return out;
    };
    // Characters before and after the turned span keep their places.
    const auto placed = [&](int from, int to) {
        QVector<Piece> out;
        const int end = inner + innerLen;
        if (from < inner) out.append(Piece{from, std::min(to, inner) - from});
        if (from < end && to > inner) out += turned(std::max(from, inner), std::min(to, end));
        if (to > end) out.append(Piece{std::max(from, end), to - std::max(from, end)});
        std::sort(out.begin(), out.end(), [](const Piece& a, const Piece& b) { return a.pos < b.pos; });
        for (int i = int(out.size()) - 1; i > 0; --i) {
            if (out[i - 1].pos + out[i - 1].len != out[i].pos) continue;
            out[i - 1].len += out[i].len;
            out.removeAt(i);
        }
        return out;
    };
    const auto inSpan = [&](int from, int to) { return turn > 0 && from < inner + innerLen && to > inner; };
    for (const Piece& p : pieces_) {
        if (inSpan(p.pos, p.pos + p.len)) pieces += placed(p.pos, p.pos + p.len);
        else keepRest(p.pos, p.pos + p.len);
    }

    QVector<Mask> kept;
    Removed gone{pos, removedText, {}};
    for (const Mask& m : masks_) {
        const int end = m.pos + maskLen;
        if (inSpan(m.pos, end)) {
            const QVector<Piece> now = placed(m.pos, end);
            if (now.size() == 1) kept.append(Mask{now.first().pos, m.value});
            else if (m.value != PasswordMask) pieces += now;
        } else if (pos + removed <= m.pos) {
            kept.append(Mask{m.pos + added - removed, m.value});  // before the mask
        } else if (pos >= end) {
            kept.append(m);  // after the mask
        } else if (removed > 0 && pos <= m.pos && pos + removed >= end) {
            gone.masks.append(Mask{m.pos - pos, m.value});  // removed whole
        } else if (m.value != PasswordMask) {
            // The user typed into the mask or removed part of it: it stands
            // for nothing now, and what is left of it is no value either.
            keepRest(m.pos, end);
        }
    }
    std::sort(kept.begin(), kept.end(), [](const Mask& a, const Mask& b) { return a.pos < b.pos; });
    masks_ = kept;
    pieces_.clear();
    for (const Piece& p : pieces)
        if (p.len > 0) pieces_.append(p);
    if (!gone.masks.isEmpty()) {
        removed_.append(gone);
        if (removed_.size() > 64) removed_.removeFirst();
    }
    // A removed text put back whole (moved with the mouse, cut and pasted,
    // or undone) brings its masks with it. A bare mask elsewhere is not
    // enough: it may as well be a copy of another item's mask.
    // An insert brings the masks its source carried and nothing else: a
    // mask pasted where another was removed is not that other one.
    if (inserted.active) {
        if (addedText == inserted.text) {
            for (const Mask& m : inserted.masks) masks_.append(Mask{pos + m.pos, m.value});
            std::sort(masks_.begin(), masks_.end(), [](const Mask& a, const Mask& b) { return a.pos < b.pos; });
        }
        return;
    }
    const bool distinctive = std::any_of(addedText.cbegin(), addedText.cend(), [](QChar c) {
        return c != QLatin1Char('?') && !c.isSpace();
    });
    for (int i = int(removed_.size()) - 1; i >= 0; --i) {
        if (removed_[i].text != addedText || (!distinctive && removed_[i].at != pos)) continue;
        for (const Mask& m : removed_[i].masks) masks_.append(Mask{pos + m.pos, m.value});
        std::sort(masks_.begin(), masks_.end(), [](const Mask& a, const Mask& b) { return a.pos < b.pos; });
        removed_.removeAt(i);
        break;
    }
    // An edit that broke a mask, taken back (undone, or the character typed
    // again): the box holds an earlier text again, whose masks stood whole
    // at the very places they stand now. Only where the masks are broken: a
    // text that items moved whole have made equal to an earlier one keeps
    // the values that moved with them.
    if (!pieces_.isEmpty() || !unmask(text_).unmatched.isEmpty()) {
        for (int i = int(earlier_.size()) - 1; i >= 0; --i) {
            if (earlier_[i].text != text_) continue;
            masks_ = earlier_[i].masks;
            pieces_.clear();
            earlier_.resize(i);
            break;
        }
    }
}

MaskTracker::Unmasked MaskTracker::unmask(const QString& boxText) const {
    const int maskLen = int(PasswordMask.size());
    QVector<Mask> live;
    for (const Mask& m : masks_)
        if (boxText.mid(m.pos, maskLen) == PasswordMask) live.append(m);
    std::sort(live.begin(), live.end(), [](const Mask& a, const Mask& b) { return a.pos < b.pos; });

    Unmasked out;
    // A mask-shaped text that no live mask covers stands for no value.
    QString rest = boxText;
    for (const Mask& m : live) rest.replace(m.pos, maskLen, QString(maskLen, QChar(0)));
    for (int at = int(rest.indexOf(PasswordMask)); at >= 0; at = int(rest.indexOf(PasswordMask, at + maskLen)))
        out.unmatched.append(at);
    for (const Piece& p : pieces_)
        if (!out.unmatched.contains(p.pos)) out.unmatched.append(p.pos);
    std::sort(out.unmatched.begin(), out.unmatched.end());

    int from = 0;
    for (const Mask& m : live) {
        if (m.pos < from) continue;
        out.live.append(HiddenValue{m.pos, m.value});
        out.text += boxText.mid(from, m.pos - from).replace(QLatin1Char('\n'), kCrLf) + m.value;
        from = m.pos + maskLen;
    }
    out.text += boxText.mid(from).replace(QLatin1Char('\n'), kCrLf);
    return out;
}

}  // namespace library
