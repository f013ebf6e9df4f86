// SimLineLog: the module's CAN log recording: started once or cyclically, fed with frames,
// and read back in segments of the recorded entries, which may cut an entry in two.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "SimNodes.h"

class SimLineLog : public SimFrameSink {
 public:
  // Room of one segment's data in a log read reply (1024 bytes less the 4-byte header).
  static constexpr size_t kSegmentBytes = 1020;
  // One entry: flags and length (1), time since the previous entry (4), identifier (4), data.
  static constexpr size_t kEntryHeaderBytes = 9;

  enum class State : uint8_t { Idle, Recording, Finished, Reading };

  // capacityBytes bounds the recorded entries: a single recording ends when it is full, a
  // cyclic one drops its oldest entries.
  explicit SimLineLog(size_t capacityBytes = 1u << 20) : myCapacity(capacityBytes) {}

  State GetState() const { return myState; }
  // How long a single recording runs before it reports itself finished.
  void SetSingleDurationUs(uint64_t us) { mySingleDurationUs = us; }
  // How long a read may pause between segments before it is dropped.
  void SetReadExpiryUs(uint64_t us) { myReadExpiryUs = us; }

  // Starts a recording; false while one is recording already. Drops any earlier log.
  bool Start(bool cyclic, uint64_t nowUs);
  // Ends a single recording whose time is up; drops a read left unfinished too long.
  void Tick(uint64_t nowUs);
  // Whether the recording is complete (a cyclic recording never is).
  bool IsFinished() const { return myState == State::Finished || myState == State::Reading; }
  // The next segment of the log: the first call stops the recording and freezes its
  // entries; the segment after the last returns more = false and forgets the log. False
  // when there is no log to read (nothing was started).
  bool ReadSegment(uint64_t nowUs, uint8_t* counter, bool* more, std::vector<uint8_t>* data);
  // A segment without data that is not the last (a fault a test asks for): the counter
  // moves on, the read does not. False when there is no log to read.
  bool EmptySegment(uint64_t nowUs, uint8_t* counter);
  // Drops the recording and its entries.
  void Clear();

  bool WantsFrames() const override { return myState == State::Recording; }
  void OnFrame(const SimCanFrame& frame) override;

 private:
  struct Entry {
    uint32_t deltaUs;
    SimCanFrame frame;
  };
  static size_t EntryBytes(const Entry& e) { return kEntryHeaderBytes + e.frame.length; }
  void Freeze();

  size_t myCapacity;
  uint64_t mySingleDurationUs = 5'000'000;
  uint64_t myReadExpiryUs = 10'000'000;
  State myState = State::Idle;
  bool myCyclic = false;
  uint64_t myStartUs = 0;      // when the recording started
  uint64_t myLastFrameUs = 0;  // time of the last entry recorded (or the start)
  std::deque<Entry> myEntries;
  size_t myBytes = 0;                 // serialised size of myEntries
  std::vector<uint8_t> myFrozen;      // the entries being read
  size_t myReadOffset = 0;
  uint32_t mySegment = 0;             // segments read so far
  uint64_t myLastReadUs = 0;
};
