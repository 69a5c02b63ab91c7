#pragma once

// The newest loudness of the capture, as the level meter shows it: level from 0 to 1; the peak is carried along.
struct AudioLevels
{
    float level = 0.0f;
    float peakLevel = 0.0f;
    bool operator==(const AudioLevels&) const = default;
};
