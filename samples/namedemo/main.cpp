// namedemo: asks for a name of at most 16 bytes, typed (or composed in the
// IME) into a field at the centre of a 640x480 window. Enter writes the name
// to AppLog.txt and ends with exit code 0; Esc ends with exit code 1.
#include <windows.h>

#include "Vexlo.h"

namespace {

const int kMaxNameBytes = 16;
// The field's rectangle: 160x24 at the centre of the screen, the text 4
// pixels in from its top-left corner.
const int kFieldWidth = 160, kFieldHeight = 24;
const int kFieldX = (640 - kFieldWidth) / 2, kFieldY = (480 - kFieldHeight) / 2;
const int kTextInset = 4;

int MakeFieldBackground()
{
    int graph = CreateGraph(kFieldWidth, kFieldHeight, 0, 0);
    if (graph != -1) FillGraphColor(graph, 0, 0, 96, 255);
    return graph;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    SetScreenMode(640, 480, 16, -1);
    ChangeWindowMode(1);
    if (InitLibrary() == -1) return -1;

    SetDrawScreen(SCREEN_BACK);
    int background = MakeFieldBackground();
    int field = MakeKeyInput(kMaxNameBytes, 1, 0, 0);
    SetActiveKeyInput(field);

    int state = 0;
    while (ProcessMessage() == 0) {
        state = CheckKeyInput(field);
        if (state != 0) break;
        ClearDrawScreen();
        DrawGraph(kFieldX, kFieldY, background, 0);
        DrawKeyInput(kFieldX + kTextInset, kFieldY + kTextInset, field, GetDefaultFontHandle());
        FlipScreen();
    }

    if (state == 1) {
        char name[kMaxNameBytes + 1];
        GetKeyInputString(name, sizeof name, field);
        AddAppLog("名前: ");
        AddAppLog(name);
        AddAppLog("\n");
    }
    DeleteKeyInput(field);
    EndLibrary();
    return state == 1 ? 0 : 1;
}
