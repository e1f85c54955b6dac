#pragma once
// The point sizes the font window lists (the standard sizes of a scalable
// font). A size stored in the settings or typed into the font window that
// lies outside them is held to them: 9e18 points would leave a control's
// text unreadable.

namespace support {

constexpr double FontPointsMin = 6;
constexpr double FontPointsMax = 72;

}  // namespace support
