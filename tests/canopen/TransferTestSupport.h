// TransferTestSupport: the download and upload tests' network: the manager module at node 1,
// a second manager at node 2, the simulator's digital I/O module at node 3 and drive at
// node 4, and node 5 with parameters of every kind an upload cares about. The project holds
// the same descriptions, compiled by the program's own reader; the simulator reads them with
// its own. The boot wait advances the simulator's clock instead of sleeping.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/canopen/OnlineTestSupport.h"

class EdsFile;

// One object write as the module received it, its segments joined.
struct SentWrite {
  uint8_t myNode = 0;
  uint16_t myIndex = 0;
  uint8_t mySub = 0;
  std::vector<uint8_t> myData;
};

// One object read (the first request of a segmented read).
struct SentRead {
  uint8_t myNode = 0;
  uint16_t myIndex = 0;
  uint8_t mySub = 0;
};

std::vector<SentWrite> WritesOf(const std::vector<Request>& requests);
std::vector<SentRead> ReadsOf(const std::vector<Request>& requests);

class TransferTest : public SimulatorTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  CanOpenDevice* Node(uint32_t nodeId);
  // Starts the operation and waits for the worker's end report; true when it was "Finished.".
  bool RunDownload();
  bool RunUpload();
  // The node's value as the simulator holds it (the module reads it), as u32.
  uint32_t ReadU32(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint32_t bits = 32);
  // Switches the node off and on and lets it boot: it comes back with its stored values.
  void PowerCycle(uint8_t nodeId);
  // The last progress text shown, and the log lines holding the text.
  std::string LastProgress();
  size_t LogLinesWith(const std::string& text);
  // Every device's stored values as (key, bytes), by node id.
  std::vector<std::vector<std::pair<uint32_t, std::vector<uint8_t>>>> StoredValues();
  // Cancels the running operation right after the first request for which cancelAfter is true
  // has been sent (from the worker's send).
  void CancelAfter(std::function<bool(const Request&)> cancelAfter);

  std::vector<EdsFile*> myDescriptions;
  std::string myParamsPath;  // node 5's EDS file
  int myBootSteps = 0;
};
