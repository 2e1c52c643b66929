/* Tag lists: read the camera's configuration list and movie data group, print their
 * entries, and free them as the header says; then send a focus data group. The SDK
 * allocates a list's entry array and each value; the host frees the values first, then
 * the array, with CoTaskMemFree on Windows and the C library's free elsewhere (the
 * header's CoTaskMemFree off Windows is exactly that). */
#include <string.h>

#include "example_host.h"

/* Frees everything a read handed out and empties the list. */
static void FreeTagList(TagEntryList* list) {
  uint32_t i;
  for (i = 0; i < list->count; ++i) CoTaskMemFree(list->entries[i].value);
  CoTaskMemFree(list->entries);
  list->count = 0;
  list->entries = NULL;
}

static void PrintTagList(const TagEntryList* list) {
  uint32_t i;
  for (i = 0; i < list->count; ++i) {
    const TagEntry* e = &list->entries[i];
    printf("  tag 0x%04X type %2u count %u", e->tag, e->type, e->count);
    if (e->type == CAM_TAG_ASCII && e->count > 0)
      printf("  \"%.*s\"", (int)e->count, (const char*)e->value);
    else if (e->type == CAM_TAG_LONG && e->count > 0)
      printf("  %u", (unsigned)((const uint8_t*)e->value)[0] |
                         (unsigned)((const uint8_t*)e->value)[1] << 8 |
                         (unsigned)((const uint8_t*)e->value)[2] << 16 |
                         (unsigned)((const uint8_t*)e->value)[3] << 24);
    printf("\n");
  }
}

int main(void) {
  PFN_nxl_ConfigAPI config = LOAD(ConfigAPI);
  PFN_nxl_GetCamDataGroupMovie movie = LOAD(GetCamDataGroupMovie);
  PFN_nxl_SetCamDataGroupFocus focus = LOAD(SetCamDataGroupFocus);
  ExampleSession s;
  TagEntryList list = {0, NULL};
  TagEntry entry;
  TagEntryList focusList;
  uint32_t focusValue = 1;
  HRESULT hr;
  int ok = 1;
  if (!config || !movie || !focus || !OpenExampleSession(&s)) return 1;

  /* On S_OK the list is the caller's; on any other result (S_FALSE included) nothing was
   * allocated and the list is as it was. */
  if (Report("nxl_ConfigAPI", config(&s.session, &list))) {
    PrintTagList(&list);
    ok &= list.count > 0;
    FreeTagList(&list);
  } else {
    ok = 0;
  }
  if (Report("nxl_GetCamDataGroupMovie", movie(&s.session, &list))) {
    PrintTagList(&list);
    FreeTagList(&list);
  } else {
    ok = 0;
  }

  /* A spoilt answer is refused before anything is allocated: nothing to free. */
  camsim_fault_answer(s.camera, CAMSIM_ANSWER_BAD_CHECKSUM);
  hr = config(&s.session, &list);
  Report("nxl_ConfigAPI, bad checksum", hr);
  ok &= hr == E_CAM_CHECKSUM && list.entries == NULL;
  camsim_clear_faults(s.camera);

  /* The focus write only reads the list, which may live anywhere. */
  entry.tag = 0x0010;
  entry.type = CAM_TAG_LONG;
  entry.count = 1;
  entry.value = &focusValue;
  focusList.count = 1;
  focusList.entries = &entry;
  ok &= Report("nxl_SetCamDataGroupFocus(one LONG)", focus(&s.session, &focusList));
  ok &= camsim_focus_count(s.camera) == 1;

  CloseExampleSession(&s);
  printf("tag_lists: %s\n", ok ? "every call as documented" : "FAILED");
  return ok ? 0 : 1;
}
