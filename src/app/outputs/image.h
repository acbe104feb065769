// Pictures the front ends write: an RGB raster and its PNG file.
//
// A raster is 8 bits a channel, rows top to bottom. PNG files are written with libpng as 8-bit RGB
// without interlacing, so any viewer opens them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zib::app {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

class RgbImage {
 public:
  RgbImage(int width, int height, Rgb fill = {});
  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const;
  // Pixels outside the raster are left alone, so shapes may run over its edges.
  void set(int x, int y, Rgb c);
  void fill(int x, int y, int w, int h, Rgb c);
  const std::uint8_t* row(int y) const { return data_.data() + static_cast<std::size_t>(y) * width_ * 3; }

 private:
  int width_, height_;
  std::vector<std::uint8_t> data_;
};

// Throws std::runtime_error when the file cannot be written.
void write_png(const std::filesystem::path& path, const RgbImage& image);

}  // namespace zib::app
