/* A stand-in solver for the benchmarks: prints a result and exits 0.
 *
 * STUB_STREAM_BYTES=n  first writes n bytes of log lines to standard output and n bytes to
 *                      standard error, alternating in 64 KiB blocks, the way a chatty solver
 *                      interleaves its two streams.
 * STUB_ONE_LINE=1      makes that log one line per stream, without any line break: the case
 *                      of a solver that never ends its line.
 * STUB_SLEEP_MS=n      sleeps n milliseconds before the result: a solver that takes its time
 *                      without costing any, to measure many of them running at once. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { kBlock = 64 * 1024 };

static void write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      exit(1);
    }
    data += written;
    size -= (size_t)written;
  }
}

static void fill_block(char* block, int one_line) {
  static const char line[] =
      "iter 123456: cost=8284.9412 vehicles=10 accepted=1 temperature=0.0421 moves=relocate\n";
  const size_t length = sizeof line - 1;
  for (size_t i = 0; i < kBlock; ++i) {
    block[i] = line[i % length];
    if (one_line && block[i] == '\n') {
      block[i] = ' ';
    }
  }
}

int main(void) {
  const char* bytes_text = getenv("STUB_STREAM_BYTES");
  unsigned long long left = bytes_text ? strtoull(bytes_text, NULL, 10) : 0;
  if (left > 0) {
    static char block[kBlock];
    const char* one_line = getenv("STUB_ONE_LINE");
    fill_block(block, one_line != NULL && strcmp(one_line, "1") == 0);
    while (left > 0) {
      const size_t size = left < kBlock ? (size_t)left : kBlock;
      write_all(STDOUT_FILENO, block, size);
      write_all(STDERR_FILENO, block, size);
      left -= size;
    }
    write_all(STDOUT_FILENO, "\n", 1);
  }
  const char* sleep_text = getenv("STUB_SLEEP_MS");
  if (sleep_text != NULL) {
    const unsigned long long ms = strtoull(sleep_text, NULL, 10);
    struct timespec left_to_sleep = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    while (nanosleep(&left_to_sleep, &left_to_sleep) != 0) {
    }
  }
  static const char result[] =
      "Vehicles: 10\nDistance: 828.94\nGES_TOTAL: runs=4, inner_iters=120000\n";
  write_all(STDOUT_FILENO, result, sizeof result - 1);
  return 0;
}
