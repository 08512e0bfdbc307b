// The web backend's own operations, shared by its files (web_*.cpp) and
// never included outside platform/.  WEB_ names the page's side of the
// backend: the browser clock, the page's audio and the canvas.
#pragma once

#include <cstdint>

// Milliseconds of the page's monotonic clock.
double WEB_NowMs();
// Fires every refresh tick whose deadline has passed on the browser clock.
void WEB_CatchUpTicks();
// Hands control to the page for `milliseconds` (0: just let it run its
// events), first drawing a changed picture and topping up the audio.
void WEB_Yield(double milliseconds);
// Draws display memory through the DAC on the canvas when it changed.
void WEB_DrawIfChanged();
// Keeps the page's audio output supplied ahead of what is being heard.
void WEB_FeedAudio();

// Exported to the page's script.
extern "C" {
// A key press from the page, as a character code (Esc 27, Enter 13, ...).
void WEB_Key(int code);
// The page asks the show to end (the stop button, the page closing).
void WEB_RequestQuit(int exitCode);
// The picture's place on an area of outputW x outputH device pixels, laid
// out for the --scale mode as the window lays out its own: five ints, the
// box's x, y, width and height, and the mode (0 sharp, 1 pixel, 2 smooth).
// From then on the pictures handed to the canvas are drawn at the box's
// size by that plan (smooth: the 320x200 picture, for the browser to
// scale), and the last picture is handed over again.
void WEB_ScaleLayout(int outputW, int outputH, int* layout);
// The tick a --from seek arrived at and the page began to show the show;
// 0 before then and without a seek.
uint32_t WEB_SeekArrival();
// The refresh ticks fired so far.
uint32_t WEB_FrameCount();
}
