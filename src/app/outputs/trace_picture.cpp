/*
 * Turns timed signal changes into an RGB image, working down the signals and across the dot
 * columns. The image is sized from the number of signals, the scale and its grid lines are laid
 * down first, and the rows are then drawn over them. A column stands for a slice of ticks, and one
 * index into the row's changes moves forward with the columns, so the changes have to be in time
 * order. draw_text puts names, scale and values on the image, and label decides how a value reads.
 */
#include "app/outputs/trace_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace zib::app {

namespace {

constexpr int kRowHeight = 24, kHigh = 4, kLow = 19, kMid = 12;
constexpr int kNameColumns = 14, kMargin = 8, kAxisHeight = 40;
constexpr Rgb kBackground{0x10, 0x10, 0x18}, kTrace{0x55, 0xFF, 0x55}, kBus{0xFF, 0xFF, 0x55},
    kText{0xDD, 0xDD, 0xDD}, kGrid{0x30, 0x30, 0x40};

// Sets only the lit dots of a character, so whatever was drawn before shows through between them.
// The top bit of a font row is its leftmost dot: 0x80 >> c tests column c.
void draw_text(RgbImage& img, const ConsoleFont& font, int x, int y, const std::string& text, Rgb colour) {
  for (char ch : text) {
    for (int r = 0; r < font.height(); ++r) {
      std::uint8_t dots = font.row(static_cast<std::uint8_t>(ch), r);
      for (int c = 0; c < ConsoleFont::kWidth; ++c)
        if (dots & (0x80 >> c)) img.set(x + c, y + r, colour);
    }
    x += ConsoleFont::kWidth;
  }
}

// Tone numbers outside the table fall back to the plain number, so a tone of 7 reads "7".
std::string label(const TraceSignal& s, double v) {
  char buf[32];
  if (s.name == "tone") {
    static const char* const kTones[] = {"", "dial", "busy", "ringback", "voice"};
    int i = static_cast<int>(v);
    return i >= 0 && i < 5 ? kTones[i] : std::to_string(i);
  }
  if (s.name == "mf_symbol") return std::string(1, static_cast<char>(v));
  if (s.real) {
    std::snprintf(buf, sizeof buf, "%.0f Hz", v);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

}  // namespace

RgbImage draw_trace(const Trace& trace, pc::Ticks from, pc::Ticks to, const ConsoleFont& font, int width) {
  // An empty or reversed stretch becomes one tick long, which keeps ticks_per_dot and the argument
  // of the logarithm below above zero.
  if (to <= from) to = from + 1;
  const int plot_x = kMargin + kNameColumns * ConsoleFont::kWidth;
  const int n = static_cast<int>(trace.signals.size());
  RgbImage img(plot_x + width + kMargin, kMargin + n * kRowHeight + kAxisHeight, kBackground);
  const double ticks_per_dot = static_cast<double>(to - from) / width;
  auto dot_of = [&](pc::Ticks t) {
    // Rounds down rather than towards zero, so a time just before the left edge gives column -1
    // and not column 0.
    return static_cast<int>(std::floor((static_cast<double>(t) - from) / ticks_per_dot));
  };

  // The scale: about ten steps of 1, 2 or 5 times a power of ten seconds.
  const double span = pc::to_seconds(to - from);
  // span / step starts between 10 and 100, and the factor brings it to between 10 and 25. A span
  // of 30 s starts with a step of 1 s, which is 30 steps, so the step becomes 2 s and there are
  // 15; 60 s takes a step of 5 s and has 12.
  double step = std::pow(10, std::floor(std::log10(span / 10)));
  if (span / step > 50)
    step *= 5;
  else if (span / step > 20)
    step *= 2;
  const int axis_y = kMargin + n * kRowHeight;
  // Starts at the first multiple of step inside the stretch: from 3.2 s with a step of 2 s, the
  // first mark is at 4 s.
  for (double s = std::ceil(pc::to_seconds(from) / step) * step; s < pc::to_seconds(to); s += step) {
    int x = plot_x + dot_of(pc::seconds(s));
    img.fill(x, kMargin, 1, n * kRowHeight + 6, kGrid);
    char buf[32];
    // Adding step again and again gathers rounding error, so the number printed is the nearest
    // whole multiple of step.
    std::snprintf(buf, sizeof buf, "%g", std::round(s / step) * step);
    draw_text(img, font, x - 4, axis_y + 10, buf, kText);
  }
  draw_text(img, font, plot_x + width - 8 * 7, axis_y + 24, "seconds", kText);

  for (int i = 0; i < n; ++i) {
    const TraceSignal& sig = trace.signals[i];
    const int y = kMargin + i * kRowHeight;
    draw_text(img, font, kMargin, y + 4, sig.name, kText);
    std::vector<const TraceChange*> changes;
    for (const TraceChange& c : trace.changes)
      if (c.signal == i) changes.push_back(&c);
    // The value in force at the left edge, then each change inside.
    double value = 0;
    std::size_t k = 0;
    // A change at exactly `from` counts as already in force, so it draws no edge in column 0.
    for (; k < changes.size() && changes[k]->at <= from; ++k) value = changes[k]->value;
    int text_until = -1;  // dots covered by the last value written
    for (int x = 0; x < width; ++x) {
      const pc::Ticks end = from + static_cast<pc::Ticks>((x + 1) * ticks_per_dot);
      // Both flags start from the value carried into the column, so a single edge sets both and is
      // drawn as a vertical line.
      bool changed = false, any_high = value != 0, any_low = value == 0;
      double started = value;
      bool new_value = x == 0;
      while (k < changes.size() && changes[k]->at < end) {
        if (changes[k]->value != value) changed = true;
        value = changes[k]->value;
        any_high |= value != 0;
        any_low |= value == 0;
        ++k;
      }
      new_value |= changed;
      const int px = plot_x + x;
      if (sig.bits == 1 && !sig.real) {
        if (any_high && any_low)
          img.fill(px, y + kHigh, 1, kLow - kHigh + 1, kTrace);
        else
          img.set(px, y + (any_high ? kHigh : kLow), kTrace);
        continue;
      }
      if (changed && value != started && x > 0) img.fill(px, y + kHigh, 1, kLow - kHigh + 1, kBus);
      if (value == 0) {
        img.set(px, y + kMid, kBus);
      } else {
        img.set(px, y + kHigh, kBus);
        img.set(px, y + kLow, kBus);
        if (new_value && x > text_until) {
          // Written only where it fits before the value changes again.
          std::string t = label(sig, value);
          const int w = 2 + static_cast<int>(t.size()) * ConsoleFont::kWidth;
          // k is the first change not yet taken. Changes that repeat the present value do not end
          // the band, so the room is measured to the first one that differs.
          std::size_t j = k;
          while (j < changes.size() && changes[j]->value == value) ++j;
          if (j == changes.size() || dot_of(changes[j]->at) - x > w) {
            draw_text(img, font, px + 2, y + 4, t, kBus);
            text_until = x + w;
          }
        }
      }
    }
  }
  return img;
}

}  // namespace zib::app
