#pragma once
// The window as designed, in pixels at 96 pixels per inch: the one home of its caption, its
// font, its size and its controls' places, for every toolkit that draws it.
#include <string>
#include <string_view>

namespace quillmate::app {

struct Place {
    int left;
    int top;
    int width;
    int height;
};

inline constexpr std::string_view kWindowCaption = "Quillmate, Version 0.2";
inline constexpr int kWindowLeft = 213;
inline constexpr int kWindowTop = 126;
inline constexpr int kClientWidth = 425;
inline constexpr int kClientHeight = 249;

inline constexpr std::string_view kFontFace = "MS Sans Serif";
inline constexpr int kFontPoints = 8;
// The font's line height in the design: a window drawn with another font (a system's own, or
// at another DPI) scales every length by its font's line height over this one.
inline constexpr int kDesignTextHeight = 13;

inline constexpr std::string_view kLabelCaption = "Comport:";
inline constexpr std::string_view kStartCaption = "Start";

inline constexpr Place kLabelPlace{8, 13, 42, 13};
inline constexpr Place kSelectorPlace{56, 10, 81, 21};
inline constexpr Place kStartPlace{144, 8, 273, 25};
inline constexpr Place kLogPlace{8, 40, 409, 177};
inline constexpr Place kProgressPlace{8, 224, 409, 17};

inline constexpr int kProgressMax = 100;
inline constexpr unsigned char kConfirmedGreen[3] = {0, 192, 0};  // the log's colour after a confirmed re-flash

// The selector's items: "Auto", then "COM1:" to "COM255:", so that an item's index is its
// COM number.
inline constexpr int kSelectorItems = 256;
inline std::string selectorItem(int index) { return index == 0 ? "Auto" : "COM" + std::to_string(index) + ":"; }

}  // namespace quillmate::app
