#pragma once

namespace taxi {

// The six short sounds of the client, by what they announce. Services ask for one; the
// window's player plays it (values are the sounds' numbers in the audio folder's order).
enum class Sound : int {
    Beep = 0,  // order states 7 and 8; a message that goes to the inbox
    Alert = 1, // every other order state; a message shown at once; a scheduled order due
    Click = 2, // played on its own player so that it never cuts another sound off
    Connect = 3,
    Disconnect = 4, // a car announced for the order
    Order = 5,
};
inline constexpr int SoundCount = 6;

} // namespace taxi
