// Preloaded into ledra-cli by the tests (LD_PRELOAD): every thread start fails with EAGAIN, as on
// a system that has no thread, or no memory for a thread's stack, to give. The program must do
// its work on the threads it has.
#include <pthread.h>

#include <cerrno>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) {
  return EAGAIN;
}
