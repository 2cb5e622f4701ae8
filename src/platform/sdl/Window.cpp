// Window, renderer and the two-stage scale: whole-number nearest first, then a short smooth one,
// on the GPU or, without one, on the processor into the window's own pixels; on X11, Xlib's
// handlers for a broken connection.
#include "platform/sdl/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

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

const char* PresenterName(Presenter presenter) {
  return presenter == Presenter::Software ? "software" : "gpu";
}

Presenter ChoosePresenter(const char* asked, bool gpuReachable) {
  if (asked != nullptr && SDL_strcasecmp(asked, "software") == 0) return Presenter::Software;
  if (asked != nullptr && SDL_strcasecmp(asked, "gpu") == 0) return Presenter::Gpu;
  return gpuReachable ? Presenter::Gpu : Presenter::Software;
}

namespace {

// A render node we may open is a GPU that GL can use; without one, GL would be Mesa's software
// rasterizer, slower than our own scale and tens of megabytes to load.
bool GpuReachable() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (entry.path().filename().string().rfind("renderD", 0) != 0) continue;
    int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  return false;
}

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

// The window whose X connection is watched: one at a time, as SDL has one video driver.
Window* watched = nullptr;
// The process-wide Xlib handler ours replaced, for when the window closes normally.
XIOErrorHandler previousIoHandler = nullptr;
bool ioHandlerInstalled = false;

}  // namespace

void Window::ConnectionBroken() {
  if (watched == nullptr || watched->lost_) return;
  watched->lost_ = true;
  if (watched->onLost_) watched->onLost_();
}

// Xlib calls its I/O error handler, then the display's exit handler, from inside the call that
// found the connection broken; by default both end the process with status 1. Neither may throw
// or jump through Xlib and SDL. Returning from both (Xlib 1.7 and later) makes that call fail
// instead, with the display marked dead: the window then stops using it, and the run ends as it
// does on a signal, through the main flow's own unwinding.
void Window::WatchDisplay() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window_, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  // SDL has Xlib loaded already; its handler setters are asked for there, not linked to.
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (xlib == nullptr) return;
  auto setIoHandler =
      reinterpret_cast<decltype(&XSetIOErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"));
  auto setExitHandler =
      reinterpret_cast<decltype(&XSetIOErrorExitHandler)>(dlsym(xlib, "XSetIOErrorExitHandler"));
  dlclose(xlib);  // SDL keeps it loaded
  // Without the exit handler (before Xlib 1.7) a broken connection cannot be returned from.
  if (setIoHandler == nullptr || setExitHandler == nullptr) return;
  Display* display = info.info.x11.display;
  watched = this;
  XIOErrorHandler previous = setIoHandler(+[](Display*) -> int {
    ConnectionBroken();
    return 0;
  });
  if (!ioHandlerInstalled) previousIoHandler = previous;
  ioHandlerInstalled = true;
  setExitHandler(
      display, +[](Display*, void*) { ConnectionBroken(); }, nullptr);
  connection_ = ConnectionNumber(display);
}

std::unique_ptr<Window> Window::Open(std::string& error, std::function<void()> onLost) {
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
  w->onLost_ = std::move(onLost);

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
  w->WatchDisplay();
  SDL_SetWindowMinimumSize(w->window_, 320, 240);
  // The icon the desktop entry shows, so the window is known by it too.
  if (SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
          const_cast<std::uint8_t*>(WindowIcon.Rgba), WindowIcon.Width, WindowIcon.Height, 32,
          WindowIcon.Width * 4, SDL_PIXELFORMAT_RGBA32)) {
    SDL_SetWindowIcon(w->window_, icon);
    SDL_FreeSurface(icon);
  }
  SDL_DisplayMode mode{};
  int display = SDL_GetWindowDisplayIndex(w->window_);
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 && mode.refresh_rate > 0) {
    w->interval_ = 1'000'000'000 / mode.refresh_rate;
  }
  w->presenter_ = ChoosePresenter(std::getenv("PARAMORO_PRESENT"), GpuReachable());
  if (w->presenter_ == Presenter::Software) {
    // The window system's own pixels (X11: shared memory), not SDL's GL-backed stand-in.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Surface* surface = SDL_GetWindowSurface(w->window_); surface != nullptr) {
      SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
      SDL_UpdateWindowSurface(w->window_);
      return w;
    }
    w->presenter_ = Presenter::Gpu;  // this video driver keeps no pixels of its own
  }
  if (!w->OpenRenderer(error)) return nullptr;  // the destructor closes what is open
  return w;
}

