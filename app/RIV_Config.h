// RIV_Config: the project as the application framework handles it: the object that the
// registered type "RIV_Config" writes, reads and checksums, and its clearing. The
// application's project implements it; the framework never looks inside.
#pragma once

#include <cstdint>

class RIV_Config {
 public:
  virtual ~RIV_Config() = default;

  // Empties the project. keepIdentity: an undo or redo snapshot is about to be read into
  // it, so the project keeps what snapshots do not carry (the descriptions its nodes use).
  // mode: 1 from New, 0 otherwise; passed on as it comes.
  virtual void Clear(bool keepIdentity, int32_t mode) = 0;
  // The address the type "RIV_Config" streams: the project object itself, or the object
  // this one stands for.
  virtual void* ConfigObject() = 0;
};
