/*
 * Keeps a picture as three bytes a pixel in one unpadded buffer, whose rows go to libpng without
 * conversion. Drawing passes through set, which does the clipping for fill as well.
 */
#include "app/outputs/image.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace zib::app {

RgbImage::RgbImage(int width, int height, Rgb fill) : width_(width), height_(height) {
  if (width <= 0 || height <= 0) throw std::invalid_argument("an image needs a width and a height");
  // The cast comes first so that the whole product is computed as std::size_t rather than int.
  data_.resize(static_cast<std::size_t>(width) * height * 3);
  this->fill(0, 0, width, height, fill);
}

Rgb RgbImage::at(int x, int y) const {
  // Unlike set, this does not check the coordinates, so the caller must keep them inside the
  // raster.
  const std::uint8_t* p = row(y) + x * 3;
  return {p[0], p[1], p[2]};
}

void RgbImage::set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // In a raster 640 wide, pixel (2, 1) starts at byte (640 + 2) * 3 = 1926.
  std::uint8_t* p = data_.data() + (static_cast<std::size_t>(y) * width_ + x) * 3;
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

void RgbImage::fill(int x, int y, int w, int h, Rgb c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) set(i, j, c);
}

void write_png(const std::filesystem::path& path, const RgbImage& image) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path.string());
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng could not start");
  }
  // libpng reports errors by longjmp: nothing with a destructor lives between here and the end.
  if (setjmp(png_jmpbuf(png))) {
    // The libpng structures have no owner to release them, while the file is closed by its
    // unique_ptr as the exception leaves.
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write " + path.string());
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height(); ++y) png_write_row(png, image.row(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may fail only when they reach the disk, and the unique_ptr ignores what fclose
  // returns, so the flush is what reports it.
  if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace zib::app
