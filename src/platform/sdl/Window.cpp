// Window, renderer and the two-stage scale: whole-number nearest first, then a short smooth one.
#include "platform/sdl/Window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/WindowIcon.h"

namespace platform::sdl {

Rect Letterbox(int w, int h) {
  if (w <= 0 || h <= 0) return {};
  int height = std::min(h, w * 3 / 4);
  int width = std::min(w, height * 4 / 3);
  return {(w - width) / 2, (h - height) / 2, width, height};
}

Prescale PrescaleFor(const Rect& area) {
  return {std::max(1, area.W / ScreenWidth), std::max(1, area.H / ScreenHeight)};
}

Rect InitialWindowSize(int usableW, int usableH) {
  int height = std::min(usableH * 9 / 10, usableW * 9 / 10 * 3 / 4);
  if (height < 480) height = std::min({480, usableH, usableW * 3 / 4});
  height -= height % 3;
  return {0, 0, height / 3 * 4, height};
}

bool IsInvisibleVideoDriver(const char* name) {
  return name != nullptr &&
         (std::strcmp(name, "dummy") == 0 || std::strcmp(name, "offscreen") == 0 ||
          std::strcmp(name, "evdev") == 0);
}

namespace {

// The driver the user named through SDL's own variable, if any (a comma-separated list).
bool AskedFor(const char* driver) {
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (wanted == nullptr) wanted = std::getenv("SDL_VIDEO_DRIVER");
  if (wanted == nullptr) return false;
  std::string list = wanted;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = std::min(list.find(',', start), list.size());
    if (SDL_strcasecmp(list.substr(start, comma - start).c_str(), driver) == 0) return true;
    start = comma + 1;
  }
  return false;
}

Nanos Elapsed(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                              since)
      .count();
}

// Unless the user chose, SDL tries only the drivers that can show a window, and not Wayland
// when it has no runtime folder to find a compositor in (its library would complain aloud).
void ChooseDrivers() {
  if (std::getenv("SDL_VIDEODRIVER") != nullptr || std::getenv("SDL_VIDEO_DRIVER") != nullptr)
    return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  bool waylandPossible =
      (runtime != nullptr && *runtime != 0) || (wayland != nullptr && *wayland == '/');
  std::string list;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (IsInvisibleVideoDriver(name)) continue;
    if (std::strcmp(name, "wayland") == 0 && !waylandPossible) continue;
    if (!list.empty()) list += ',';
    list += name;
  }
  if (!list.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
}

}  // namespace

std::unique_ptr<Window> Window::Open(std::string& error) {
  ChooseDrivers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    return nullptr;
  }
  const char* driver = SDL_GetCurrentVideoDriver();
  if (IsInvisibleVideoDriver(driver) && !AskedFor(driver)) {
    error = std::string("only the invisible '") + driver + "' video driver is available";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  std::unique_ptr<Window> w(new Window());

  SDL_Rect usable{0, 0, 1024, 768};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  Rect size = InitialWindowSize(usable.w, usable.h);
  w->window_ = SDL_CreateWindow("Paramoro", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.W,
                                size.H, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (w->window_ == nullptr) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_SetWindowMinimumSize(w->window_, 320, 240);
  // The icon the desktop entry shows, so the window is known by it too.
  if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
          const_cast<std::uint8_t*>(WindowIcon.Rgba), WindowIcon.Width, WindowIcon.Height, 32,
          WindowIcon.Width * 4, SDL_PIXELFORMAT_RGBA32)) {
    SDL_SetWindowIcon(w->window_, icon);
    SDL_FreeSurface(icon);
  }
  w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
  if (w->renderer_ == nullptr)
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (w->renderer_ == nullptr) {
    error = SDL_GetError();
    return nullptr;  // the destructor closes what is open
  }
  w->targets_ = SDL_RenderTargetSupported(w->renderer_) == SDL_TRUE;
  w->page_ = SDL_CreateTexture(w->renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               ScreenWidth, ScreenHeight);
  if (w->page_ == nullptr) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_SetTextureScaleMode(w->page_, SDL_ScaleModeNearest);

  SDL_DisplayMode mode{};
  int display = SDL_GetWindowDisplayIndex(w->window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    w->interval_ = 1'000'000'000 / mode.refresh_rate;
  }
  // Black until the first page arrives.
  SDL_SetRenderDrawColor(w->renderer_, 0, 0, 0, 255);
  SDL_RenderClear(w->renderer_);
  SDL_RenderPresent(w->renderer_);
  return w;
}

Window::~Window() {
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (page_ != nullptr) SDL_DestroyTexture(page_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::Show(const std::uint8_t* pixels, const Palette& palette, Nanos now) {
  pixels_.assign(pixels, pixels + ScreenWidth * ScreenHeight);
  palette_ = palette;
  uploaded_ = false;
  pending_ = true;
  PresentIfDue(now);
}

void Window::PresentIfDue(Nanos now) {
  if (pending_ && now >= FrameDue()) Render(now);
}

void Window::Redraw(Nanos now) {
  if (pixels_.empty()) return;
  // Keep to the refresh rate: a resize sends many of these.
  pending_ = true;
  PresentIfDue(now);
}

void Window::ResetTextures() {
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  scaled_ = nullptr;
  scaledFactors_ = {0, 0};
  uploaded_ = false;
}

void Window::ToggleFullScreen(Nanos now) {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  Redraw(now);
}

bool Window::EnsureScaled(const Prescale& factors) {
  if (!targets_) return false;
  if (scaled_ != nullptr && factors == scaledFactors_) return true;
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                              ScreenWidth * factors.X, ScreenHeight * factors.Y);
  if (scaled_ == nullptr) {
    targets_ = false;
    return false;
  }
  SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
  scaledFactors_ = factors;
  return true;
}

void Window::Render(Nanos now) {
  auto started = std::chrono::steady_clock::now();
  pending_ = false;
  lastPresent_ = now;
  if (!uploaded_ && !pixels_.empty()) {
    std::uint32_t argb[16];
    for (int i = 0; i < 16; ++i) {
      argb[i] = 0xFF000000u | (std::uint32_t{palette_[i].R} << 16) |
                (std::uint32_t{palette_[i].G} << 8) | palette_[i].B;
    }
    void* data = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(page_, nullptr, &data, &pitch) == 0) {
      for (int y = 0; y < ScreenHeight; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(data) + y * pitch);
        const std::uint8_t* src = &pixels_[static_cast<std::size_t>(y) * ScreenWidth];
        for (int x = 0; x < ScreenWidth; ++x) row[x] = argb[src[x] & 15];
      }
      SDL_UnlockTexture(page_);
      uploaded_ = true;
    }
  }
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(renderer_, &outW, &outH);
  Rect area = Letterbox(outW, outH);
  SDL_Rect dest{area.X, area.Y, area.W, area.H};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  Prescale factors = PrescaleFor(area);
  if (EnsureScaled(factors)) {
    SDL_SetRenderTarget(renderer_, scaled_);
    SDL_RenderCopy(renderer_, page_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);
  } else {
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, page_, nullptr, &dest);
  }
  SDL_RenderPresent(renderer_);
  lastCost_ = Elapsed(started);
}

}  // namespace platform::sdl
