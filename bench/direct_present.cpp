// The floor for the game's present: a minimal SDL2 program on the same path as the game's window
// without a GPU (the window system's own pixels through SDL_GetWindowSurface, sent with
// SDL_UpdateWindowSurface; no SDL_Renderer, no GL). Three ways in turn, one present of each
// after the other so that they share the machine's moment:
//   update  the surface sent as it is
//   memcpy  a whole window's picture copied in, then sent
//   scale   a 640 x 350 picture scaled nearest-neighbour to the whole window, then sent
// Each present is timed from SDL_GetWindowSurface to the update's return, as the game's trace
// times its own. Prints one line: "update MS memcpy MS scale MS", the medians.
// Usage: direct_present [width height [presents of each]]   (defaults: 1152 864 120)
#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int PageW = 640;
constexpr int PageH = 350;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 1152;
  const int height = argc > 2 ? std::atoi(argv[2]) : 864;
  const int count = argc > 3 ? std::atoi(argv[3]) : 120;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "direct_present: %s\n", SDL_GetError());
    return 1;
  }
  // As the game's window: resizable, high-DPI allowed, and its own pixels rather than SDL's
  // GL-backed stand-in.
  SDL_Window* window =
      SDL_CreateWindow("direct_present", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                       height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr || surface->format->BytesPerPixel != 4) {
    std::fprintf(stderr, "direct_present: no 32-bit window surface: %s\n", SDL_GetError());
    return 1;
  }
  SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  SDL_UpdateWindowSurface(window);
  const int w = surface->w;
  const int h = surface->h;

  std::vector<std::uint32_t> page(PageW * PageH);
  std::vector<std::uint32_t> whole(static_cast<std::size_t>(w) * h);
  std::vector<int> column(w);
  std::vector<int> row(h);
  for (int x = 0; x < w; ++x) column[x] = x * PageW / w;
  for (int y = 0; y < h; ++y) row[y] = y * PageH / h;

  std::array<std::vector<double>, 3> costs;
  for (int frame = 0; frame < count * 3 + 3; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    const int way = frame % 3;
    // A different picture each time, as a game's would be.
    for (int i = 0; i < PageW * PageH; ++i) page[i] = ((i + frame * 7) % PageW) * 0x10101u;
    if (way == 1) {
      for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = ((i + frame * 7) % w) * 0x10101u;
    }
    auto started = std::chrono::steady_clock::now();
    surface = SDL_GetWindowSurface(window);
    if (way != 0 && SDL_LockSurface(surface) == 0) {
      auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
      if (way == 1) {
        for (int y = 0; y < h; ++y) {
          std::memcpy(pixels + y * surface->pitch, whole.data() + static_cast<std::size_t>(y) * w,
                      w * 4);
        }
      } else {
        for (int y = 0; y < h; ++y) {
          auto* out = reinterpret_cast<std::uint32_t*>(pixels + y * surface->pitch);
          if (y > 0 && row[y] == row[y - 1]) {
            std::memcpy(out, pixels + (y - 1) * surface->pitch, w * 4);
            continue;
          }
          const std::uint32_t* in = page.data() + row[y] * PageW;
          for (int x = 0; x < w; ++x) out[x] = in[column[x]];
        }
      }
      SDL_UnlockSurface(surface);
    }
    SDL_UpdateWindowSurface(window);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    if (frame >= 3) costs[way].push_back(ms);  // the first of each warms the caches
    SDL_Delay(5);
  }
  std::printf("update %.3f memcpy %.3f scale %.3f\n", Median(costs[0]), Median(costs[1]),
              Median(costs[2]));
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
