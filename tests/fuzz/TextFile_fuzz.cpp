// Text files: every encoding (and detection) at open, every line option, the 8-bit reader.
#include <cstddef>
#include <cstdint>

#include "core/DYX_TextFile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string path = FuzzWide(FuzzFile("input.txt", data, size));
  const DYX_TextEncodingType kEncodings[] = {DYX_TEXT_DETECT, DYX_TEXT_8BIT, DYX_TEXT_UTF16LE, DYX_TEXT_UTF8,
                                             DYX_TEXT_UTF16BE};
  char16_t line[300];
  char narrow[256];
  for (DYX_TextEncodingType encoding : kEncodings) {
    DYX_TextFile file;
    if (!file.Open(path.c_str(), encoding, DYX_TEXT_OPEN_READ)) continue;
    uint32_t options = 0;
    while (file.HasMoreLines()) {
      file.ReadLine(line, options % 7 == 6 ? 1 : 300, options & 0x2F);
      if (file.HasMoreLines()) file.ReadLineA(narrow);
      ++options;
    }
  }
  return 0;
}
