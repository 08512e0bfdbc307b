// The operations the platform backends offer one another; never included
// outside platform/.  Each prefix names the file that defines it: PLT_
// platform.cpp, SIG_ signals.cpp, TCK_ tick.cpp, HLS_ headless.cpp, DSP_ display.cpp, WIN_
// window.cpp, KBF_ keyboard.cpp, TRM_ terminal.cpp, MIX_ mixer.cpp, WAV_
// wav.cpp, SND_ sound.cpp and sound_kit.cpp, PAC_ pacing.cpp, TIM_
// timebase.cpp.  The backends share state only through these.
// The web page's backend (web_*.cpp, with WEB_ in web.h) defines the TCK_,
// WIN_, TRM_ and SND_ operations for the browser instead.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/sound.h"

// --- platform.cpp: quit requests ---
bool PLT_QuitPending();
// On the show's thread: hands a pending screenshot request to its handler,
// then a pending quit to the quit handler (or ends the process); returns
// only when no quit is pending.
void PLT_TakeQuit();
// The viewer asked for a screenshot of the picture on screen, 320x200
// indices and their DAC (copied at once); safe from any thread.
void PLT_RequestScreenshot(const uint8_t* pixels, const uint8_t* dac);
bool PLT_ScreenshotPending();
// With a window or page: the tick its --from seek arrived at and the show
// went on in real time; 0 before then and without a seek.
uint32_t PLT_SeekArrival();
// Async-signal-safe: asks for the quit with `code` and wakes a blocked read;
// -1, or the code of a quit already pending (which stays).
int PLT_SignalQuit(int code);
// Async-signal-safe: which output files are open, up to the end of their close.
enum class OutputsOpen { None, Files, Video };
OutputsOpen PLT_OutputsOpenFromSignal();
// The descriptor a signal writes to so that a blocked terminal read wakes.
int PLT_WakeDescriptor();
// Headless: hands a fired tick to the registered tick observer.
void PLT_NotifyTick(uint32_t tick);
// Headless: the music as the clock passes it, from `musicSample` (counted
// from the music's start) on; what lies within the seek's window goes to
// the audio file and the audio observer.
void PLT_NotifyAudio(const uint8_t* bytes, uint32_t length, uint64_t musicSample);
// Headless: whether anything takes the rendered music (the audio file or the
// audio observer).  When nothing does, the music is rendered at no volume,
// which spares the mixing of its voices; its course is the same.
bool PLT_HeadlessMusicTaken();
// Serialises SDL subsystem start and stop between the show's thread and the
// window thread.
std::mutex& PLT_SdlLock();

// --- signals.cpp: the handlers of the signals that end the show ---
void SIG_Install();

// --- sound_kit.cpp: the audio output under the kit (SDL's in sound.cpp, the
// page's Web Audio in web_sound.cpp) ---
struct MixFormat;
struct SndOutput {
  bool (*wallClock)();                       // no output plays: the music keeps time by the steady clock (No Sound)
  void (*prepare)(const MixFormat& format);  // a module is about to play in this format
  void (*start)();                           // plays what the mixer renders, from its start
  uint64_t (*heard)();                       // the music's sample heard now
  int64_t (*timeOf)(uint64_t sample, uint64_t heard);  // steady-clock ns at which `sample` is heard
  void (*goLive)(uint64_t sample);                     // the seek's end: plays on from `sample` (MIX_GoLive inside)
  void (*stop)();                                      // fades out, stops the mixer (MIX_Stop inside) and pauses
  void (*close)();                                     // closes the output
};
// Each backend's SND_Init registers its output before any module plays.
void SND_SetOutput(const SndOutput* output);
// Headless, what records the music: the card-type name of the device line
// ("WAV file" or "Video file"), or null when nothing takes it.
const char* SND_HeadlessRecorder();

// --- timebase.cpp: the show's one clock, virtual or real ---
void TIM_Reset(bool headless, bool seeking);
// The real clock runs: a viewer watches (never headless, and only once a seek has arrived).
bool TIM_Live();
void TIM_StartTicks();  // the refresh tick starts: the virtual clock's, or the tick thread
void TIM_WaitTick();    // to the next refresh tick
// A wait for a sync point between two polls: to the next row start of the
// playing music or the next tick, whichever comes first.
void TIM_WaitForMusic(const SndOutput* output, bool playing);
uint64_t TIM_MusicHeard(const SndOutput* output);  // the music's sample being heard now
void TIM_StartMixer(void* xmpContext, const MixFormat& format, const SndOutput* output);
void TIM_StartMusic(const SndOutput* output);
// A present's cost on the virtual clock: a quarter tick under --pace free,
// the rest of the refresh for the pass that closes it.
void TIM_ChargePresent(bool freePacing, bool closesPass);
// Real time: the ticks that fell due while the show computed fire now
// (the page's one thread; the desktop's tick thread needs nothing).
void TIM_CatchUp();
// The seek's switch from the virtual clock to the real one; false when it
// already runs.
bool TIM_GoLive();

// --- tick.cpp: the routines of the refresh tick and the real tick thread ---
void TCK_SetRoutines(SndRoutine beforeRetrace, SndRoutine atRetrace, SndRoutine afterPlayer);
bool TCK_Started();  // SND_SyncToRefresh has run and SND_Close has not
// Calls the registered routines in order and counts the tick; returns its number (1 for the first).
uint32_t TCK_Fire();
uint32_t TCK_Count();
void TCK_StartThread();
void TCK_Stop();
// Real time: sleeps until the next tick, a pending quit, or `deadlineNs`
// (steady-clock nanoseconds; 0 for none) comes first.
void TCK_WaitNext(int64_t deadlineNs = 0);
void TCK_Reset();
// The real tick fires the ticks that fell due (the page's; the thread's own need nothing).
void TCK_CatchUp();
// After each tick of the virtual clock (the page yields to the browser now and then).
void TCK_AfterVirtualTick();

