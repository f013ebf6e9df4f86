// zek_plugin_info: lists one connection plug-in for the program in a process of its own, so
// that a plug-in that crashes or never returns while it is listed takes only this process
// with it. Usage: zek_plugin_info <absolute path of the library>. Loads the library, asks
// TEM_GetConnectionInfo for the name and id (into zeroed buffers of 64 UTF-16 units and 64
// bytes) and writes both buffers as they are to standard output, then ends at once: 0 when
// listed, 2 when the library does not load, 3 when it lacks TEM_GetConnectionInfo, 1 for a
// wrong call. Nothing of the plug-in runs after its listing (no exit handlers).
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "plugins/tem_connection.h"

namespace {

bool WriteAll(const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= size_t(written);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A plug-in that crashes here leaves no core file behind.
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  if (argc != 2 || argv[1][0] != '/') return 1;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) _exit(2);
  auto getInfo = reinterpret_cast<TEM_GetConnectionInfoFn>(dlsym(library, "TEM_GetConnectionInfo"));
  if (!getInfo) _exit(3);
  char16_t name[TEM_CONNECTION_NAME_CHARS] = {};
  char id[TEM_CONNECTION_ID_CHARS] = {};
  getInfo(name, id);
  _exit(WriteAll(name, sizeof name) && WriteAll(id, sizeof id) ? 0 : 1);
}
