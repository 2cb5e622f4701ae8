// The floor for a present: a minimal SDL2 program that shows a 640 x 350 picture in a window
// through SDL's default renderer, one direct scale. Prints the median cost of a present in ms.
// Usage: direct_present [width height [frames]]   (defaults: 1152 864 120)
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 1152;
  const int height = argc > 2 ? std::atoi(argv[2]) : 864;
  const int frames = argc > 3 ? std::atoi(argv[3]) : 120;
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "direct_present: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window = SDL_CreateWindow("direct_present", SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, width, height, 0);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                      SDL_TEXTUREACCESS_STREAMING, 640, 350)
                                  : nullptr;
  if (texture == nullptr) {
    std::fprintf(stderr, "direct_present: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer, &info);
  std::vector<std::uint32_t> picture(640 * 350);
  std::vector<double> costs;
  for (int frame = 0; frame < frames; ++frame) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    // A different picture each time, as a game's would be.
    for (int i = 0; i < 640 * 350; ++i)
      picture[i] = 0xFF000000u | ((i + frame * 7) % 640) * 0x10101u;
    auto started = std::chrono::steady_clock::now();
    SDL_UpdateTexture(texture, nullptr, picture.data(), 640 * 4);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    costs.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count());
    SDL_Delay(5);
  }
  std::sort(costs.begin() + 1, costs.end());  // the first also builds the renderer's state
  std::printf("%s %.3f\n", info.name, costs[1 + (costs.size() - 1) / 2]);
  SDL_Quit();
  return 0;
}
