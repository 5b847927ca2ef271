// Plays the movie file named on the command line over the whole screen in
// a window (PlayMovieOverScreen with key cancel) and logs the result and
// how long it took, then ends.
#include <windows.h>

#include <cstdlib>

#include "Vexlo.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    ChangeWindowMode(1);
    SetUse3DFlag(0);
    if (InitLibrary() != 0) return 1;
    SetForegroundWindow(FindWindowA("Vexlo", nullptr));
    AddAppLog("movie: started\n");
    int start = GetMilliCount(0);
    int result = PlayMovieOverScreen(commandLine, 1);
    AddAppLogFormat("movie: result %d after %d ms", result, GetMilliCount(0) - start);
    EndLibrary();
    return 0;
}
