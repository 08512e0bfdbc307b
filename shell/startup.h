// The main routine's start-up sequence.
#pragma once

#include <string>

#include "platform/sound.h"

void DEMO_InitSound();
// The console's two device lines: the device's name, the name of its
// selected card type (types numbered from 1), its port in upper-case
// hexadecimal, its IRQ and its DMA channel.
std::string DEMO_DeviceLines(const SndDeviceInfo& device);
[[noreturn]] void DEMO_Run();
