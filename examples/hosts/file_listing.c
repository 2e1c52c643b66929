/* The file listing: ask the camera for its files, with room for a few records, and
 * print them with the detail of the movies. The SDK fills at most `capacity` records and
 * says how many files the camera has. */
#include <string.h>

#include "example_host.h"

#define CAPACITY 8

int main(void) {
  PFN_nxl_GetMovieFileInfo listFiles = LOAD(GetMovieFileInfo);
  ExampleSession s;
  FileInfoRecord files[CAPACITY];
  MovieInfoRecord movies[CAPACITY];
  int32_t count = 0, i;
  uint8_t* data = NULL;
  uint32_t length = 0;
  int ok = 1;
  if (!listFiles || !OpenExampleSession(&s)) return 1;

  memset(files, 0, sizeof files);
  memset(movies, 0, sizeof movies);
  if (Report("nxl_GetMovieFileInfo", listFiles(&s.session, 0, files, CAPACITY, &count, movies,
                                               &data, &length))) {
    /* count is the camera's number of files, which may exceed the capacity. data points
     * at the raw answer inside the session's long response buffer, valid until the next
     * call on the long pair; length counts the response header too. */
    printf("  %d files; the raw answer has %u bytes after its %u-byte header\n", (int)count,
           length > CAM_RESPONSE_HEADER_SIZE ? length - CAM_RESPONSE_HEADER_SIZE : 0,
           CAM_RESPONSE_HEADER_SIZE);
    for (i = 0; i < count && i < CAPACITY; ++i) {
      printf("  %-4s %10u  %s", files[i].typeTag, (unsigned)files[i].value32, files[i].name);
      if (strncmp(files[i].typeTag, "MOV", 3) == 0) printf("  (%s)", movies[i].secondText);
      printf("\n");
    }
    ok &= count == (int32_t)camsim_file_count(s.camera);
  } else {
    ok = 0;
  }

  /* Pass movies = NULL when the movie detail is not wanted. */
  ok &= Report("nxl_GetMovieFileInfo(no movie records)",
               listFiles(&s.session, 0, files, CAPACITY, &count, NULL, &data, &length));

  CloseExampleSession(&s);
  printf("file_listing: %s\n", ok ? "every call as documented" : "FAILED");
  return ok ? 0 : 1;
}
