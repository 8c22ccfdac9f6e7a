// A frame sent from the window's own pixels to the screen as one update:
// another program that looks at the window (a screen grabber, a recorder,
// a compositor) sees the whole frame or the one before it, never the head
// of one step beside the counters of the step before. SDL sends each
// changed rectangle as a request of its own (and a large one in pieces),
// which the window server may carry out with another program's requests
// between them.
#pragma once

#include <SDL_rect.h>
#include <SDL_video.h>

// What this system needs to send a frame whole, as made for one window:
// on X11 the server held for the game's connection alone while the frame's
// requests go, so that nobody else's are carried out between them. In the
// page, its own way of putting the changed rectangles into the canvas
// (SDL's puts the whole canvas every time). Elsewhere nothing.
struct WholeUpdate {
    void* display = nullptr;
    int (*hold)(void* display) = nullptr;
    int (*release)(void* display) = nullptr;
    int (*send)(void* display) = nullptr;
    // Sends the rectangles given (`rects` null: the whole window) in place
    // of SDL's update.
    void (*put)(SDL_Window* window, const SDL_Rect* rects, int count) = nullptr;
};

// How the window's frames go whole; a WholeUpdate that does nothing where
// the system needs nothing, or the means cannot be had.
WholeUpdate PrepareWholeUpdate(SDL_Window* window);

// Sends the window's pixels to the screen as one update: the rectangles
// given, or with none (`rects` null) the whole window.
void UpdateWindowWhole(const WholeUpdate& how, SDL_Window* window, const SDL_Rect* rects, int count);

// Has the window system paint the window black by itself wherever the game
// has sent none of its pixels, from the moment it is shown: on X11 the
// window's background, which the server paints on every part of the window
// it shows anew. True when it will, and the game then sends no black frame
// of its own before its first one (a whole window's pixels, which costs as
// much as a frame); false elsewhere. Before the window is shown.
bool PaintBlackBehindFrames(SDL_Window* window);
