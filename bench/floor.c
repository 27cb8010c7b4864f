/* The floor: what running the stub N times, JOBS at a time, costs in system calls alone.
 * JOBS threads take run numbers from one atomic counter; each run is posix_spawn with
 * close-on-exec pipes for both output streams and /dev/null as input, a poll loop that reads
 * both pipes (the bytes are counted and thrown away), and waitpid. No parsing, no queue, no
 * output. A thread per slot, as in the harness: a single-threaded loop would stall every slot
 * while it waits for one child to be reaped.
 * Thousands of slots at once need thousands of pipes: the soft limit on open files is raised to
 * the hard one first, as the harness does.
 * Usage: floor JOBS N STUB [ARGS...]; prints the number of bytes drained. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static long total_runs;
static char** stub_argv;
static atomic_long next_run;
static atomic_ullong drained;

static void die(const char* what) {
  perror(what);
  exit(2);
}

static void run_once(char* buffer, size_t size) {
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    die("pipe2");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  if (posix_spawn(&pid, stub_argv[0], &actions, NULL, stub_argv, environ) != 0) {
    die("posix_spawn");
  }
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  close(err[1]);
  struct pollfd polled[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  unsigned long long bytes = 0;
  while (open > 0) {
    if (poll(polled, 2, -1) < 0) {
      continue; /* EINTR */
    }
    for (int i = 0; i < 2; ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) {
        continue;
      }
      const ssize_t got = read(polled[i].fd, buffer, size);
      if (got > 0) {
        bytes += (unsigned long long)got;
      } else if (got == 0) {
        close(polled[i].fd);
        polled[i].fd = -1;
        --open;
      }
    }
  }
  int status;
  while (waitpid(pid, &status, 0) < 0) {
  }
  drained += bytes;
}

static void* slot(void* unused) {
  (void)unused;
  /* On the stack, not thread-local: the thread's static TLS is zeroed at its start, which would
   * make every slot resident with the whole buffer, 64 KiB a thread, before it reads a byte. */
  char buffer[65536];
  while (atomic_fetch_add(&next_run, 1) < total_runs) {
    run_once(buffer, sizeof buffer);
  }
  return NULL;
}

/* Each slot holds four pipe ends while it starts its child; the rest is for the standard streams
 * and the libraries. */
static void raise_open_files(long jobs) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    die("getrlimit");
  }
  limit.rlim_cur = limit.rlim_max;
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
    die("setrlimit");
  }
  const rlim_t need = 4 * (rlim_t)jobs + 16;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < need) {
    fprintf(stderr, "%ld jobs need %llu open files, the hard limit is %llu\n", jobs,
            (unsigned long long)need, (unsigned long long)limit.rlim_cur);
    exit(2);
  }
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: floor JOBS N STUB [ARGS...]\n");
    return 2;
  }
  const long jobs = atol(argv[1]);
  total_runs = atol(argv[2]);
  stub_argv = argv + 3;
  if (jobs < 1 || jobs > 100000) {
    fprintf(stderr, "JOBS must be 1 to 100000\n");
    return 2;
  }
  raise_open_files(jobs);
  pthread_t* threads = calloc((size_t)jobs, sizeof *threads);
  if (threads == NULL) {
    die("calloc");
  }
  for (long i = 0; i < jobs; ++i) {
    if (pthread_create(&threads[i], NULL, slot, NULL) != 0) {
      die("pthread_create");
    }
  }
  for (long i = 0; i < jobs; ++i) {
    pthread_join(threads[i], NULL);
  }
  free(threads);
  printf("%llu\n", (unsigned long long)drained);
  return 0;
}
