// PdoParameterSection: the PDO part of the device parameter page, for the first selected
// device: a chooser of its PDOs, the chosen PDO's COB-ID, valid, RTR and lock boxes, its
// transmission settings, and its mapping as one line per entry within 64 bits. Values are
// read from and written to the device shown; a row is editable only where the object exists
// and is writable in every selected device.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CanOpenDevice;
class DeviceParameterPage;
class GOW_Button;

// A number row of the communication parameters: the value's bits and its range over the
// selected devices.
struct PdoNumberContext {
  DeviceParameterPage* myPage = nullptr;
  uint32_t myIndex = 0;
  uint32_t mySubIndex = 0;
  uint32_t myMask = 0xFFFFFFFFu;
  uint32_t myMinimum = 0;
  uint32_t myMaximum = 0xFFFFFFFFu;
  uint32_t myDataType = 0;
};

// One mapping line: the array and sub-index it edits, its up, down and remove buttons and
// the chosen entry (index << 16 | sub-index << 8 | bits; 0 adds nothing).
struct PdoMappingLine {
  DeviceParameterPage* myPage = nullptr;
  uint32_t myMappingIndex = 0;
  uint32_t mySubIndex = 0;
  GOW_Button* myButtons[3] = {};
  int myKey = 0;
  char16_t myBitPosition[8] = {};
};

// Units of an edit row's text on the page: as long a text as a typed value may be (object
// access takes as many) and its terminator. A typed text is judged whole by the one reading
// of typed values, never cut to the digits a number needs: "0b111110100" and " 500 " are the
// same 500 here as on the object dictionary tab. A longer one is refused whole at its commit.
// Rows whose text the program sets (a resulting timeout, the "guarding disabled" text of the
// language in use) keep as many.
inline constexpr int kPageNumberTextUnits = 256;

// The most mapping lines: one per bit of a PDO.
inline constexpr int kMaxPdoMappingLines = 64;

struct PdoSectionState {
  int32_t myChosenIndex = -1;        // the chosen PDO's communication index, -1 none
  int64_t myRememberedCobId = -1;    // the identifier (29 bits) of the PDO chosen last, -1 none
  int myChooserKey = 0;
  uint8_t myValid = 0;               // COB-ID bit 31 clear
  uint8_t myCobIdLock = 0;
  uint8_t myMappingLock = 0;
  uint8_t myRtr = 0;                 // COB-ID bit 30 clear (remote requests allowed)
  int myTransmissionKey = 0;
  char16_t myCobIdText[kPageNumberTextUnits] = {};
  char16_t mySyncsText[kPageNumberTextUnits] = {};
  char16_t myInhibitText[kPageNumberTextUnits] = {};
  char16_t myEventText[kPageNumberTextUnits] = {};
  char16_t mySyncStartText[kPageNumberTextUnits] = {};
  PdoNumberContext myCobIdContext, mySyncsContext, myInhibitContext, myEventContext, mySyncStartContext;
  uint32_t myMappedCount = 0;
  std::array<PdoMappingLine, kMaxPdoMappingLines> myLines;
  int myLineCount = 0;
  uint32_t myDisabledCobIdValue = 0x8000057Fu;  // the settings' value for a disabled PDO
};

// The chooser's items of a device: RPDOs ("Receive PDO n") first, then TPDOs; key the
// communication index.
struct PdoChooserItem {
  int myKey = 0;
  std::u16string myText;
};
std::vector<PdoChooserItem> PdoChooserItems(const CanOpenDevice* device);
// The PDO chosen when none is: the first valid one whose identifier (COB-ID bits 0-28)
// equals the remembered one's (any valid one when none is remembered), else the first valid
// one, else the first RPDO, else the first TPDO; -1 without PDOs.
int32_t DefaultChosenPdo(const CanOpenDevice* device, int64_t rememberedCobId);
// The transmission type items of a direction (key, text key) and the item a stored type shows.
struct TransmissionItem {
  int myKey = 0;
  const char* myTextKey = nullptr;
};
std::vector<TransmissionItem> TransmissionItems(bool transmit);
int ShownTransmissionType(bool transmit, uint32_t type);
// Whether a communication index is a TPDO's.
inline bool IsTpdoCommIndex(uint32_t index) { return index >= 0x1800 && index <= 0x19FF; }
