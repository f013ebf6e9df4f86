// TestPlugin: a connection plug-in built only for the host's tests and benchmark, in variants
// that differ in the entry points they export and in what their listing reports. Its id is
// its own file name without ".so" ("b.so" lists as id "b", name "Plug-in b"), so copies of
// one variant under several names are several plug-ins. A test scripts its answers and reads
// what it was called with through the state that TESTPLUGIN_State hands out; everything in
// it is guarded by myLock.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct TestPluginState {
  // A delivery of ReceiveData: bytes delivered, or one of these.
  static constexpr int32_t kFail = -1;          // the poll fails
  static constexpr int32_t kAboveCapacity = -2; // reports one byte more than the room offered

  std::mutex myLock;
  std::condition_variable myWake;

  // ---- Answers ----
  bool myInitResult = true;
  // TEM_InitConnection or TEM_GetConnectionInfo does not return until myHangReleased is set
  // (and myWake notified), nor for 20 s at most.
  bool myInitHangs = false;
  bool myInfoHangs = false;
  bool myHangReleased = false;
  int myInsideHang = 0;                // calls held by a "hang_<entry>" file name right now
  int myHangsEntered = 0;              // and all such calls so far
  int myInsideCalls = 0;               // calls of any entry point in progress
  uint32_t myOpenHandle = 0x51;        // 0: the open fails
  bool mySendResult = true;
  bool myShowResult = true;
  bool myGetDataResult = true;
  bool mySetDataResult = true;
  bool myDebugResult = true;           // false: TEM_SetDebugFlags cannot keep the log
  uint32_t myErrorCode = 0x20000001u;  // TEM_GetConnectionError's answer
  std::vector<uint8_t> myBlock;        // the settings block TEM_GetConnectionData gives
  int64_t myReportedSize = -1;         // the size it reports instead of the block's (-1: none)
  // The deliveries of the polls after each send, in order; when they run out, a reply of
  // myReplySize bytes comes myReplyDelay after the send, and each empty poll waits for it at
  // most myPollBlock (zero: it returns at once).
  std::vector<int32_t> myDeliveries;
  uint32_t myReplySize = 4;
  std::chrono::microseconds myReplyDelay{0};
  std::chrono::microseconds myPollBlock{0};

  // ---- What it was called with ----
  std::vector<std::string> myCalls;    // "Init", "Open", "Close:<handle>", "Send:<length>", ...
  std::vector<uint8_t> mySetData;      // the last block TEM_SetConnectionData took
  void* myShowParent = nullptr;
  uint32_t myPolls = 0;                // ReceiveData calls

  // ---- Exchange in flight ----
  size_t myNextDelivery = 0;
  std::chrono::steady_clock::time_point mySentAt;
  uint8_t myRequestByte = 0;           // a reply's bytes are this and its followers
  bool myReplyPending = false;

  // Lets a call that hangs return.
  void ReleaseHang() {
    {
      std::lock_guard<std::mutex> lock(myLock);
      myHangReleased = true;
    }
    myWake.notify_all();
  }
  // Releases the calls held and waits (20 s at most) until no call is inside the plug-in;
  // how many hung before.
  int ReleaseAndWaitIdle() {
    ReleaseHang();
    std::unique_lock<std::mutex> lock(myLock);
    myWake.wait_for(lock, std::chrono::seconds(20), [this] { return myInsideCalls == 0; });
    return myHangsEntered;
  }
  std::vector<std::string> TakeCalls() {
    std::lock_guard<std::mutex> lock(myLock);
    std::vector<std::string> calls;
    calls.swap(myCalls);
    return calls;
  }
};

// The plug-in's export "TESTPLUGIN_State".
using TESTPLUGIN_StateFn = TestPluginState* (*)();
