// The main routine's start-up sequence.
#pragma once

void DEMO_InitSound();
[[noreturn]] void DEMO_Run();
