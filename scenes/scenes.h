// The scenes of the show, one source each, run in order by the timeline.
#pragma once

void SCN_IntroScroll();
void SCN_BallScene();
void SCN_BackgroundFadeIn();
void SCN_ZoomAndObject(int alternation);  // 1..4
void SCN_Totem();
void SCN_Twirl();
[[noreturn]] void SCN_Credits();
