/* A CPU-bound stand-in solver for the pinning benchmark: a fixed amount of work, so that its
 * wall time says how much it was held up, not how long it was told to run. The work walks a
 * table of BURN_KIB KiB (default 512, within a core's own caches) in a pseudo-random order,
 * BURN_STEPS times (default 400 million, about a second), the way a local search touches its
 * data; then it prints a result and exits 0. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static unsigned long long setting(const char* name, unsigned long long fallback) {
  const char* text = getenv(name);
  return text != NULL ? strtoull(text, NULL, 10) : fallback;
}

int main(void) {
  const size_t words = (size_t)setting("BURN_KIB", 512) * 1024 / sizeof(uint32_t);
  const unsigned long long steps = setting("BURN_STEPS", 400000000ULL);
  uint32_t* table = malloc(words * sizeof(uint32_t));
  if (table == NULL || words == 0) {
    return 1;
  }
  for (size_t i = 0; i < words; ++i) {
    table[i] = (uint32_t)(i * 2654435761u);
  }
  uint32_t state = 1;
  for (unsigned long long i = 0; i < steps; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    table[state % words] += state;
  }
  uint64_t sum = 0;
  for (size_t i = 0; i < words; ++i) {
    sum += table[i];
  }
  free(table);
  /* The sum keeps the work from being optimised away; the distance shows it. */
  printf("Vehicles: 10\nDistance: %llu.0\n", (unsigned long long)(sum % 1000));
  return 0;
}
