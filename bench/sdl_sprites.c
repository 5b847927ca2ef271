/* The sprite benchmark's peer (native, run by scripts/sprite_bench.sh on the
 * same X display as bench/sprite_bench.cpp under wine): the same frames of
 * N 64x64 sprites at the same pseudo-random positions on a 640x480 window,
 * through SDL2's accelerated OpenGL renderer without vsync, each frame
 * cleared, drawn with SDL_RenderCopy and presented. Rows: the keyed sprite
 * (SDL_SetColorKey before the texture is made), the same keyed sprite with
 * alpha modulation 128 (SDL_BLENDMODE_BLEND), and the sprite with per-pixel
 * alpha.
 *
 *   sdl_sprites FRAMES RUNS SPRITES SPRITE_DIR [DUMP_DIR]
 * SPRITE_DIR holds keyed.rgba and alpha.rgba (bench/make_sprites.py). With
 * DUMP_DIR, each row's counted frame is written there as sdl2-DEPTH-ROW.ppm.
 * Output, as sprite_bench's:
 *   renderer sdl2 / depth BITS / driver NAME
 *   row NAME SPRITES_PER_SECOND LIT_PIXELS - DRAW_MS PRESENT_MS
 * (a frame's milliseconds in the calls up to the last SDL_RenderCopy and in
 * SDL_RenderPresent, in the best run; "-" where sprite_bench counts
 * DrawPrimitive calls)
 * SDL2 chooses no batching when the driver is named by the hint, so the
 * batching hint is set too: the peer runs in its fastest configuration. */
#include <SDL.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480, SPRITE_SIZE = 64 };

/* The same generator and seed as bench/sprite_bench.cpp. */
static void sprite_positions(SDL_Rect *rects, int count)
{
    uint32_t state = 12345u;
    for (int i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        rects[i].x = (int)((state >> 8) % (uint32_t)(SCREEN_WIDTH - SPRITE_SIZE + 1));
        state = state * 1103515245u + 12345u;
        rects[i].y = (int)((state >> 8) % (uint32_t)(SCREEN_HEIGHT - SPRITE_SIZE + 1));
        rects[i].w = rects[i].h = SPRITE_SIZE;
    }
}

static int read_sprite(const char *directory, const char *name, uint8_t *pixels)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/%s", directory, name);
    FILE *in = fopen(path, "rb");
    if (!in) return -1;
    size_t size = SPRITE_SIZE * SPRITE_SIZE * 4;
    size_t got = fread(pixels, 1, size, in);
    fclose(in);
    return got == size ? 0 : -1;
}

/* A texture of the sprite's RGBA bytes; with key, black becomes transparent
 * through the surface's colour key. */
static SDL_Texture *make_texture(SDL_Renderer *renderer, uint8_t *pixels, int key)
{
    SDL_Surface *surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, SPRITE_SIZE, SPRITE_SIZE, 32,
                                                              SPRITE_SIZE * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surface) return NULL;
    SDL_Surface *source = surface;
    if (key) {
        /* An opaque sprite: no alpha channel, black is the key. */
        source = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGB888, 0);
        SDL_FreeSurface(surface);
        if (!source) return NULL;
        SDL_SetColorKey(source, SDL_TRUE, SDL_MapRGB(source->format, 0, 0, 0));
    }
    SDL_Texture *texture = SDL_CreateTextureFromSurface(renderer, source);
    SDL_FreeSurface(source);
    return texture;
}

static double now(void) { return (double)SDL_GetPerformanceCounter() / (double)SDL_GetPerformanceFrequency(); }

static int pump(void)
{
    SDL_Event event;
    int quit = 0;
    while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT) quit = 1;
    return quit;
}

static void draw_frame(SDL_Renderer *renderer, SDL_Texture *texture, const SDL_Rect *rects, int count)
{
    pump();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (int i = 0; i < count; ++i) SDL_RenderCopy(renderer, texture, NULL, &rects[i]);
}

/* Waits until the frames handed to OpenGL are drawn: a pixel read cannot
 * complete before the drawing in front of it. */
static void finish_drawing(SDL_Renderer *renderer)
{
    uint32_t pixel;
    SDL_Rect one = {0, 0, 1, 1};
    SDL_RenderReadPixels(renderer, &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
}

static void dump_frame(const char *directory, int depth, const char *row, const uint32_t *frame)
{
    char path[1024];
    snprintf(path, sizeof path, "%s/sdl2-%d-%s.ppm", directory, depth, row);
    FILE *out = fopen(path, "wb");
    if (!out) return;
    fprintf(out, "P6\n%d %d\n255\n", SCREEN_WIDTH, SCREEN_HEIGHT);
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) {
        fputc((int)(frame[i] >> 16) & 0xFF, out);
        fputc((int)(frame[i] >> 8) & 0xFF, out);
        fputc((int)frame[i] & 0xFF, out);
    }
    fclose(out);
}

