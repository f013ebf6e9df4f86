// Text files: every encoding (and detection) at open, every line option, the 8-bit reader.
// The input's first byte chooses the encoding.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "core/DYX_TextFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte chooses the encoding, the rest is the file: one open per input rather
  // than one per encoding, so that the inputs of a run are five times as many.
  if (size == 0) return 0;
  const DYX_TextEncodingType kEncodings[] = {DYX_TEXT_DETECT, DYX_TEXT_8BIT, DYX_TEXT_UTF16LE, DYX_TEXT_UTF8,
                                             DYX_TEXT_UTF16BE, DYX_TEXT_DETECT_UTF8};
  DYX_TextEncodingType encoding = kEncodings[data[0] % std::size(kEncodings)];
  std::u16string path = FuzzWide(FuzzFile("input.txt", data + 1, size - 1));
  char16_t line[300];
  char narrow[256];
  DYX_TextFile file;
  if (!file.Open(path.c_str(), encoding, DYX_TEXT_OPEN_READ)) return 0;
  uint32_t options = 0;
  while (file.HasMoreLines()) {
    file.ReadLine(line, options % 7 == 6 ? 1 : 300, options & 0x2F);
    if (file.HasMoreLines()) file.ReadLineA(narrow);
    ++options;
  }
  return 0;
}
