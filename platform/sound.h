#pragma once
#include <QString>

namespace platform {

// Plays a WAV file asynchronously when it exists and a player is available;
// silent otherwise. Never reports an error.
void playSoundAsync(const QString& path);

}  // namespace platform
