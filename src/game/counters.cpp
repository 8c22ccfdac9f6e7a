/*
 * Draws a label, then peels the value's digits off from the highest place down, one tile per
 * place.
 */
#include "counters.h"

namespace {

// Where a counter stands on the screen and how many places it shows.
struct CounterLayout {
    int labelX;
    int firstDigitX;
    int places;
};

constexpr int CounterY = 5;
// Digit tiles are 6 pixels wide, so this leaves a one-pixel gap.
constexpr int DigitAdvance = 7;

constexpr CounterLayout ScoreLayout = {5, 44, 5};
constexpr CounterLayout HpLayout = {580, 600, 4};

void DrawCounter(const CounterLayout& layout, ImageHandle label, int32_t value,
                 const ImageSet& images)
{
    DrawImageAt(layout.labelX, CounterY, label, 1);
    // Ends as the weight of the first digit: 10000 for five places, 1000 for four.
    int32_t placeValue = 1;
    for (int i = 1; i < layout.places; ++i) {
        placeValue *= 10;
    }
    int x = layout.firstDigitX;
    for (int i = 0; i < layout.places; ++i) {
        // With five places 1042 gives 0, 1, 0, 4, 2; the value must fit the places, as digitTiles
        // has ten entries.
        const int32_t digit = value / placeValue;
        DrawImageAt(x, CounterY, images.digitTiles[digit], 1);
        value -= digit * placeValue;
        placeValue /= 10;
        x += DigitAdvance;
    }
}

}  // namespace

void DrawScoreCounter(const GameState& state, const ImageSet& images)
{
    DrawCounter(ScoreLayout, images.score, state.score, images);
}

void DrawHpCounter(const GameState& state, const ImageSet& images)
{
    DrawCounter(HpLayout, images.hp, state.hp, images);
}
