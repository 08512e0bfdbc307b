// The asset manifest: every picture, the animation and the six meshes, read
// in one fixed order with the exits each group takes on a failure.
#pragma once

void DEMO_LoadAssets();
