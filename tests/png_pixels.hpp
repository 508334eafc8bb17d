#pragma once
// The pixels of a PNG picture, read with libpng: what the tests look at when they check a
// screenshot or a rendered SVG picture as a person would see it.

#include <png.h>

#include <string>
#include <vector>

namespace test_support {

// The pixels of a PNG file as 8-bit RGB, row by row; empty when it cannot be read.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

inline Pixels read_png(const std::string& name) {
  Pixels p;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, name.c_str())) return p;
  image.format = PNG_FORMAT_RGB;
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
    p.rgb.clear();
    return p;
  }
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  return p;
}

}  // namespace test_support
