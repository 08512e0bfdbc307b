// The keyboard as the show sees it: a non-blocking test for a waiting key
// press and a blocking read of one press without echo.  In text mode they
// work on the terminal, in graphics mode on the window's key buffer.
#pragma once

// True when a key press is waiting; the press stays in the buffer.
bool KEY_Waiting();
// Reads one key press (blocking, no echo) and returns its character code:
// Esc 27, Enter 13, Space 32, letters and digits as typed, 0 for keys
// without a character.  With no terminal on stdin in text mode it returns
// 0 at once.
int KEY_Read();
