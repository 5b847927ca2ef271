// Operations of subsystems that are not built yet. Each answers as a part
// that has not started: starts fail the way their real failure goes, ends do
// nothing, draws and queries return -1. Each subsystem removes its entries
// here when it is built.
#include <windows.h>

#include "Vexlo.h"
#include "core/app_log.h"
#include "core/char_buffer.h"
#include "core/clock.h"
#include "core/core_state.h"
#include "core/main_window.h"
#include "core/system_report.h"
#include "display/display.h"
#include "display/display_needs.h"
#include "font/font.h"
#include "net/network.h"
#include "sound/sound.h"
#include "soft/draw_state.h"

// ---- Text input and the IME -------------------------------------------------

int StartCharBuffer() { return 0; }
int IsCharBufferFull() { return 0; }
int PushCharCode(unsigned char) { return -1; }
void HandleImeMessage(HWND, UINT, WPARAM, LPARAM) {}
int ProcessKeyInput() { return 0; }
int DeleteAllKeyInputs() { return 0; }

