// The floors of a present on the game's own path, the window's surface (X11: shared memory), in
// a 1152 x 864 window: the update alone, a memcpy of a whole picture then the update, and a
// nearest-neighbour scale of a 640 x 350 picture over the whole window then the update. Prints
// each one's median in ms over the frames, the three measured in turn, PAUSE ms apart (the game's
// match display presents twice a second: caches and the server are cold by then).
// Usage: surface_floor [frames [pause]]   (defaults 200, 5)
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int Width = 1152, Height = 864, PageW = 640, PageH = 350;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 200;
  const int pause = argc > 2 ? std::atoi(argv[2]) : 5;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "surface_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("surface_floor", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, Width, Height, 0);
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (surface == nullptr || surface->format->BytesPerPixel != 4) {
    std::fprintf(stderr, "surface_floor: %s\n", SDL_GetError());
    return 1;
  }
  std::vector<std::uint32_t> page(PageW * PageH), whole(Width * Height);
  std::vector<int> columns(Width);
  for (int x = 0; x < Width; ++x) columns[x] = x * PageW / Width;
  std::vector<double> update, copy, scale;
  for (int frame = 0; frame < frames; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    // A different picture each time, as a game's would be.
    for (int i = 0; i < PageW * PageH; ++i) page[i] = ((i + frame * 7) % PageW) * 0x10101u;
    for (int i = 0; i < Width * Height; ++i) whole[i] = ((i + frame * 5) % Width) * 0x10101u;
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    auto time = [](auto&& work) {
      const auto started = std::chrono::steady_clock::now();
      work();
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
          .count();
    };
    std::vector<double>& into = frame % 3 == 0 ? update : frame % 3 == 1 ? copy : scale;
    into.push_back(time([&] {
      if (frame % 3 == 1) {
        for (int y = 0; y < Height; ++y)
          std::memcpy(pixels + y * surface->pitch, &whole[y * Width], Width * 4);
      } else if (frame % 3 == 2) {
        // Each page row scaled across once, into the first window row showing it; the rest of
        // its rows copied from there.
        const std::uint8_t* scaled = nullptr;
        int scaledRow = -1;
        for (int y = 0; y < Height; ++y) {
          auto* row = reinterpret_cast<std::uint32_t*>(pixels + y * surface->pitch);
          const int r = y * PageH / Height;
          if (r == scaledRow) {
            std::memcpy(row, scaled, Width * 4);
            continue;
          }
          const std::uint32_t* from = &page[r * PageW];
          for (int x = 0; x < Width; ++x) row[x] = from[columns[x]];
          scaled = reinterpret_cast<const std::uint8_t*>(row);
          scaledRow = r;
        }
      }
      SDL_UpdateWindowSurface(window);
    }));
    SDL_Delay(static_cast<Uint32>(pause));
  }
  std::printf("update %.3f\ncopy %.3f\nscale %.3f\n", Median(update), Median(copy), Median(scale));
  SDL_Quit();
  return 0;
}
