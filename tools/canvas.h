// An RGBA picture in floating point, with straight (not premultiplied) alpha,
// and the few ways the painters lay colour onto it.
#pragma once

#include <vector>

struct Colour {
    float r;
    float g;
    float b;
    float a;
};

struct Canvas {
    int width;
    int height;
    std::vector<Colour> pixels;
};

// A coverage map the size of a canvas region, values 0 to 1.
struct Mask {
    int width;
    int height;
    std::vector<float> values;
};

Colour Rgb(int r, int g, int b, float a = 1.0f);
Colour Mix(Colour from, Colour to, float t);
Colour Scale(Colour c, float factor);
float Clamp01(float v);
float SmoothStep(float edge0, float edge1, float v);

Canvas MakeCanvas(int width, int height, Colour fill);
Colour& PixelAt(Canvas& canvas, int x, int y);
const Colour& PixelAt(const Canvas& canvas, int x, int y);

// Source-over: lays colour c, weighted by coverage, over what the pixel holds.
void BlendPixel(Canvas& canvas, int x, int y, Colour c, float coverage);
// Adds light to an opaque pixel (stars, glints); clamps at white.
void AddLight(Canvas& canvas, int x, int y, Colour c, float amount);

Mask MakeMask(int width, int height);
float MaskAt(const Mask& mask, int x, int y);
float& MaskRef(Mask& mask, int x, int y);
// Grows the covered area by a disc of the given radius.
Mask DilateMask(const Mask& mask, int radius);
// Three box passes: close enough to a Gaussian for glows.
Mask BlurMask(const Mask& mask, int radius);

struct Point {
    float x;
    float y;
};

// Distance from p to the segment from a to b.
float DistanceToSegment(Point p, Point a, Point b);

// Signed distance from (px, py) to a rounded rectangle; negative inside.
float RoundedRectDistance(float px, float py, float x0, float y0, float x1, float y1, float radius);
void FillRoundedRect(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, Colour fill);
void StrokeRoundedRect(Canvas& canvas, float x0, float y0, float x1, float y1, float radius, float width,
                       Colour stroke);
