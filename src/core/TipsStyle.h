#pragma once

namespace taxi {

// How the tips strip over the map is coloured. Services say which; the map screen paints it.
enum class TipsStyle {
    Unchanged, // keeps the colours it has (and hides the strip with a blank text)
    Black,     // white on black: hints, the nearest car's time
    Orange,    // black on orange: the countdown to the car, a filter that matches nothing
    Green,     // black on green: the cars the radar found
};

} // namespace taxi