static long count_lit(SDL_Renderer *renderer, uint32_t *frame)
{
    if (SDL_RenderReadPixels(renderer, NULL, SDL_PIXELFORMAT_ARGB8888, frame, SCREEN_WIDTH * 4) != 0) return -1;
    long lit = 0;
    for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) lit += (frame[i] & 0xFFFFFFu) != 0;
    return lit;
}

int main(int argc, char **argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: sdl_sprites FRAMES RUNS SPRITES SPRITE_DIR\n");
        return 2;
    }
    int frames = atoi(argv[1]), runs = atoi(argv[2]), sprites = atoi(argv[3]);
    const char *directory = argv[4];
    const char *dumpDirectory = argc > 5 ? argv[5] : NULL;
    static uint8_t keyed[SPRITE_SIZE * SPRITE_SIZE * 4], alpha[SPRITE_SIZE * SPRITE_SIZE * 4];
    if (read_sprite(directory, "keyed.rgba", keyed) != 0 || read_sprite(directory, "alpha.rgba", alpha) != 0) {
        printf("error cannot read the sprites in %s\n", directory);
        return 1;
    }

    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
    SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        printf("error SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window *window = SDL_CreateWindow("sdl_sprites", 0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, SDL_WINDOW_SHOWN);
    SDL_Renderer *renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED) : NULL;
    if (!renderer) {
        printf("error no renderer: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_RendererInfo info;
    SDL_GetRendererInfo(renderer, &info);
    SDL_DisplayMode mode;
    SDL_GetWindowDisplayMode(window, &mode);
    const int depth = SDL_BITSPERPIXEL(mode.format);
    printf("renderer sdl2\ndepth %d\ndriver %s\n", depth, info.name);
    fflush(stdout);

    SDL_Texture *keyedTexture = make_texture(renderer, keyed, 1);
    SDL_Texture *keyedHalfTexture = make_texture(renderer, keyed, 1);
    SDL_Texture *alphaTexture = make_texture(renderer, alpha, 0);
    if (!keyedTexture || !keyedHalfTexture || !alphaTexture) {
        printf("error no texture: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_SetTextureBlendMode(keyedTexture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureBlendMode(keyedHalfTexture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureAlphaMod(keyedHalfTexture, 128);
    SDL_SetTextureBlendMode(alphaTexture, SDL_BLENDMODE_BLEND);

    struct {
        const char *name;
        SDL_Texture *texture;
    } rows[] = {{"keyed", keyedTexture}, {"keyed_alpha128", keyedHalfTexture}, {"pixel_alpha", alphaTexture}};
    SDL_Rect *rects = malloc(sizeof *rects * (size_t)sprites);
    uint32_t *frame = malloc(SCREEN_WIDTH * SCREEN_HEIGHT * 4);
    sprite_positions(rects, sprites);
    int status = 0;
    for (int i = 0; i < 3; ++i) {
        for (int w = 0; w < 3; ++w) {
            draw_frame(renderer, rows[i].texture, rects, sprites);
            SDL_RenderPresent(renderer);
        }
        /* One frame on its own, read back before it is presented. */
        draw_frame(renderer, rows[i].texture, rects, sprites);
        long lit = count_lit(renderer, frame);
        if (dumpDirectory) dump_frame(dumpDirectory, depth, rows[i].name, frame);
        SDL_RenderPresent(renderer);
        if (lit <= 0) status = 3;

        double best = 0, bestDrawing = 0, bestPresenting = 0;
        for (int r = 0; r < runs; ++r) {
            double drawing = 0, presenting = 0;
            double start = now();
            for (int f = 0; f < frames; ++f) {
                double frameStart = now();
                draw_frame(renderer, rows[i].texture, rects, sprites);
                double drawn = now();
                SDL_RenderPresent(renderer);
                drawing += drawn - frameStart;
                presenting += now() - drawn;
            }
            double drawn = now();
            finish_drawing(renderer);
            presenting += now() - drawn;
            double perSecond = (double)frames * sprites / (now() - start);
            if (perSecond > best) {
                best = perSecond;
                bestDrawing = drawing;
                bestPresenting = presenting;
            }
        }
        printf("row %s %.0f %ld - %.3f %.3f\n", rows[i].name, best, lit, bestDrawing * 1e3 / frames,
               bestPresenting * 1e3 / frames);
        fflush(stdout);
    }
    free(frame);
    free(rects);
    SDL_DestroyTexture(keyedTexture);
    SDL_DestroyTexture(keyedHalfTexture);
    SDL_DestroyTexture(alphaTexture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (status != 0) printf("error a row drew nothing\n");
    return status;
}
