#include "engine/batch_key_state.h"

#include <QMessageAuthenticationCode>

#include "platform/random.h"

namespace engine {
namespace {

// A key for the password digest, drawn once per process: the digest tells
// whether the cache belongs to a password without keeping anything from
// which the password could be guessed offline.
const QByteArray& digestKey() {
    static const QByteArray key = platform::randomBytes(32);
    return key;
}

}  // namespace

QByteArray BatchKeyState::digest(const QByteArray& passwordBytes) const {
    return QMessageAuthenticationCode::hash(passwordBytes, digestKey(),
                                            QCryptographicHash::Sha256);
}

void BatchKeyState::store(const QByteArray& passwordBytes, const KeyStreamState& state,
                          const CheckBlock& check) {
    state_ = state;
    check_ = check;
    digest_ = digest(passwordBytes);
    filled_ = true;
}

bool BatchKeyState::holds(const QByteArray& passwordBytes) const {
    return filled_ && digest_ == digest(passwordBytes);
}

void BatchKeyState::load(KeyStreamState& state, CheckBlock& check) const {
    state = state_;
    check = check_;
}

void BatchKeyState::erase() {
    state_.wipe();
    check_.fill(0);
    digest_.fill('\0');
    digest_.clear();
    filled_ = false;
}

}  // namespace engine
