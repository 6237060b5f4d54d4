/* A line of a preload library's count file, "name n\n", shared by the fault
 * injector and the allocation failer. Formed by hand in the caller's
 * buffer: both write their counts as the process ends (in _exit, in a
 * destructor), where nothing may allocate or use stdio. */
#pragma once

#include <stddef.h>
#include <string.h>

/* Puts "name value\n" at `text`; gives the bytes put. */
static inline size_t put_count_line(char* text, const char* name, unsigned long value) {
  size_t used = strlen(name);
  memcpy(text, name, used);
  text[used++] = ' ';
  char digits[24];
  int count = 0;
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) text[used++] = digits[--count];
  text[used++] = '\n';
  return used;
}
