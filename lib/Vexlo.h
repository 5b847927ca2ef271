/*
 * Vexlo: a 2D game library for Windows.
 *
 * A game calls InitLibrary once, runs its own frame loop and ends with
 * EndLibrary:
 *
 *     SetScreenMode(640, 480, 16, -1);
 *     ChangeWindowMode(1);
 *     if (InitLibrary() == -1) return -1;
 *     SetDrawScreen(SCREEN_BACK);
 *     int player = LoadGraph("Player.png");
 *     while (ProcessMessage() == 0) {
 *         ClearDrawScreen();
 *         DrawGraph(x, y, player, 1);
 *         FlipScreen();
 *         if (CheckKey(1) == 1) break;      // Esc
 *     }
 *     EndLibrary();
 *
 * Every function takes and returns plain integers: handles for graphs, fonts
 * and the other resources, 0 for success and -1 for failure unless noted.
 * Texts are byte strings in the ANSI code page (Shift-JIS).
 * Everything the library does is logged to AppLog.txt in the directory that
 * was current when InitLibrary began.
 */
#ifndef VEXLO_H
#define VEXLO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Draw-screen values besides graph handles. */
#define SCREEN_FRONT (-4)
#define SCREEN_BACK  (-2)

/* ---- Start and end ---------------------------------------------------- */

/* Brings the whole library up: log, window, input, sound, display.
   0 on success; -1 when a step failed (the library is then ended again). */
int InitLibrary(void);
/* Takes the library down in order; always 0. */
int EndLibrary(void);

/* ---- Start-up options (set before InitLibrary) ------------------------ */

/* Non-zero: nothing is written to AppLog.txt. */
int SetLogDisabled(int flag);
/* Non-zero: log lines get no millisecond prefix. */
int SetLogNoTimeStamp(int flag);
/* Non-zero: InitLibrary skips the display start (a window without drawing). */
int SetNoDisplayStart(int flag);
/* Caption of the main window ("Vexlo" when none is set); up to 255 bytes. */
int SetMainWindowTitle(const char *title);
/* Non-zero: keep running (and drawing) while another program is active. */
int SetRunWhileInactive(int flag);
/* Non-zero: a second program of this library may run at the same time;
   otherwise the second one ends itself at start. */
int SetAllowDoubleStart(int flag);
/* Non-zero: Alt+Enter and the maximise box switch between window and full
   screen; the callback (may be null) is called with `data` after each switch. */
int SetAllowWindowModeToggle(int flag, void (*callback)(int data), int data);
/* Window decoration, 0 to 4: 0 caption and borders (default), 1 borders
   without caption, 2 bare, 3 tool window with caption, 4 bare tool window. */
int SetWindowStyleIndex(int index);
/* Icon resource of the program to use for the window (0: id 0x7F00). */
int SetWindowIconId(int resourceId);
/* Menu resource shown in window mode; the callback gets each command id. */
int SetWindowMenu(int menuResourceId, void (*callback)(int commandId));
/* Places the window-mode window's top-left corner here instead of centring it. */
int SetWindowPosition(int x, int y);
/* Called first with every message of the main window (window handle,
   message, wParam, lParam); its result is ignored. Null removes it. */
typedef void (*UserMessageHook)(void *window, unsigned int message, unsigned long long wParam, long long lParam);
int SetUserMessageHook(UserMessageHook hook);

/* ---- Application log -------------------------------------------------- */

/* Appends text to the log; a text without a final newline leaves the line
   open for the next call. Always returns -1, so that a failure path can
   end with `return AddAppLog("...");`. */
