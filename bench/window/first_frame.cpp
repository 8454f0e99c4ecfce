// The least that an SDL program does to show something: it opens a window as large as
// kavin's, presents one black frame and waits to be ended. bench/window.sh times its
// start beside kavin's. Like kavin it takes --frame-log=FILE and writes there, in the
// frame log's form, the moment its frame was shown.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const char* logPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frame-log=", 12) == 0) logPath = argv[i] + 12;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "sdl_first_frame: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("first frame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          1280, 960, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "sdl_first_frame: %s\n", SDL_GetError());
        return 1;
    }
    const auto began = std::chrono::steady_clock::now();
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    const auto shown = std::chrono::steady_clock::now();
    if (logPath) {
        if (std::FILE* log = std::fopen(logPath, "w")) {
            using std::chrono::duration_cast;
            using std::chrono::microseconds;
            std::fprintf(log, "%lld 1 %lld\n",
                         static_cast<long long>(duration_cast<microseconds>(shown.time_since_epoch()).count()),
                         static_cast<long long>(duration_cast<microseconds>(shown - began).count()));
            std::fclose(log);
        }
    }
    SDL_Event event;
    while (SDL_WaitEvent(&event) && event.type != SDL_QUIT) {
    }
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
