// Project streams (the object stream of a project file or an undo snapshot, with the
// descriptions it embeds): reading and checking a project, and writing one that was read.
#include <cstddef>
#include <cstdint>

#include "config/CanOpenConfig.h"
#include "config/ProjectSchema.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Reflection.h"
#include "eds/EdsRepository.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzEnvironment();
  EdsRepository::Create();
  if (!DYX_ReflectionRegistry::Create() || !RegisterProjectSchema()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0xFFFFFFF0u) return 0;
  // The first byte picks the context: a project file or an undo snapshot.
  uint32_t bits = (data[0] & 1) ? DYX_REFLECT_UNDO : DYX_REFLECT_FILE;
  uint32_t blockSize = uint32_t(size - 1);
  uint8_t* block = const_cast<uint8_t*>(data + 1);
  CanOpenConfig project;
  {
    DYX_BinaryStream in;
    in.OpenMemory(DYX_STREAM_READ, &blockSize, &block);
    if (!ReadProjectObject(bits, &in, &project)) return 0;
  }
  uint32_t written = 0;
  uint8_t* out = nullptr;
  {
    DYX_BinaryStream stream;
    stream.OpenMemory(DYX_STREAM_WRITE, &written, &out);
    WriteProjectObject(bits, &stream, &project);
    stream.Close();
  }
  DYX_Free(out);
  project.Clear(false);
  return 0;
}
