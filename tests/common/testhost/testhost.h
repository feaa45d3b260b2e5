// A headless host for tests: a top-level platform window of screen size whose
// unhandled messages go to a handler (typically the browser library's
// Browser_OnEvent), a message pump with time limits, pointer and key input as
// a host passes it on, the window's pixels, PNG files of them, a temporary
// device root, and the platform's text renderer over a font file of the test's.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32.h"

namespace corvane::testhost {

class HeadlessHost {
 public:
  using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;
  struct Message {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };

  // Sets the platform's screen size to the window's and creates the window,
  // visible, at (0, 0).
  explicit HeadlessHost(int width = 480, int height = 800, std::u16string title = u"CorvaneTestHost");
  ~HeadlessHost();
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  HWND window() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Every message the window receives is logged, then handed to the handler
  // (DefWindowProcW without one). After the handler has seen WM_PAINT the
  // window is validated, as a host does once it passed the paint on.
  void SetHandler(Handler handler) { handler_ = std::move(handler); }
  const std::vector<Message>& messages() const { return log_; }
  int Count(UINT msg) const;
  const Message* Last(UINT msg) const;
  void ClearMessages() { log_.clear(); }

  // Dispatches what waits now (at most `limit` messages); answers how many.
  int Pump(int limit = 100000);
  // Pumps until `done` answers true or the time is up; answers `done`.
  bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
  void PumpFor(int ms);

  // Input, posted as the platform delivers it and then pumped. Pointer input
  // goes to the visible child window under the point, if any, in its own
  // coordinates; key input to the focus window when it is this window or one
  // of its children.
  void Activate();
  void Press(int x, int y);
  void Release(int x, int y);
  // A pointer move with the button held.
  void Move(int x, int y);
  void Tap(int x, int y);
  void Key(WPARAM virtualKey);
  void Type(std::u16string_view text);
  // Invalidates the whole window and has it painted now.
  void Paint();

  // The window's pixels, 0x00RRGGBB, rows top-down.
  uint32_t Pixel(int x, int y) const;
  std::vector<uint32_t> Snapshot() const;
  bool SavePng(const std::string& path) const;
  // Changes of the window's pixels seen so far.
  int damageCount() const { return damage_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  static void OnDamage(void* self, HWND, const RECT& r);
  void PostPointer(UINT msg, int x, int y, WPARAM keys);
  HWND KeyTarget() const;

  HWND window_ = nullptr;
  int width_;
  int height_;
  std::u16string className_;
  Handler handler_;
  std::vector<Message> log_;
  int damage_ = 0;
};

// A temporary device root: a fresh folder that CORVANE_ROOT names while the
// object lives (the previous value comes back afterwards).
class DeviceRoot {
 public:
  DeviceRoot();
  ~DeviceRoot();
  DeviceRoot(const DeviceRoot&) = delete;
  DeviceRoot& operator=(const DeviceRoot&) = delete;
  const std::string& path() const { return path_; }
  // A path below the root; '\' and '/' both separate.
  std::string Path(std::string_view relative) const;
  // Lays the root out as the device has it (folders and fonts), as
  // tools/layout-device.sh does; false when the script fails. The script
  // runs once for what it reads (its own text, the image pack, the fonts
  // installed): its result is kept in the build folder and copied from
  // there, so that a test's start spends no time on its many processes.
  bool Layout() const;
  // The layout places the UI image pack in the browser programs' folders; a
  // test program runs from a folder of its own name, where the library then
  // reads it too. Copies the laid-out pack there; false when it cannot.
  bool PlaceImagePack() const;

 private:
  std::string path_;
  bool hadPrevious_ = false;
  std::string previous_;
};

// Writes 0x00RRGGBB pixels as an 8-bit RGB PNG file; `stride` in pixels.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, int stride);
// Reads an 8-bit RGB or RGBA PNG file back as 0x00RRGGBB pixels.
bool ReadPng(const std::string& path, std::vector<uint32_t>* pixels, int* width, int* height);
// Compares pixels (stride = width) with a reviewed picture kept as a PNG
// file: the number of pixels with a channel off by more than `tolerance`, or
// -1 when the picture cannot be read or has another size. When the
// environment variable `updateVariable` is set the picture is written from
// the pixels instead (its folder made), and the answer is 0 (-1 when the
// write fails).
int ComparePicture(const std::string& picture, const std::vector<uint32_t>& pixels, int width, int height,
                   int tolerance, const char* updateVariable);

// Installs the platform's FreeType renderer over one font file for the
// platform's text calls (ExtTextOutW, DrawTextW, GetTextExtentPoint32W, the
// edit control), whatever the device root holds. The font file defaults to
// DejaVu Sans; a font's height is its pixel size. False, and the renderer
// unchanged, when the file is no font. RemoveTextRenderer goes back to the
// device's fonts.
bool InstallFreeTypeRenderer(const std::string& fontFile = "");
void RemoveTextRenderer();

}  // namespace corvane::testhost
