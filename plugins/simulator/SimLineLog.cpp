// SimLineLog: recording, the single recording's end, and the segmented read.
#include "SimLineLog.h"

#include <algorithm>

#include "SimBytes.h"

// Records CAN frames as entries within a byte budget, then serialises them once and hands the
// bytes out in segments. The state decides what each call does: frames count only while Recording,
// and the first read freezes the entries and moves to Reading. The last segment clears everything
// back to Idle, so a log can be read to its end only once. Start also discards a finished or
// partly read log.
bool SimLineLog::Start(bool cyclic, uint64_t nowUs) {
  if (myState == State::Recording) return false;
  Clear();
  myState = State::Recording;
  myCyclic = cyclic;
  myStartUs = nowUs;
  myLastFrameUs = nowUs;
  return true;
}

void SimLineLog::Clear() {
  myState = State::Idle;
  myEntries.clear();
  myBytes = 0;
  myFrozen.clear();
  myFrozen.shrink_to_fit();
  myReadOffset = 0;
  mySegment = 0;
}

void SimLineLog::Tick(uint64_t nowUs) {
  if (myState == State::Recording && !myCyclic && nowUs - myStartUs >= mySingleDurationUs)
    myState = State::Finished;
  // A reader that stopped part-way (its exchange failed) does not hold the log forever:
  // the next read starts from the first segment again.
  if (myState == State::Reading && nowUs - myLastReadUs >= myReadExpiryUs) {
    myReadOffset = 0;
    mySegment = 0;
    myLastReadUs = nowUs;
  }
}

void SimLineLog::OnFrame(const SimCanFrame& frame) {
  if (myState != State::Recording) return;
  // A frame stamped earlier than the last one gets delta 0, since the unsigned difference would
  // wrap to a huge value.
  uint64_t delta = frame.timeUs >= myLastFrameUs ? frame.timeUs - myLastFrameUs : 0;
  Entry entry{static_cast<uint32_t>(std::min<uint64_t>(delta, UINT32_MAX)), frame};
  entry.frame.length = std::min<uint8_t>(frame.length, 8);
  size_t bytes = EntryBytes(entry);
  if (!myCyclic && myBytes + bytes > myCapacity) {
    myState = State::Finished;  // full: a single recording is complete
    return;
  }
  // Dropping from the front leaves the new oldest entry's delta as it was, counted from a frame no
  // longer in the log.
  while (myCyclic && !myEntries.empty() && myBytes + bytes > myCapacity) {
    myBytes -= EntryBytes(myEntries.front());
    myEntries.pop_front();
  }
  // The reference time never moves back: after a start at 100, frames at 100, 90 and 120 get
  // deltas 0, 0 and 20.
  myLastFrameUs = std::max(myLastFrameUs, frame.timeUs);
  myEntries.push_back(entry);
  myBytes += bytes;
}

void SimLineLog::Freeze() {
  myFrozen.clear();
  myFrozen.reserve(myBytes);
  for (const Entry& e : myEntries) {
    const SimCanFrame& f = e.frame;
    uint8_t flags = static_cast<uint8_t>(f.length & 0x3F);
    if (f.received) flags |= 0x80;
    if (f.remote) flags |= 0x40;
    myFrozen.push_back(flags);
    SimAppendLe32(myFrozen, e.deltaUs);
    SimAppendLe32(myFrozen, (f.id & 0x7FFFFFFF) | (f.extended ? 0x80000000u : 0));
    myFrozen.insert(myFrozen.end(), f.data, f.data + f.length);
  }
  myEntries.clear();
  myBytes = 0;
  myReadOffset = 0;
  mySegment = 0;
  myState = State::Reading;
}

bool SimLineLog::ReadSegment(uint64_t nowUs, uint8_t* counter, bool* more,
                             std::vector<uint8_t>* data) {
  if (myState == State::Idle) return false;
  // Freeze does not set myLastReadUs, so it must be set before the next Tick, which would
  // otherwise measure the pause from an older read.
  if (myState != State::Reading) Freeze();
  size_t n = std::min(kSegmentBytes, myFrozen.size() - myReadOffset);
  data->assign(myFrozen.begin() + static_cast<ptrdiff_t>(myReadOffset),
               myFrozen.begin() + static_cast<ptrdiff_t>(myReadOffset + n));
  myReadOffset += n;
  *counter = static_cast<uint8_t>(mySegment & 0xFF);  // wraps from 255 to 0
  ++mySegment;
  myLastReadUs = nowUs;
  *more = myReadOffset < myFrozen.size();
  // Clear also resets the offset and counter, so the outputs are filled before it. 2500 frozen
  // bytes go out as 1020, 1020 and 460; an empty log gives one empty last segment.
  if (!*more) Clear();
  return true;
}

bool SimLineLog::EmptySegment(uint64_t nowUs, uint8_t* counter) {
  if (myState == State::Idle) return false;
  if (myState != State::Reading) Freeze();
  *counter = static_cast<uint8_t>(mySegment & 0xFF);
  ++mySegment;
  myLastReadUs = nowUs;
  return true;
}
