// Movies played into graphs: a movie file opened through the system's
// multimedia streaming service, whose frames land in a DirectDraw sample
// surface and are copied into the graph that shows the movie, while the
// service plays the sound track by itself.
#ifndef VEXLO_MOVIE_MOVIE_H
#define VEXLO_MOVIE_MOVIE_H

#include <windows.h>
#include <ddraw.h>
#include <mmstream.h>
#include <amstream.h>
#include <ddstream.h>
// The string functions stay usable in the files that include this header.
#ifndef NO_DSHOW_STRSAFE
#define NO_DSHOW_STRSAFE
#endif
#include <dshow.h>

#include <cstdint>

#include "../Vexlo.h"
#include "../graph/color_data.h"

const int MOVIE_TABLE_CAPACITY = 100;

// Where a movie's frames are decoded to.
const int MOVIE_SURFACE_STREAM = 0;  // the stream chooses and allocates the sample surface
const int MOVIE_SURFACE_OVERLAY = 1; // an overlay surface in the overlay format
const int MOVIE_SURFACE_RGB24 = 2;   // a 24-bit RGB system-memory surface

struct MovieData {
    int checkNumber;
    RECT imageRect; // where the frame lies in the sample surface
    IAMMultiMediaStream *multiMediaStream;
    IMediaStream *videoStream;
    IAMMediaStream *amMediaStream;
    IDirectDrawMediaStream *ddrawStream;
    IDirectDrawStreamSample *sample;
    IDirectDrawSurface *sampleSurface;
    IDirectDrawSurface7 *surface7;
    IDirectDrawSurface4 *surface4;
    IDirectDraw4 *ddraw4;
    IGraphBuilder *filterGraph;
    IMediaControl *mediaControl;
    IMediaSeeking *mediaSeeking;
    IBasicAudio *basicAudio;
    int64_t timePerFrame;   // 100-ns units
    int64_t lastFrameTime;  // 100-ns units, -1 before the first frame
    int64_t openTime;       // microseconds
    int64_t lastFrameCount; // presented-frame count at the last update, -1 before
    ColorData colorData;    // of the sample surface
    int64_t stopPosition;
    int systemMemory;
    int width, height;
    int playing;            // 1 after a play request; 0 when paused or ended
    int ended;              // 1 once the stream delivered its last frame
    int surfaceType;        // MOVIE_SURFACE_*
    int64_t savedPosition;  // stream time kept across a display rebuild
    char fileName[MAX_PATH + 1];
    HANDLE updateEvent;     // manual reset
    int updatePending;
};

// The movie handle, or -1 (table full, no memory, or the file does not
// open as a movie: logged). widthOut and heightOut may be null.
int OpenMovieToGraph(const char *fileName, int *widthOut, int *heightOut, int surfaceType);
// Closes the graph's movie: 0 (also when the graph has none), -1 for an
// invalid graph or movie handle.
int CloseMovieToGraph(int graph);
// Closes a movie that no graph holds yet. 0, or -1 for an invalid handle.
int CloseMovie(int movie);
// Brings the graph up to its movie's current frame: 0, or -1 for an
// invalid handle.
int UpdateMovieToGraph(int graph);
// PlayMovieToGraph and PauseMovieToGraph are public (Vexlo.h).
// Every graph's movie: the window was activated / deactivated.
int PlayAllMovies();
int PauseAllMovies();
// Around a display rebuild: the streams go (positions kept) and come back.
int ReleaseMovieSurfaces();
int RestoreMovieSurfaces();
// Restores a lost sample surface of every movie (the graph restore).
void RestoreLostMovieSurfaces();
MovieData *GetMovieData(int movie);
// Places an overlay movie's surface for a draw at (x, y), scaled by the
// whole number scale. 0.
int PlaceMovieOverlay(const MovieData *movie, int x, int y, int scale);

// Open movies, and the streaming-service interfaces the module holds
// (every obtained interface counts until it is released).
int GetOpenMovieCount();
int GetMovieInterfaceCount();

#endif
