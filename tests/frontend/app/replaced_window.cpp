// A window that is replaced while it is watched, as SDL replaces its X
// window while it sets up its renderer: "Replaced Window" shows red until
// the file named by the last argument appears, then the window is destroyed
// and a new one of the same title shows green.  Ends on SDL's quit event
// (SIGTERM) or after ten minutes.
#include <SDL.h>

#include <unistd.h>

namespace {

SDL_Window *open_window(Uint8 r, Uint8 g, SDL_Renderer **ren)
{
    SDL_Window *w = SDL_CreateWindow("Replaced Window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320, 240,
                                     SDL_WINDOW_SHOWN);
    if (w) {
        *ren = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
        SDL_SetRenderDrawColor(*ren, r, g, 0, 255);
    }
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || SDL_Init(SDL_INIT_VIDEO) != 0)
        return 2;
    const char *flag = argv[argc - 1];
    SDL_Renderer *ren = nullptr;
    SDL_Window *win = open_window(255, 0, &ren);
    if (!win || !ren)
        return 2;
    bool replaced = false;
    for (Uint32 start = SDL_GetTicks(); SDL_GetTicks() - start < 600000;) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) {
                SDL_Quit();
                return 0;
            }
        if (!replaced && access(flag, F_OK) == 0) {
            SDL_DestroyRenderer(ren);
            SDL_DestroyWindow(win);
            win = open_window(0, 255, &ren);
            if (!win || !ren)
                return 2;
            replaced = true;
        }
        SDL_RenderClear(ren);
        SDL_RenderPresent(ren);
        SDL_Delay(20);
    }
    SDL_Quit();
    return 1;
}
