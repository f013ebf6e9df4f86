// The application framework's test application, environment and fixtures, shared with the
// application tests.
#include "tests/app/AppTestSupport.cpp"