int AddAppLog(const char *text);
/* printf-style; each call writes one complete line. Returns -1. */
int AddAppLogFormat(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int IncLogIndent(void);
int DecLogIndent(void);
/* Logs text, ends the library and the process with exit code -1. */
void ExitWithError(const char *text)
#if defined(__GNUC__)
    __attribute__((noreturn))
#endif
    ;

/* ---- File access ---------------------------------------------------------
   Every file the library reads goes through this table, so a game can serve
   the library's reads from its own archive. Handles are opaque pointers. */
typedef struct FileAccessFunctions {
    void *(*open)(const char *fileName, int readAhead, int blocking); /* null on failure */
    int (*close)(void *file);                          /* 0, or -1 */
    int (*tell)(void *file);                           /* position, -1 for an unknown file */
    int (*seek)(void *file, int offset, int origin);   /* origin 0 start, 1 current, 2 end */
    int (*read)(void *buffer, int itemSize, int itemCount, void *file); /* whole items read */
    int (*eof)(void *file);                            /* non-zero after a read at the end */
    int (*idle)(void *file);                           /* 1 when no read is pending */
    int (*setDirectory)(const char *path);             /* non-zero on success */
    int (*getDirectory)(char *buffer);                 /* buffer of 260 chars; length */
} FileAccessFunctions;

/* Installs a copy of the table, or the default Win32 one with null. */
int SetFileAccessFunctions(const FileAccessFunctions *functions);

/* ---- Tracked allocation ----------------------------------------------------
   Blocks that carry a 64-byte header with the place of the allocating call
   and a guard copy of it, so that leaks and overwritten headers show up in
   AppLog.txt. The totals count from the program's start, InitLibrary or not. */

/* A block of size bytes; null when size is negative or memory is short. */
void *AllocTrackedMemory(int size, const char *sourceFile, int sourceLine);
/* Null memory allocates. Null on failure, the old block then unchanged. */
void *ReallocTrackedMemory(void *memory, int size, const char *sourceFile, int sourceLine);
/* 0; -1 for a pointer that is not a live block (left alone), or when the
   block's header was overwritten (logged, and the block still released). */
int FreeTrackedMemory(void *memory);
/* Logs a line for every live block, oldest first, then the totals; -1. */
int DumpTrackedMemory(void);
/* Bytes and blocks currently allocated; 0. */
int GetTrackedMemoryTotals(int *totalSize, int *blockCount);

#define VX_ALLOC(size) AllocTrackedMemory((size), __FILE__, __LINE__)
#define VX_REALLOC(memory, size) ReallocTrackedMemory((memory), (size), __FILE__, __LINE__)
#define VX_FREE(memory) FreeTrackedMemory(memory)

/* ---- Messages, waits and keys ------------------------------------------ */

/* Dispatches waiting window messages and runs the background work.
   0 to go on; -1 once the main window is gone. */
int ProcessMessage(void);
/* Waits until no key is held, then for a key to be pressed and released.
   0 after a press and release; the code still held when the window went. */
int WaitKey(void);
/* A non-zero code while any key, pad input or mouse button is held. */
int CheckHitKeyAll(void);
/* Bit 0 left, bit 1 right, bit 2 middle mouse button held. */
int GetMouseButtons(void);

/* ---- Time and random numbers ------------------------------------------- */

/* Milliseconds of a free-running clock (compare differences as int).
   useCpuCounter 1 reads the processor's counter when there is one. */
int GetMilliCount(int useCpuCounter);
/* Microseconds of a free-running clock. */
long long GetMicroCount(int useCpuCounter);
/* Waits while pumping messages; returns early once the window is gone. */
int WaitMilliseconds(int ms);
/* Restarts the random sequence (the library seeds it from the clock at start). */
void SeedRandom(unsigned int seed);
/* The next number of the random sequence, 0 to 0xFFFFFFFF. */
unsigned int GetRandomNumber(void);

/* ---- System facts ---------------------------------------------------------- */

/* Library version (0x216E), DirectX version found (0x70000 for 7.0, 0x80100
   for 8.1) and Windows version code; each pointer may be null. */
int GetVersionCodes(int *libraryVersion, int *directXVersion, int *osVersion);

/* ---- Window mode and screen mode -------------------------------------- */

/* 1: run in a window, 0: full screen. Before InitLibrary it only sets the
   start-up choice. */
int ChangeWindowMode(int flag);
/* Width, height, colour bits and refresh rate; -1 keeps a value. Before
   InitLibrary it only records them (0). Afterwards the display is rebuilt
   and every graph is deleted: 0 when the requested mode is in force, -2
   when it fell back to 640 x 480 x 16, else -1 (the previous mode stayed, or
   a window took the desktop's colour depth). */
int SetScreenMode(int width, int height, int colourBits, int refreshRate);

/* ---- Drawing ------------------------------------------------------------ */

/* The target of drawing: SCREEN_BACK, SCREEN_FRONT or a graph handle.
   -1 before the display started or for a graph that cannot be drawn into
   (the previous target then stays). */
int SetDrawScreen(int screen);
/* Clipping rectangle of all drawing: left, top, right, bottom (exclusive). */
int SetDrawArea(int x1, int y1, int x2, int y2);
/* Fills the draw screen with black. */
int ClearDrawScreen(void);
/* Presents the back screen: a page flip in full screen, a blit into the
   window in window mode, on the vertical blank. */
int FlipScreen(void);
/* Waits for `count` vertical blanks (0: until the next blank begins).
   -1 without a display or once the window is gone. */
int WaitVSync(int count);
/* Draws a graph with its top-left at (x, y) under the blend settings;
   transparent skips its colour-key pixels. 0 (also when nothing is
   visible), or -1 for a handle that names no live graph. */
int DrawGraph(int x, int y, int graphHandle, int transparent);
/* Draws the width x height part of the graph that starts at (srcX, srcY)
   with its top-left at (x, y); turn mirrors the graph left to right first. */
int DrawRectGraph(int x, int y, int srcX, int srcY, int width, int height, int graphHandle, int transparent,
                  int turn);
/* Draws a graph stretched or shrunk into (x1, y1)-(x2, y2); corners given in
   reverse order mirror that axis. -1 also for an empty rectangle. */
int DrawExtendGraph(int x1, int y1, int x2, int y2, int graphHandle, int transparent);
/* Draws a graph mirrored left to right at its natural size. */
int DrawTurnGraph(int x, int y, int graphHandle, int transparent);
/* Fills every pixel of a graph with the colour and alpha (0..255 each). */
int FillGraphColor(int graphHandle, int red, int green, int blue, int alpha);
int DrawString(int x, int y, const char *text, int colour, int edgeColour);
int GetColor(int red, int green, int blue);

/* ---- Graphs --------------------------------------------------------------- */

/* Graphs are images held by the display, named by handles. A screen-mode
   change deletes every graph: handles from before it are stale. */

/* Loads an image file (BMP, JPEG, PNG, TGA, DDS, BGRA) into a new graph in
   the screen's pixel format. A companion "name_a.ext" beside the file gives
   the alpha through its red channel. The handle, or -1. */
int LoadGraph(const char *fileName);
/* A new graph of the size (1 to 32767 each way) with undefined pixels; with
   alphaChannel it keeps per-pixel alpha. textureWish lets it become a
   Direct3D texture. The handle, or -1 before the display started. */
int CreateGraph(int width, int height, int textureWish, int alphaChannel);
/* Deletes a graph; logIt non-zero logs the deletion. 0, or -1 for a handle
   that names no live graph. */
int DeleteGraph(int graphHandle, int logIt);
/* Size of a graph, or of the screen for SCREEN_FRONT and SCREEN_BACK;
   either pointer may be null. 0 or -1. */
int GetGraphSize(int graphHandle, int *width, int *height);
/* *flag becomes 0 now and 1 when the graph is deleted (null stops that). */
int SetGraphDeletedFlag(int graphHandle, int *flag);
/* 1 (the default): graphs made from now on become Direct3D textures while
   the Direct3D renderer runs. 0 before InitLibrary: the renderer is not
   started and everything draws through the software renderer. Returns 0. */
int SetUse3DFlag(int flag);

/* ---- Movies -----------------------------------------------------------------
   LoadGraph also opens movie files (AVI: uncompressed, MJPEG and what else
   the system's decoders know) as graphs of the movie's size: each draw of
   such a graph shows the movie's current frame, and the sound track plays
   by itself. The movie pauses while the window is inactive in full screen
   and holds its last frame at its end. DeleteGraph closes it. */

/* Starts or resumes the movie of a movie graph. 0, or -1 when the graph
   has no movie. */
int PlayMovieToGraph(int graphHandle);
/* Pauses it: draws keep showing the same frame. 0 or -1. */
int PauseMovieToGraph(int graphHandle);
/* 1 while the graph's movie plays, 0 when paused or at its end, -1 when
   the graph has no movie. */
int IsMovieGraphPlaying(int graphHandle);
/* Moves the graph's movie to a time from its start (a movie at its end
   can then be played again). 0 or -1. */
int SeekMovieGraph(int graphHandle, int milliseconds);
/* Plays a movie file over the whole back screen (scaled to fit, centred,
   black around it), presenting every frame, until it ends; keyCancel 1
   lets a key press end it early (keys held when it starts count once
   released). The draw screen is the back screen afterwards. 0 when it
   played to its end, 1 when a key ended it, -1 when the file does not
   play or the window went. */
int PlayMovieOverScreen(const char *fileName, int keyCancel);

/* ---- Blending ------------------------------------------------------------ */

/* Blend modes of SetDrawBlendMode. The parameter (0..255) weighs the source. */
#define BLEND_NONE    0 /* copy */
#define BLEND_ALPHA   1 /* source * P + destination * (1 - P) */
#define BLEND_ADD     2 /* destination + source * P, saturated */
#define BLEND_SUB     3 /* destination - source * P, floored at 0 */
#define BLEND_MUL     4 /* destination * source */
#define BLEND_ADD_RAW 5 /* add without the parameter (Direct3D only) */
#define BLEND_KEEP    7 /* leaves mode and parameter as they are */
#define BLEND_XOR     8 /* destination XOR source (16-bit screens) */

/* Sets the blend mode and its parameter (clamped to 0..255) for every later
   draw. Returns 0. */
int SetDrawBlendMode(int mode, int parameter);

/* ---- Fonts and text ------------------------------------------------------- */

/* Font types: bit 0 edged, bit 1 antialiased. */
#define FONT_PLAIN             0
#define FONT_EDGED             1
#define FONT_ANTIALIASED       2
#define FONT_ANTIALIASED_EDGED 3

/* A font of the face (null: the system's), size in pixels (-1: 16),
   thickness 0..9 (-1: 6) and type (-1: plain); charSetIndex 0 default,
   1 Shift-JIS, 2 Hangeul with UTF-16 text: the strings drawn with such a
   font are 16-bit UTF-16 units ending with a 0 unit, passed as
   (const char *)L"..." (a character beyond 16 bits is drawn as U+FFFD);
   where the system has no Hangeul face the face is chosen as for index 0.
   The strings of the other fonts are Shift-JIS bytes. slot and keepCheck
   are -1 (any slot, a new handle). The handle, or -1 (before the display
   started, too). A screen mode change deletes every font. */
int CreateFontToHandle(const char *faceName, int size, int thickness, int fontType, int charSetIndex, int slot,
                       int keepCheck);
int DeleteFontToHandle(int fontHandle);
/* 1 for a live font handle, else 0. */
int CheckFontHandle(int fontHandle);
/* The size, or -1. */
int GetFontSizeToHandle(int fontHandle);
/* The font the library draws DrawString with. */
int GetDefaultFontHandle(void);
/* Draws text with its top-left at (x, y) in the colour (a GetColor value);
   edged fonts take edgeColour around the characters; vertical 1 stacks the
   characters downwards. 0 (also for an empty text), or -1 for a font
   handle that names no live font (logged). */
int DrawStringToHandle(int x, int y, const char *text, int colour, int fontHandle, int edgeColour, int vertical);

/* ---- Screen log -------------------------------------------------------------
   Lines of text drawn over every frame at FlipScreen, white with a black
   edge, 16 pixels apart from the top of the screen. */

/* printf-style: writes at the end of the screen log ("\n" starts a line,
   long lines wrap, the lines scroll up when the screen is full) and shows
   it. 0, or -1 before the display started. */
int ScreenLogPrintf(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
/* Empties the screen log and hides it; -1 when it is not started. */
int ClearScreenLog(void);

/* ---- Input -------------------------------------------------------------- */

/* 1 while the key (DirectInput key code) is held, else 0. */
int CheckKey(int keyCode);
/* Direction and button bits of a pad; input type 0x1001 joins the keyboard
   to the first pad. */
int GetJoypadState(int inputType);

/* ---- Text input -------------------------------------------------------------
   Typed characters (and the keys Back space, Delete, Left, Right, Enter,
   Esc) are queued as Shift-JIS bytes while ProcessMessage runs, and applied
   to the active key-input field, if any; text confirmed in the IME arrives
   the same way. A field holds at most maxLength bytes: typing into a full
   field drops its last character to make room at the cursor. */

/* The next typed character: its byte, a double-byte character's two bytes
   as a little-endian 16-bit value (first byte low), or 0 when nothing is
   waiting. consume 0 leaves it waiting. Control codes: 8 back space, 13
   Enter, 27 Esc, 0x10 Delete, 0x1D Left, 0x1C Right, 0x1E Up, 0x1F Down. */
int GetInputChar(int consume);
/* A key-input field of at most maxLength bytes (at least 2); escAllowed lets
   Esc end it as cancelled, singleByteOnly refuses double-byte characters,
   digitsOnly accepts "0"-"9" and a leading "-". Up to 20 fields; the handle,
   or -1. */
int MakeKeyInput(int maxLength, int escAllowed, int singleByteOnly, int digitsOnly);
/* Makes the field the one typing goes into (its finished and cancelled
   states are cleared) and lets the IME open unless the field takes single
   bytes or digits only; -1 makes none active. 0, or -1. */
int SetActiveKeyInput(int keyInputHandle);
/* The active field's handle, or -1. */
int GetActiveKeyInput(void);
/* 0 while typing, 1 after Enter, 2 after Esc (when allowed), -1 for a handle
   that names no field. */
int CheckKeyInput(int keyInputHandle);
/* Copies the text (at most bufferSize - 1 bytes, whole characters, zero
   ended) into buffer: the bytes copied, or -1. */
int GetKeyInputString(char *buffer, int bufferSize, int keyInputHandle);
/* Replaces the text (cut to the field's length) and puts the cursor at its
   end. 0, or -1. */
int SetKeyInputString(const char *text, int keyInputHandle);
/* The cursor as a byte position in the text, or -1; setting clamps it to
   the text and to the start of a character. */
int GetKeyInputCursor(int keyInputHandle);
int SetKeyInputCursor(int position, int keyInputHandle);
/* Deletes a field; the IME is switched off when none is left. 0, or -1. */
int DeleteKeyInput(int keyInputHandle);
/* Draws the field's text with its top-left at (x, y) in the font; for the
   active field also the blinking cursor and, while the IME composes, the
   composition at the cursor with its clauses underlined (the one being
   converted in red) and the candidate list below it. 0, or -1. */
int DrawKeyInput(int x, int y, int keyInputHandle, int fontHandle);
/* 1 lets the IME be used in the main window, 0 keeps it off (the start-up
   state). 0. */
int SetImeEnabled(int flag);
/* Opens (1) or closes (0) the IME. 0. */
int SetImeOpen(int flag);
/* 1 when the IME last reported itself open, else 0. */
int GetImeOpen(void);

/* ---- Sound and music ------------------------------------------------------
   Sound needs an audio device: without one every sound and music function
   returns -1 and the rest of the library runs as usual. */

/* How a sound or a piece of music plays. */
#define PLAY_WAIT 0 /* once; the call returns when it has ended */
#define PLAY_BACK 1 /* once, in the background */
#define PLAY_LOOP 3 /* again and again, in the background */

/* Loads a sound from a file read through the file-access table: WAV (PCM
   8 or 16-bit, mono or stereo, any rate; or compressed, such as IMA ADPCM,
   decoded through the system's codecs) or Ogg Vorbis. A sound that lasts
   longer than the streaming threshold is streamed from its file while it
   plays; a shorter one is decoded whole. The handle, or -1 (logged). */
int LoadSound(const char *fileName);
/* The same from bytes in memory, which are copied. */
int LoadSoundFromMemory(const void *data, int size);
/* Sounds lasting longer than this many milliseconds are streamed (default
   10000); 0 streams every sound, -1 decodes every sound whole. Applies to
   sounds loaded afterwards. Returns 0. */
int SetSoundStreamThreshold(int milliseconds);
/* Appends a file to the play list of a streamed sound (10 entries at most):
   it plays after the entries before it, loopCount more times (-1: forever),
   repeats starting loopStartMs into it. The file must decode to the sound's
   sample format. 0, or -1. */
int AddSoundFile(int soundHandle, const char *fileName, int loopCount, int loopStartMs);
/* Where the repeats of a streamed sound's first play-list entry begin when it
   plays with PLAY_LOOP. 0, or -1. */
int SetSoundLoopStart(int soundHandle, int loopStartMs);
/* Plays a sound from its start (PLAY_WAIT, PLAY_BACK or PLAY_LOOP). A sound
   held whole may play up to four times at once. 0, or -1. */
int PlaySoundHandle(int soundHandle, int playType);
/* Stops every play of the sound. 0, or -1. */
int StopSound(int soundHandle);
/* 1 while the sound plays, 0 when not, -1 for a handle that names no sound. */
int CheckSoundPlaying(int soundHandle);
/* Volume from 0 (silent) to 255 (as recorded, the default). 0, or -1. */
int SetSoundVolume(int soundHandle, int volume);
/* Balance from -255 (left only) through 0 (centre) to 255 (right only). */
int SetSoundPan(int soundHandle, int pan);
/* Deletes a sound; logIt non-zero logs the deletion. 0, or -1. */
int DeleteSound(int soundHandle, int logIt);
/* Deletes every sound. 0, or -1 without sound. */
int DeleteAllSounds(int logIt);

/* Plays a music file: MIDI through the system's MIDI player, anything else
   (Ogg, WAV, MP3 ...) through the system's media player. One piece plays at
   a time; a new one stops the last. playType as for sounds. 0, or -1. */
int PlayMusic(const char *fileName, int playType);
/* The same from bytes in memory (MIDI is written to a temporary file). */
int PlayMusicFromMemory(const void *data, int size, int playType);
/* Stops the music. 0. */
int StopMusic(void);
/* 1 while music plays, else 0. */
int CheckMusic(void);
/* Music kept as a handle: the bytes of a file, loaded once and played with
   PlayMusicHandle. The handle, or -1. */
int LoadMusic(const char *fileName);
int PlayMusicHandle(int musicHandle, int playType);
/* Deletes one or all music handles (the music stops when one plays). */
int DeleteMusic(int musicHandle);
int DeleteAllMusic(void);

/* ---- Network ----------------------------------------------------------------
   TCP connections that never block the frame loop: socket events arrive as
   window messages and are handled inside ProcessMessage. By default every
   connection frames what is sent (a 4-byte length before each block) and
   buffers both ways, so that NetworkRecv can take exact byte counts once
   they are complete; the direct mode passes bytes straight through. The
   network starts on first use and ends with EndLibrary. Addresses are 4
   bytes, the first byte the first number of the dotted form. */

/* The address of a host name or dotted address: 0, -1 when not found, -2
   when the answer is no IPv4 address. */
int ResolveHost(const char *name, unsigned char address[4]);
/* Connects (waiting at most the connect timeout, pumping messages); port -1
   means 10001. A connection to the same address and port that is up is
   returned again. The handle, or -1. */
int ConnectNetwork(const unsigned char address[4], int port);
/* Sends what is still queued and received (up to a second each), then
   closes. 0, or -1 for a handle that names no connection. */
int CloseNetwork(int networkHandle);
/* Buffered: queues the bytes and sends as the socket allows; 0, or -1
   (nothing queued) when 32 MiB already wait to be sent. Direct: the result
   of one send. -1 when not connected. */
int NetworkSend(int networkHandle, const void *data, int size);
/* Buffered: 0 when exactly size bytes were taken, -1 while fewer are
   waiting (nothing is taken then). Direct: the bytes of one receive, 0
   when the peer closed, -1 when nothing is waiting. */
int NetworkRecv(int networkHandle, void *buffer, int size);
/* NetworkRecv that leaves the bytes waiting. */
int NetworkRecvPeek(int networkHandle, void *buffer, int size);
/* Buffered: the bytes waiting. Direct: 1 when some are waiting, 0 when the
   peer has closed, -1 when nothing is waiting. -1 for a bad handle. */
int NetworkGetDataLength(int networkHandle);
/* 1 while connected, 0 once the connection is down (bytes that arrived
   before stay readable until CloseNetwork), -1 for a bad handle. */
int NetworkGetConnectedFlag(int networkHandle);
/* The peer's address and port of a connection; either pointer may be null. */
int GetNetworkPeerAddress(int networkHandle, unsigned char address[4], int *port);
/* Settings for connections opened afterwards: 1 frames and buffers (the
   default), 0 is the direct mode; auto-close 1 (the default) closes a
   connection by itself once the program has seen it down. Return 0. */
int SetNetworkBufferedMode(int flag);
int GetNetworkBufferedMode(void);
int SetNetworkAutoCloseMode(int flag);
int GetNetworkAutoCloseMode(void);
/* How long ConnectNetwork waits, in milliseconds (0: 2000). Returns 0. */
int SetNetworkConnectTimeout(int milliseconds);
/* Listens on the port (of every local address) for connections from other
   programs; they are accepted inside ProcessMessage. 0, or -1. */
int ListenNetwork(int port);
/* Stops listening; accepted connections stay. 0. */
int StopListenNetwork(void);
/* The handle of a connection accepted since the last call, oldest first,
   or -1 when there is none. */
int GetNewAcceptedNetwork(void);

/* ---- HTTP transfers -------------------------------------------------------
   HTTP/1.0 transfers run in the background of the frame loop, stepped by
   ProcessMessage; up to 100 at a time. Each starting function returns a
   transfer number (0 to 99), or -1. */

/* The proxy for transfers started with useProxy 1; null or "" for none. */
int SetHttpProxy(const char *host, int port);
/* GET of the URL into a file (written as the body arrives). */
int HttpGetToFile(const char *url, const char *fileName, int useProxy);
/* GET into a block the library allocates once the length is known; *body
   receives it, and the variable must live until the transfer has finished.
   A failed transfer leaves *body null. Free the block with FreeHttpBody. */
int HttpGetToMemory(const char *url, void **body, int useProxy);
/* POST of size bytes of data (copied), the answer into a file or memory. */
int HttpPostToFile(const char *url, const void *data, int size, const char *fileName, int useProxy);
int HttpPostToMemory(const char *url, const void *data, int size, void **body, int useProxy);
/* HEAD: only the Content-Length of the answer. */
int HttpHead(const char *url, int useProxy);
/* The state of a transfer; any pointer may be null. result: -1 while it
   runs, 0 done, 2 failed; detail on failure: 1 the server answered 404, 0
   another status, 2 no memory for the body, 3 the connection ended early.
   0, or -1 for a number that names no transfer. */
int GetHttpState(int transfer, int *result, int *detail, int *receivedBytes, int *contentLength);
/* Ends a transfer (if still running) and frees its number. 0, or -1. */
int CloseHttp(int transfer);
void FreeHttpBody(void *body);

/* ---- Shapes, pixels, mouse, text width, transparent colour, frame rate ----
   Shapes draw in colour (a GetColor value) under the blend mode, the tint
   and the draw area, each pixel once, alike on both renderers; fill 0 draws
   the outline only. Any int coordinates are taken. 0, or -1 when nothing
   can be drawn now (no display; a texture draw target without Direct3D). */
/* Box from (x1, y1) to (x2, y2), right and bottom exclusive, corners in
   either order; the outline is the one-pixel border inside it. */
int DrawRectShape(int x1, int y1, int x2, int y2, int colour, int fill);
/* Line with both ends drawn. */
int DrawLineShape(int x1, int y1, int x2, int y2, int colour);
int DrawPointShape(int x, int y, int colour);
/* Circle around the pixel (x, y), 2 * radius + 1 pixels across; radius 0 is
   one pixel. The oval takes its two radii. Negative radii, or radii above
   0x3FFFFFFF, draw nothing. */
int DrawCircleShape(int x, int y, int radius, int colour, int fill);
int DrawOvalShape(int x, int y, int radiusX, int radiusY, int colour, int fill);
/* Triangle: the pixels whose centres lie inside it; triangles sharing an
   edge share no pixel. */
int DrawTriangleShape(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int fill);
/* The pixel (x, y) of the draw screen, or of a graph, as a colour value
   (equal to GetColor of its red, green and blue); -1 outside it, for a
   handle that names no graph, or without a display. */
int ReadScreenPixel(int x, int y);
int ReadGraphPixel(int graphHandle, int x, int y);
/* The mouse's position in the client area, which is draw-screen
   coordinates (in full screen, the screen's); either pointer may be null.
   0, or -1 when the position cannot be read. */
int GetMousePosition(int *x, int *y);
/* Wheel notches since the last call: positive away from the user. */
int TakeMouseWheelTurns(void);
/* 1 shows the cursor over the window, 0 hides it (until the next switch
   between window and full screen, which sets its own). Returns 0. */
int ShowMouseCursor(int show);
/* Width in pixels of the first length bytes of text (16-bit units for a
   UTF-16 font; -1: all) as drawn in the font: x + width / 2 centres it.
   0 for an empty text, -1 for a handle that names no font (logged) or
   without a display. MeasureStringWidth uses DrawString's font. */
int MeasureStringWidthToHandle(const char *text, int length, int fontHandle);
int MeasureStringWidth(const char *text, int length);
/* The colour that graphs made or loaded afterwards treat as transparent
   (black until set); kept over InitLibrary and screen-mode changes. */
int SetTransparentColour(int red, int green, int blue);
int GetTransparentColour(int *red, int *green, int *blue);
/* Frames presented in the last second (FlipScreen), up to 1024. */
int GetFrameRate(void);

#ifdef __cplusplus
}
#endif

#endif /* VEXLO_H */
