#pragma once

// Where every part of the chart frame goes with a full scale of 100, written out once for the
// tests of the coordinates and of the drawn pixels. None of it comes from the code under test.

#include <cstddef>
#include <span>

namespace vesta::chart::test {

// One value of the temperature scale: its label and where the label's corner goes, the height of
// its tick and grid line, and the pixel row that height lands on (nearest, half to even: 142.5
// goes to 142).
struct ScaleRow {
    int value;
    const char* label;
    int labelX;
    int labelY;
    float lineY;
    int row;
    bool grid;
};

// lm35: H = 237 from 0. The label sits at 237 - v / 100 * 237 + 18, the line 6 pixels lower.
inline constexpr ScaleRow kLm35Rows[] = {
    {0, "0", 20, 255, 261.0f, 261, false},  {10, "10", 20, 231, 237.3f, 237, true},
    {20, "20", 20, 208, 213.6f, 214, true}, {30, "30", 20, 184, 189.9f, 190, true},
    {40, "40", 20, 160, 166.2f, 166, true}, {50, "50", 20, 136, 142.5f, 142, true},
    {60, "60", 20, 113, 118.8f, 119, true}, {70, "70", 20, 89, 95.1f, 95, true},
    {80, "80", 20, 65, 71.4f, 71, true},    {90, "90", 20, 42, 47.7f, 48, true},
    {100, "100", 20, 18, 24.0f, 24, true},
};

// lm335: H = 182 from -30.
inline constexpr ScaleRow kLm335Rows[] = {
    {-30, "-30", 20, 255, 260.6f, 261, false}, {-20, "-20", 20, 236, 242.4f, 242, true},
    {-10, "-10", 20, 218, 224.2f, 224, true},  {0, "0", 20, 200, 206.0f, 206, true},
    {10, "10", 20, 182, 187.8f, 188, true},    {20, "20", 20, 164, 169.6f, 170, true},
    {30, "30", 20, 145, 151.4f, 151, true},    {40, "40", 20, 127, 133.2f, 133, true},
    {50, "50", 20, 109, 115.0f, 115, true},    {60, "60", 20, 91, 96.8f, 97, true},
    {70, "70", 20, 73, 78.6f, 79, true},       {80, "80", 20, 54, 60.4f, 60, true},
    {90, "90", 20, 36, 42.2f, 42, true},       {100, "100", 20, 18, 24.0f, 24, true},
};

inline std::span<const ScaleRow> scaleRows(bool anyLm335) {
    if (anyLm335)
        return kLm335Rows;
    return kLm35Rows;
}

// The "°C" label's corner: where a label for 105 would stand (237 - 1.05 * 237 + 18 = 6.15;
// 182 - 1.05 * 182 + 18 = 8.9).
inline constexpr int kUnitLabelX = 6;
inline constexpr int kUnitLabelYLm35 = 6;
inline constexpr int kUnitLabelYLm335 = 9;

// One step of the time scale: the tick's x, and the pixel column it lands on. The step is 586 /
// 24 in single precision, 24.41666603, and each x is i * 24.41666603 + 46 rounded to single
// precision once, written here with all nine digits, so an x worked out from the exact step
// (94.8333359 at step 2, not 94.8333282) does not match.
struct TimeTick {
    int step;
    float x;
    int column;
};

inline constexpr TimeTick kTimeTicks[] = {
    {0, 46.0f, 46},         {1, 70.4166641f, 70},   {2, 94.8333282f, 95},   {3, 119.25f, 119},
    {4, 143.666656f, 144},  {5, 168.083328f, 168},  {6, 192.5f, 192},       {7, 216.916656f, 217},
    {8, 241.333328f, 241},  {9, 265.75f, 266},      {10, 290.166656f, 290}, {11, 314.583313f, 315},
    {12, 339.0f, 339},      {13, 363.416656f, 363}, {14, 387.833313f, 388}, {15, 412.25f, 412},
    {16, 436.666656f, 437}, {17, 461.083313f, 461}, {18, 485.5f, 486},      {19, 509.916656f, 510},
    {20, 534.333313f, 534}, {21, 558.75f, 559},     {22, 583.166626f, 583}, {23, 607.583313f, 608},
    {24, 632.0f, 632},
};

// The minute labels of the even steps, at y 265, each at i * 24.41666603 + 38 without rounding
// the product to single precision. Steps 6 and 18 land just below a half (184.4999962,
// 477.4999886), so 184 and 477; the exact step would give 184.5 and 477.5, half to even 184 and
// 478.
struct MinuteLabel {
    int step;
    const char* text;
    int x;
};

inline constexpr MinuteLabel kMinuteLabels[] = {
    {0, "0", 38},     {2, "25", 87},    {4, "50", 136},   {6, "75", 184},   {8, "100", 233},
    {10, "125", 282}, {12, "150", 331}, {14, "175", 380}, {16, "200", 429}, {18, "225", 477},
    {20, "250", 526}, {22, "275", 575}, {24, "300", 624},
};
inline constexpr int kMinuteLabelY = 265;
inline constexpr int kMinutiX = 648; // 25 * 24.41666603 + 38 = 648.4166

} // namespace vesta::chart::test
