#include "app/outputs/trace_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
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

// The first dot from changes[k] on whose end shows a value other than `value`, or `width` + 1 when
// the band keeps it to the end of the plot. Changes undone within their dot do not count.
int shown_until(const std::vector<const TraceChange*>& changes, std::size_t k, double value, pc::Ticks from,
                double ticks_per_dot, int width) {
  while (k < changes.size()) {
    if (changes[k]->value == value) {
      ++k;
      continue;
    }
    // The dot whose end the change comes before, as the drawing takes it.
    auto end_of = [&](int dot) { return from + static_cast<pc::Ticks>((dot + 1) * ticks_per_dot); };
    auto dot = static_cast<int>(std::floor((static_cast<double>(changes[k]->at) - from) / ticks_per_dot));
    if (changes[k]->at >= end_of(dot)) ++dot;
    if (dot >= width) break;
    const pc::Ticks end = end_of(dot);
    double at_end = changes[k++]->value;
    for (; k < changes.size() && changes[k]->at < end; ++k) at_end = changes[k]->value;
    if (at_end != value) return dot;
  }
  return width + 1;
}

}  // namespace

RgbImage draw_trace(const Trace& trace, pc::Ticks from, pc::Ticks to, const ConsoleFont& font, int width) {
  if (to <= from) to = from + 1;
  const int plot_x = kMargin + kNameColumns * ConsoleFont::kWidth;
  const int n = static_cast<int>(trace.signals.size());
  RgbImage img(plot_x + width + kMargin, kMargin + n * kRowHeight + kAxisHeight, kBackground);
  const double ticks_per_dot = static_cast<double>(to - from) / width;
  auto dot_of = [&](pc::Ticks t) {
    return static_cast<int>(std::floor((static_cast<double>(t) - from) / ticks_per_dot));
  };

  // The scale: about ten steps of 1, 2 or 5 times a power of ten seconds.
  const double span = pc::to_seconds(to - from);
  double step = std::pow(10, std::floor(std::log10(span / 10)));
  if (span / step > 50)
    step *= 5;
  else if (span / step > 20)
    step *= 2;
  const int axis_y = kMargin + n * kRowHeight;
  for (double s = std::ceil(pc::to_seconds(from) / step) * step; s < pc::to_seconds(to); s += step) {
    int x = plot_x + dot_of(pc::seconds(s));
    img.fill(x, kMargin, 1, n * kRowHeight + 6, kGrid);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", std::round(s / step) * step);
    // Under its tick, moved left as far as it must to end inside the picture.
    const int text_width = static_cast<int>(std::strlen(buf)) * ConsoleFont::kWidth;
    draw_text(img, font, std::min(x - 4, img.width() - text_width), axis_y + 10, buf, kText);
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
    for (; k < changes.size() && changes[k]->at <= from; ++k) value = changes[k]->value;
    int text_until = -1;  // dots covered by the last value written
    for (int x = 0; x < width; ++x) {
      const pc::Ticks end = from + static_cast<pc::Ticks>((x + 1) * ticks_per_dot);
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
      // A value that comes back within the dot (a divisor's two bytes latched one by one) shows no
      // change, and gets no label of its own.
      new_value |= value != started;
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
          // Written only where all of it fits: before the band shows another value, and inside the
          // plot, never cut short at its end.
          std::string t = label(sig, value);
          const int w = 2 + static_cast<int>(t.size()) * ConsoleFont::kWidth;
          if (x + w < shown_until(changes, k, value, from, ticks_per_dot, width)) {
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
