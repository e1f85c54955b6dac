#pragma once
// What the public-key exchange protects, told to each user the first time
// the public-key window opens.
//
// The scheme hides data from casual reading only: its decoding is linear
// in three secret multipliers modulo a public modulus, so the secret key
// follows from the public key alone (guess the secret elements of two rows,
// solve three linear equations). Nothing that matters may travel with it.
#include <QString>

namespace pubkey {

// The notice, as the user reads it.
extern const QString ExchangeNotice;

// Shows the notice unless this user has seen it (settings "TESSALINE",
// "V500", "PUBNOTICE"), and remembers that it was shown.
void ShowExchangeNoticeOnce();

}  // namespace pubkey
