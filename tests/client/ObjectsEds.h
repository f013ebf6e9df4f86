// ObjectsEds: node 5 of the online tests' network: 0x1018 with the vendor id alone (no
// 0x1008 or 0x100A), and an object of each kind the transfers care about: 0x2000 DOMAIN rw,
// 0x2001 UNSIGNED8 rw (7), 0x2002 UNSIGNED16 rw, 0x2003 VISIBLE_STRING rw ("abc"), 0x2004
// UNSIGNED32 ro, 0x2005 UNSIGNED8 wo.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

inline constexpr char kObjectsEds[] = R"([FileInfo]
FileName=Objects.eds
EDSVersion=4.0
[DeviceInfo]
VendorName=ZEK Tests
VendorNumber=0x00005A4B
ProductName=Objects
ProductNumber=0x00000050
RevisionNumber=0x00010000
[MandatoryObjects]
SupportedObjects=3
1=0x1000
2=0x1001
3=0x1018
[1000]
ParameterName=Device type
ObjectType=0x7
DataType=0x0007
AccessType=ro
DefaultValue=0x00000000
[1001]
ParameterName=Error register
ObjectType=0x7
DataType=0x0005
AccessType=ro
DefaultValue=0
[1018]
ParameterName=Identity
ObjectType=0x9
SubNumber=2
[1018sub0]
ParameterName=Highest sub-index
ObjectType=0x7
DataType=0x0005
AccessType=ro
DefaultValue=1
[1018sub1]
ParameterName=Vendor id
ObjectType=0x7
DataType=0x0007
AccessType=ro
DefaultValue=0x00005A4B
[ManufacturerObjects]
SupportedObjects=6
1=0x2000
2=0x2001
3=0x2002
4=0x2003
5=0x2004
6=0x2005
[2000]
ParameterName=Block
ObjectType=0x7
DataType=0x000F
AccessType=rw
DefaultValue=
[2001]
ParameterName=Byte
ObjectType=0x7
DataType=0x0005
AccessType=rw
DefaultValue=7
[2002]
ParameterName=Word
ObjectType=0x7
DataType=0x0006
AccessType=rw
DefaultValue=0x1234
[2003]
ParameterName=Text
ObjectType=0x7
DataType=0x0009
AccessType=rw
DefaultValue=abc
[2004]
ParameterName=Read only
ObjectType=0x7
DataType=0x0007
AccessType=ro
DefaultValue=0x11223344
[2005]
ParameterName=Write only
ObjectType=0x7
DataType=0x0005
AccessType=wo
DefaultValue=0
)";

// Writes the online tests' network into folder (nodes 1, the module, and 2 the simulator's
// manager; node 5 of kObjectsEds) and has the simulator read it from there.
inline void UseObjectsNetwork(const std::string& folder) {
  std::ofstream(folder + "/Objects.eds", std::ios::binary) << kObjectsEds;
  std::string manager = std::string(ZEK_SOURCE_DIR) + "/data/Simulator/Manager.eds";
  std::ofstream(folder + "/network.ini", std::ios::binary)
      << "[Module]\nNodeId=1\n[Node 1]\nEDS=" << manager << "\n[Node 2]\nEDS=" << manager
      << "\n[Node 5]\nEDS=Objects.eds\n";
  setenv("ZEK_SIM_NETWORK", (folder + "/network.ini").c_str(), 1);
}
