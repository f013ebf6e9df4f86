// SimConciseDcf: the strict parse.
#include "SimConciseDcf.h"

#include "SimBytes.h"

bool SimParseConciseDcf(const uint8_t* data, size_t size, std::vector<SimDcfEntry>* entries) {
  entries->clear();
  if (size == 0) return true;
  if (size < 4) return false;
  uint32_t count = SimReadLe32(data);
  size_t at = 4;
  // Every entry takes at least 7 bytes, so a count beyond that is a lie: refuse it before
  // reserving anything for it.
  if (count > (size - at) / 7) return false;
  entries->reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    if (size - at < 7) return false;
    SimDcfEntry e;
    e.index = SimReadLe16(data + at);
    e.sub = data[at + 2];
    uint32_t n = SimReadLe32(data + at + 3);
    at += 7;
    if (n > size - at) return false;
    e.data.assign(data + at, data + at + n);
    at += n;
    entries->push_back(std::move(e));
  }
  return at == size;
}
