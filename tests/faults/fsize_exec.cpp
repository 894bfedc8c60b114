// faults-fsize-exec BYTES PROGRAM [ARGS...]: runs PROGRAM with its file size limit set to BYTES
// and SIGXFSZ ignored, so a write past the limit fails with EFBIG instead of ending the process:
// a disk that fills up, for one process only.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: faults-fsize-exec BYTES PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  const rlim_t bytes = std::strtoull(argv[1], nullptr, 10);
  const rlimit limit{bytes, bytes};
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
    std::perror("setrlimit");
    return 2;
  }
  ::signal(SIGXFSZ, SIG_IGN);  // the ignored disposition survives exec
  ::execv(argv[2], argv + 2);
  std::perror("execv");
  return 127;
}
