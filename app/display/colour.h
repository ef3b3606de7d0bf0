// Colours as the labels keep them: red in the low byte, then green, then blue (0x00BBGGRR), the layout the
// window's colour values have always had. Written with rgb() so a reader sees the channels.
#pragma once

namespace lunvek {

constexpr int rgb(int red, int green, int blue) {
    return red | (green << 8) | (blue << 16);
}

}  // namespace lunvek
