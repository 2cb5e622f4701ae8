// The game's window: the visible page at a PC monitor's 4:3 shape, sharp at any size, presented
// no more than once per display refresh. Also keeps the last page given, for screenshots, and
// notices when its display goes away.
#pragma once
#include <SDL_render.h>
#include <SDL_video.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.h"
#include "platform/sdl/SharpScale.h"

namespace platform::sdl {

struct Rect {
  int X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const Rect&) const = default;
};

// The largest 4:3 area centred in an output of w x h pixels.
Rect Letterbox(int w, int h);
// Whole-number nearest-neighbour factors for the page before the smooth scale to `area`:
// the largest that do not exceed it, at least 1. Every pixel row then becomes the same number
// of rows, and only the final, small smooth scale blends their edges.
struct Prescale {
  int X = 1, Y = 1;
  bool operator==(const Prescale&) const = default;
};
Prescale PrescaleFor(const Rect& area);
// Window size (in desktop units) for a usable desktop area: the largest 4:3 size within 90% of it,
// and never smaller than 640 x 480 unless the desktop is.
Rect InitialWindowSize(int usableW, int usableH);

// Video drivers that show nothing, which SDL may fall back on when nothing else works.
bool IsInvisibleVideoDriver(const char* name);

// How pictures reach the window: through SDL's renderer (a GPU's GL or Direct3D), or scaled here
// and handed to the window system as plain pixels, which is cheaper than a GL that is itself
// software and leaves that GL unloaded.
enum class Presenter { Gpu, Software };
const char* PresenterName(Presenter presenter);
// PARAMORO_PRESENT's value ("software" or "gpu") decides when it names one; otherwise the GPU
// path only where a GPU's render node can be opened.
Presenter ChoosePresenter(const char* asked, bool gpuReachable);

class Window {
 public:
  // Starts SDL video and opens the window; nullptr (with the reason) when no real display
  // can be had. A driver that shows nothing counts only when it was asked for by name.
  // `onLost` runs once, on the thread that was talking to the display, when the connection to
  // an X server breaks (the server ended or crashed): Xlib's own reaction would end the process
  // there and then, with no printout finished and no trace.
  static std::unique_ptr<Window> Open(std::string& error, std::function<void()> onLost = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Takes a new picture; it reaches the screen now, or once a refresh interval has passed.
  void Show(const std::uint8_t* pixels, const Palette& palette, Nanos now);
  bool FramePending() const { return pending_; }
  Nanos FrameDue() const { return lastPresent_ + interval_; }
  // Presents a deferred picture when its time has come.
  void PresentIfDue(Nanos now);
  // Presents a deferred picture at once, for a caller about to be kept away from the window.
  void PresentNow(Nanos now);
  // The window's contents were lost or its size changed.
  void Redraw(Nanos now);
  void ResetTextures();
  void ToggleFullScreen(Nanos now);

  // The picture last given, as shown; empty before the first.
  const std::vector<std::uint8_t>& Pixels() const { return pixels_; }
  const Palette& Colours() const { return palette_; }
  // Time spent in the last present, for the trace.
  Nanos LastPresentCost() const { return lastCost_; }
  Presenter Path() const { return presenter_; }

  // The display is gone: nothing is drawn, asked of it or closed on it again (each call would
  // only find the broken connection again).
  bool Lost() const { return lost_; }
  // A descriptor that is readable whenever the window system has something for the window, to
  // wait on with others: the X connection; -1 on other video drivers and once lost.
  int EventDescriptor() const { return lost_ ? -1 : connection_; }

 private:
  Window() = default;
  // On X11: Xlib's handlers for a broken connection that mark the window lost and return.
  void WatchDisplay();
  static void ConnectionBroken();
  bool OpenRenderer(std::string& error);
  void Render(Nanos now);
  void RenderGpu();
  void RenderSoftware();
  bool EnsureScaled(const Prescale& factors);

  SDL_Window* window_ = nullptr;
  Presenter presenter_ = Presenter::Gpu;
  SharpScale sharp_;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* page_ = nullptr;
  SDL_Texture* scaled_ = nullptr;
  Prescale scaledFactors_{0, 0};
  bool targets_ = false;
  std::vector<std::uint8_t> pixels_;
  Palette palette_{};
  // What the window's own pixels show (software path), to redraw only what changed.
  std::vector<std::uint8_t> shownPixels_;
  Palette shownPalette_{};
  SDL_Surface* shownSurface_ = nullptr;
  // The page's cells across and down whose changes are drawn and sent apart (software path).
  static constexpr int ChangeCells = 16;
  std::vector<SDL_Rect> rects_;
  int shownW_ = 0, shownH_ = 0;
  bool shownWhole_ = false;
  bool uploaded_ = false;
  bool pending_ = false;
  Nanos lastPresent_ = -(Nanos{1} << 60);
  Nanos interval_ = 16'666'667;
  Nanos lastCost_ = 0;
  std::function<void()> onLost_;
  bool lost_ = false;
  int connection_ = -1;
};

}  // namespace platform::sdl