bool Window::OpenRenderer(std::string& error) {
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  targets_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
  page_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                            ScreenWidth, ScreenHeight);
  if (page_ == nullptr) {
    error = SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(page_, SDL_ScaleModeNearest);
  // Black until the first page arrives.
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
  return true;
}

Window::~Window() {
  if (watched == this) watched = nullptr;
  // A lost display is left as it is: closing it would only meet the broken connection again,
  // and SDL's second connection to it has no handler of ours. The process is ending anyway.
  if (lost_) return;
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (page_ != nullptr) SDL_DestroyTexture(page_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (ioHandlerInstalled && connection_ >= 0) {
    // The display is closed; a handler of ours has nothing left to watch.
    if (void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD)) {
      if (auto set =
              reinterpret_cast<decltype(&XSetIOErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"))) {
        set(previousIoHandler);
        ioHandlerInstalled = false;
      }
      dlclose(xlib);
    }
  }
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

void Window::PresentNow(Nanos now) {
  if (pending_) Render(now);
}

void Window::Redraw(Nanos now) {
  if (pixels_.empty() || lost_) return;
  shownWhole_ = false;  // what the window showed may be gone
  // Keep to the refresh rate: a resize sends many of these.
  pending_ = true;
  PresentIfDue(now);
}

void Window::ResetTextures() {
  if (lost_) return;
  shownWhole_ = false;
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  scaled_ = nullptr;
  scaledFactors_ = {0, 0};
  uploaded_ = false;
}

void Window::ToggleFullScreen(Nanos now) {
  if (lost_) return;
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowCursor(full ? SDL_ENABLE : SDL_DISABLE);
  Redraw(now);
}

bool Window::EnsureScaled(const Prescale& factors) {
  if (!targets_ || renderer_ == nullptr) return false;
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
  if (lost_) return;
  if (presenter_ == Presenter::Software) {
    RenderSoftware();
  } else {
    RenderGpu();
  }
  lastCost_ = Elapsed(started);
}

void Window::RenderSoftware() {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // made anew after a resize
  if (surface == nullptr || pixels_.empty()) return;
  Rect area = Letterbox(surface->w, surface->h);
  // A new surface, an exposed window or other colours: everything; else what the page changed.
  const bool whole = !shownWhole_ || surface != shownSurface_ || surface->w != shownW_ ||
                     surface->h != shownH_ || palette_ != shownPalette_;
  // Scattered changes (the match display's hearts) as one area per cell: about half
  // the pixels of their one bounding area, for a few more requests to the window system.
  const std::vector<Area> changed =
      whole ? std::vector<Area>{{0, 0, ScreenWidth, ScreenHeight}}
            : ChangedAreas(shownPixels_.data(), pixels_.data(), ChangeCells, ChangeCells);
  if (changed.empty()) return;
  if (whole) {
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    const SDL_Rect bars[] = {{0, 0, surface->w, area.Y},
                             {0, area.Y + area.H, surface->w, surface->h - area.Y - area.H},
                             {0, area.Y, area.X, area.H},
                             {area.X + area.W, area.Y, surface->w - area.X - area.W, area.H}};
    for (const SDL_Rect& bar : bars) {
      if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, black);
    }
  }
  rects_.clear();
  if (area.W > 0 && area.H > 0 && surface->format->BytesPerPixel == 4 &&
      SDL_LockSurface(surface) == 0) {
    std::array<std::uint32_t, 16> colours;
    for (int i = 0; i < 16; ++i) {
      colours[i] = SDL_MapRGB(surface->format, palette_[i].R, palette_[i].G, palette_[i].B);
    }
    auto* origin =
        static_cast<std::uint8_t*>(surface->pixels) + area.Y * surface->pitch + area.X * 4;
    for (const Area& part : changed) {
      const Area drawn =
          sharp_.Draw(pixels_.data(), colours, reinterpret_cast<std::uint32_t*>(origin),
                      surface->pitch / 4, area.W, area.H, part);
      if (!drawn.Empty()) {
        rects_.push_back(
            {area.X + drawn.X0, area.Y + drawn.Y0, drawn.X1 - drawn.X0, drawn.Y1 - drawn.Y0});
      }
    }
    SDL_UnlockSurface(surface);
  }
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (!rects_.empty()) {
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), static_cast<int>(rects_.size()));
  }
  shownPixels_ = pixels_;
  shownPalette_ = palette_;
  shownSurface_ = surface;
  shownW_ = surface->w;
  shownH_ = surface->h;
  shownWhole_ = true;
}

void Window::RenderGpu() {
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
}

}  // namespace platform::sdl
