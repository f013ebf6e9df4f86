// The connected fixture of the CANopen application tests and the framework's test
// environment (private folders, XDG variables, the English table), shared with these tests.
#include "tests/app/AppTestSupport.cpp"
#include "tests/canopen/OnlineTestSupport.cpp"
