// A small library program for the end-to-end test of sound: in a 640x480
// window it loads a sound and starts it looping, starts a piece of music
// looping (the sound and music files are the first and second words of its
// command line, in its working directory), draws a line of text every
// frame, and ends on Esc. Exit code 0 when the sound and the music started,
// 3 when either did not.
#include <windows.h>

#include <cstdio>

#include "Vexlo.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    char soundFile[MAX_PATH] = "", musicFile[MAX_PATH] = "";
    if (std::sscanf(commandLine, "%259s %259s", soundFile, musicFile) != 2) return 2;
    SetScreenMode(640, 480, 16, -1);
    ChangeWindowMode(1);
    SetMainWindowTitle("sound_probe");
    if (InitLibrary() == -1) return -1;
    SetDrawScreen(SCREEN_BACK);

    int sound = -1, started = 0, failed = 0, frame = 0;
    int white = GetColor(255, 255, 255);
    while (ProcessMessage() == 0) {
        if (!started) {
            // Started from the frame loop, as a game starts its sounds.
            started = 1;
            sound = LoadSound(soundFile);
            if (sound == -1 || PlaySoundHandle(sound, PLAY_LOOP) != 0) failed = 1;
            if (PlayMusic(musicFile, PLAY_LOOP) != 0) failed = 1;
        }
        ClearDrawScreen();
        char line[64];
        std::snprintf(line, sizeof line, "sound %d, frame %d", CheckSoundPlaying(sound), frame++);
        DrawString(20, 20, line, white, 0);
        FlipScreen();
        if (CheckKey(1) == 1) break; // Esc
    }
    EndLibrary();
    return failed ? 3 : 0;
}
