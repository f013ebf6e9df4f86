// EdsCompressedText: an EDS text as imported, LZMA-compressed, with its size, its Adler-32
// and the base name of its file.
#pragma once

#include <cstdint>

#include "core/DYX_Memory.h"
#include "core/DYX_String.h"

struct EdsCompressedText {
  EdsCompressedText() = default;
  ~EdsCompressedText() { DYX_Free(myBuffer); }
  EdsCompressedText(const EdsCompressedText&) = delete;
  EdsCompressedText& operator=(const EdsCompressedText&) = delete;

  // Frees the buffer and empties every field.
  void Clear() {
    DYX_Free(myBuffer);
    myBuffer = nullptr;
    myPackedSize = 0;
    myTextSize = 0;
    myAdler32 = 0;
    myBaseName.Clear();
  }

  uint8_t* myBuffer = nullptr;   // owned (DYX_Alloc): 5 LZMA property bytes, then the LZMA data
  uint32_t myPackedSize = 0;     // bytes in myBuffer
  uint32_t myTextSize = 0;       // bytes of the EDS text
  uint32_t myAdler32 = 0;        // zlib Adler-32 of the text, seed 1
  DYX_String myBaseName;         // the file name without folder and ".eds"
};
