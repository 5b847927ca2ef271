// A small game built outside the library's tree against the installed
// package: it loads a sprite, draws it and a line of text for a few frames,
// writes its own lines to AppLog.txt and ends itself. The exit code is 0
// only when every step worked.
#include <windows.h>

#include "Vexlo.h"

namespace {

const int kFrames = 5;

int Fail(const char *step)
{
    AddAppLogFormat("outside-game: %s failed", step);
    EndLibrary();
    return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    SetScreenMode(640, 480, 16, -1);
    ChangeWindowMode(1);
    if (InitLibrary() == -1) return 2;
    AddAppLog("outside-game: started\n");

    SetDrawScreen(SCREEN_BACK);
    int sprite = LoadGraph("Sprite.png");
    if (sprite == -1) return Fail("LoadGraph(Sprite.png)");
    int width = 0, height = 0;
    if (GetGraphSize(sprite, &width, &height) == -1) return Fail("GetGraphSize");
    AddAppLogFormat("outside-game: Sprite.png is %dx%d", width, height);

    int white = GetColor(255, 255, 255);
    int frame = 0;
    while (frame < kFrames && ProcessMessage() == 0) {
        if (ClearDrawScreen() == -1) return Fail("ClearDrawScreen");
        if (DrawGraph(100 + frame * 10, 200, sprite, 1) == -1) return Fail("DrawGraph");
        if (DrawString(100, 100, "Hello from outside the tree", white, 0) == -1) return Fail("DrawString");
        if (FlipScreen() == -1) return Fail("FlipScreen");
        ++frame;
    }
    if (frame != kFrames) return Fail("the frame loop");
    AddAppLogFormat("outside-game: %d frames drawn", frame);
    EndLibrary();
    return 0;
}
