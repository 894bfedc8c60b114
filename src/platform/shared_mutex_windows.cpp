/*
 * Implements SharedMutex on the system's slim reader-writer lock, using the void* member as the
 * SRWLOCK itself. The lock is not recursive, and each acquire needs the release of the same mode.
 */
#include "platform/shared_mutex.h"

#include "platform/win32.h"

namespace tarnwick::platform {
namespace {

// Srw's cast relies on the member having room for exactly one SRWLOCK.
static_assert(sizeof(SRWLOCK) == sizeof(void*));

PSRWLOCK Srw(void*& lock) { return reinterpret_cast<PSRWLOCK>(&lock); }

}  // namespace

void SharedMutex::lock() { ::AcquireSRWLockExclusive(Srw(lock_)); }
bool SharedMutex::try_lock() { return ::TryAcquireSRWLockExclusive(Srw(lock_)) != 0; }
void SharedMutex::unlock() { ::ReleaseSRWLockExclusive(Srw(lock_)); }
void SharedMutex::lock_shared() { ::AcquireSRWLockShared(Srw(lock_)); }
bool SharedMutex::try_lock_shared() { return ::TryAcquireSRWLockShared(Srw(lock_)) != 0; }
void SharedMutex::unlock_shared() { ::ReleaseSRWLockShared(Srw(lock_)); }

}  // namespace tarnwick::platform
