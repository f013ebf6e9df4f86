// BMP files for the tests of widgets that load images (toolbars, pictures): written into a
// private temporary folder that goes with the object. Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DYX_Text.h"
#include "tests/gui/BmpFile.h"

class BitmapFiles {
 public:
  BitmapFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gui-bitmaps-XXXXXX").string();
    if (mkdtemp(pattern.data())) myFolder = pattern;
    EXPECT_FALSE(myFolder.empty());
  }
  ~BitmapFiles() {
    std::error_code ignored;
    if (!myFolder.empty()) std::filesystem::remove_all(myFolder, ignored);
  }
  BitmapFiles(const BitmapFiles&) = delete;
  BitmapFiles& operator=(const BitmapFiles&) = delete;

  // A 32-bit image of one colour (0xAARRGGBB, alpha kept) with a one-pixel frame of
  // another, so that its edges are visible; returns its path as the toolkit takes it.
  std::u16string Write32(const char* name, int width, int height, uint32_t fill, uint32_t frame) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
        pixels[size_t(y) * size_t(width) + size_t(x)] = edge ? frame : fill;
      }
    }
    return Write(name, BmpFileBytes(width, height, 32, BmpRows32(width, height, pixels)));
  }
  // A file of these bytes in the folder; its path as the toolkit takes it.
  std::u16string Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = myFolder + "/" + name;
    EXPECT_TRUE(WriteBytes(path, bytes)) << path;
    return DYX_FromUtf8(path.c_str());
  }
  const std::string& Folder() const { return myFolder; }

 private:
  std::string myFolder;
};
