#pragma once
// TvPress: packing of key and message texts (decimal numbers each followed
// by a TAB) into printable text: every 11 symbols (TAB = 0, digit d = d +
// 1, a base-11 number, first symbol most significant) become 6 characters
// of a base-90 number (character code 33 + digit), in lines of 60
// characters, each ended by CR LF.
#include <QString>
#include <functional>

namespace pubkey::TvPress {

// Packs text; text itself is padded with TABs to a multiple of 11
// characters. A character other than a digit or TAB counts as "0".
QString PackKeyText(QString& text);

// Unpacks a packed text given without line breaks. When width is not 0,
// progress(base + Int(width * p / length)) is called for each group at
// position p. The TAB padding is removed down to the single TAB that ends
// the last number.
//
// A text that is not packed key text (a length that is not a multiple of
// 6, a character outside "!".."z", a group above the largest 11-symbol
// value) gives "" and *ok = false.
QString UnpackKeyText(const QString& packed, const std::function<void(int)>& progress = {},
                      int base = 0, int width = 0, bool* ok = nullptr);

}  // namespace pubkey::TvPress
