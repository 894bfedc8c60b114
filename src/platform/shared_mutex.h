// A reader-writer lock for std::shared_lock and std::unique_lock. On Windows it is the system's
// slim reader-writer lock: mingw-w64's std::shared_mutex is a winpthreads rwlock, whose start
// from its static initialiser races when two threads lock a new one at once, after which locks
// fail and the standard library ignores the failure, so two writers can run together.
#pragma once

#ifndef _WIN32
#include <shared_mutex>
#endif

namespace tarnwick::platform {

#ifdef _WIN32
// NOLINTBEGIN(readability-identifier-naming): the standard's member names.
class SharedMutex {
 public:
  SharedMutex() = default;
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock();
  bool try_lock();
  void unlock();
  void lock_shared();
  bool try_lock_shared();
  void unlock_shared();

 private:
  void* lock_ = nullptr;  // an SRWLOCK, whose initial state is a null pointer
};
// NOLINTEND(readability-identifier-naming)
#else
using SharedMutex = std::shared_mutex;
#endif

}  // namespace tarnwick::platform
