#pragma once
// The key state kept across the records of a batch: the state right after
// the password check block, so every record of the batch starts from it and
// differs only by its own random value. It is used only when it was filled
// for the same password: a keyed digest of the password is kept beside it.
#include <QByteArray>
#include <cstdint>

#include "engine/key_stream.h"

namespace engine {

class BatchKeyState {
public:
    // 0 off, 1 batch requested, 2 batch under way. Set by the drivers and
    // the wizards; the record codec never touches it.
    uint8_t flag = 0;

    // Stores the state after the check block for this password.
    void store(const QByteArray& passwordBytes, const KeyStreamState& state,
               const CheckBlock& check);
    // True when the cache was filled for these password bytes.
    bool holds(const QByteArray& passwordBytes) const;
    // Loads the cached state (only valid when holds() is true).
    void load(KeyStreamState& state, CheckBlock& check) const;
    // Erases the table and the check block and drops the filled mark.
    void erase();

    bool filled() const { return filled_; }

private:
    QByteArray digest(const QByteArray& passwordBytes) const;

    bool filled_ = false;
    QByteArray digest_;
    KeyStreamState state_;
    CheckBlock check_{};
};

}  // namespace engine
