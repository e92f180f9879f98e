// Preloaded into the demo by a test (LD_PRELOAD): the first framebuffer check answers as the
// driver does, every later one "unsupported", so a context made again (a --loop restart)
// cannot have its picture, as on a driver out of memory.
#include <dlfcn.h>

#include <cstring>

namespace {
using TGetProcAddress = void* (*)(const char*);
using TCheckFramebufferStatus = unsigned (*)(unsigned);

TCheckFramebufferStatus realCheck = nullptr;
int checks = 0;

unsigned CheckThenRefuse(unsigned target) {
  if (++checks > 1) return 0x8CDD;  // GL_FRAMEBUFFER_UNSUPPORTED
  return realCheck(target);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void* SDL_GL_GetProcAddress(const char* name) {
  static const auto real = reinterpret_cast<TGetProcAddress>(dlsym(RTLD_NEXT, "SDL_GL_GetProcAddress"));
  void* entry = real ? real(name) : nullptr;
  if (entry && std::strcmp(name, "glCheckFramebufferStatus") == 0) {
    realCheck = reinterpret_cast<TCheckFramebufferStatus>(entry);
    return reinterpret_cast<void*>(&CheckThenRefuse);
  }
  return entry;
}
