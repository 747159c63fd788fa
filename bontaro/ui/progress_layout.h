// The fixed layout of the progress window in twips (1/1440 inch), its colours and font, and
// the mapping of twips to pixels at 96 dots per inch (15 twips per pixel).
#pragma once

#include <cmath>
#include <cstdint>

namespace bontaro {
namespace ui {

struct TwipsRect {
  int32_t left, top, width, height;
};

struct Rgb {
  uint8_t red, green, blue;
};

inline constexpr int32_t kProgressClientWidthTwips = 6945;
inline constexpr int32_t kProgressClientHeightTwips = 1305;
// Label with the description, on the window.
inline constexpr TwipsRect kDescriptionRect{150, 60, 6600, 285};
// Frame around bar and percentage, on the window; the next two are relative to it.
inline constexpr TwipsRect kFrameRect{120, 495, 6675, 585};
inline constexpr TwipsRect kPercentRect{45, 180, 6600, 285};
// The bar at 100 %; its width follows the progress.
inline constexpr TwipsRect kBarRect{30, 120, 6615, 450};
inline constexpr double kFullBarTwips = 6615;

inline constexpr Rgb kProgressBackground{64, 64, 64};
inline constexpr Rgb kProgressBar{0, 0, 128};
inline constexpr Rgb kProgressText{255, 255, 255};
inline constexpr int32_t kProgressFontPoints = 12;  // bold

inline constexpr int32_t kTwipsPerPixel = 15;

// Pixels for a length in twips, to the nearest pixel.
inline int32_t TwipsToPixels(double twips) {
  return static_cast<int32_t>(std::lround(twips / kTwipsPerPixel));
}
// Pixels for a font size in points (1 point = 20 twips).
inline int32_t PointsToPixels(int32_t points) {
  return TwipsToPixels(points * 20.0);
}

}  // namespace ui
}  // namespace bontaro