// --- headless.cpp: the virtual clock ---
void HLS_Reset(int rate);
void HLS_StartTicks();         // tick origin = now
void HLS_StartMusic();         // music origin = now
void HLS_WaitTick();           // jump to the next tick
void HLS_ChargeFreePresent();  // a quarter of a tick
void HLS_FinishRefresh();      // to the last sample before the next tick, firing none
void HLS_WaitRowStart();       // jump to the next row start of the music
uint64_t HLS_Now();            // samples since PLT_Init
uint64_t HLS_MusicSample();    // samples since the music started
uint64_t HLS_MusicOrigin();    // the music's start, in samples since PLT_Init
// Scheduled keys remain after the current tick.
bool HLS_KeysAhead();

// --- pacing.cpp: the pacing point's record of presents ---
void PAC_Reset();
// Each present, before its copy.  On the virtual clock it costs a quarter
// tick under --pace free, and the rest of its refresh under refresh pacing.
void PAC_OnPresent();

// --- display.cpp: what the window shows ---
// Copies display memory and DAC as the latest completed refresh tick left
// them, when that differs from the last take.  Pending: changes were made
// during the current tick only; look again after it.
enum class DspTake { Nothing, Taken, Pending };
DspTake DSP_TakeComplete(uint8_t* pixels, uint8_t* dac);
void DSP_MarkChanged();  // the next take copies the state even if nothing changed
void DSP_Reset();

// --- window.cpp: the window thread ---
// Opens the window and starts its thread; on failure fills `error`, and
// `noDisplay` when there is no display to open it on.
bool WIN_Open(std::string* error, bool* noDisplay);
void WIN_Close();
void WIN_Notify();  // display state changed: wake the window thread

// --- keyboard.cpp: the key buffer of graphics mode ---
void KBF_Push(int code);
void KBF_WakeReaders();
void KBF_Reset();

// --- terminal.cpp: the text-mode console ---
void TRM_Save();
void TRM_Restore();
void TRM_RestoreFromSignal();  // async-signal-safe
void TRM_Clear();
bool TRM_KeyWaiting();
// Reads one key; -1 when woken by a quit request.
int TRM_ReadKey();
void TRM_SetCursesActive(bool active);

// --- mixer.cpp: rendered music and the position of each rendered frame ---
struct MixFormat {
  int rate;
  bool stereo;
  bool bits16;
};
// `wallClock`: no device pulls the audio; the heard sample follows the steady clock.
// `feed`: headless, the music goes to PLT_NotifyAudio as the clock passes it.
// `keepHistory`: a seek will hand the rendered music to the device (MIX_GoLive).
void MIX_Start(void* xmpContext, const MixFormat& format, bool feed, bool wallClock, bool keepHistory);
void MIX_Stop();
// The device's pulls fade the music out over a few milliseconds, then give
// silence; MIX_FadeOutPlayed is true once a pull has come after the fade.
void MIX_BeginFadeOut();
bool MIX_FadeOutPlayed();
// Headless: the audio file and observer end here, with the same fade-out
// (also done by MIX_Stop when it has not been).
void MIX_EndFeed();
// Renders until the audio covers `sample`.
void MIX_RenderTo(uint64_t sample);
// The audio device's pull: fills `bytes` with rendered audio (silence when stopped).
void MIX_Pull(uint8_t* bytes, int length);
// The sample of the audio device's output being heard now.
uint64_t MIX_HeardSample();
void MIX_SetDeviceBuffer(int samples);
// Position of the rendered frame holding `sample`; false before any frame.
bool MIX_PositionAt(uint64_t sample, SndPlayInfo* info);
// The first row start after `sample`, rendering ahead when `renderAhead`.
// False when none lies within reach (the music stopped or not rendered yet).
bool MIX_NextRowStart(uint64_t sample, bool renderAhead, uint64_t* rowStart);
// Steady-clock nanoseconds at which the device will play `sample`.
int64_t MIX_DeviceTimeOf(uint64_t sample);
// The end of a seek: from now on the device (or, for No Sound, the steady
// clock) plays on from `sample`, the music rendered since replayed first.
void MIX_GoLive(uint64_t sample, bool wallClock);

// --- wav.cpp: the headless audio file ---
bool WAV_Open(const std::string& path, int rate);
// Whole sample frames of 4 bytes; a failed write goes to PLT_OutputFailed
// and ends the file's data.
void WAV_Write(const uint8_t* bytes, uint32_t length);
// Writes the header's sizes and closes; every failure goes to PLT_OutputFailed.
void WAV_Close();
bool WAV_IsOpen();

// --- sound.cpp: the kit's settings, chosen by the set-up screen ---
enum class SndDevice { Auto, Named, None };
struct SndSettings {
  SndDevice device = SndDevice::Auto;
  std::string deviceName;  // SndDevice::Named
  int rate = 44100;
  bool stereo = true;
  bool bits16 = true;
};
SndSettings& SND_Settings();
// Starts SDL's audio subsystem once (for the set-up screen's device list and
// for SND_Init); false when no audio driver works.
bool SND_StartAudio();
int64_t SND_SteadyNs();
// The end of a windowed run's seek: the music goes on in real time (TIM_GoLive).
void SND_GoLive();
