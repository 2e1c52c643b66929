/* Prints, as JSON, the size of every record of camsdk.h and the offset of each of its
 * members, as this build's C compiler lays them out. The bindings compare their own
 * declarations of the records against these numbers. Writes to the file named by its
 * argument, or to standard output. */
#include <stddef.h>
#include <stdio.h>

#include "camsdk.h"

/* Prints one JSON object piece by piece: record opens a record's entry and its list of offsets,
   member adds one name and offset, and end_record closes both braces. Nothing is stored but these
   two flags, which say whether a comma is due. The calls must therefore run as record, its
   members, end_record, one record at a time, with main printing the outermost braces around them. */
static int first_record = 1;
/* Its starting zero is not used, because record sets it to 1 before the first member of a record
   is printed. */
static int first_member;

/* The comma goes before a record and not after it, so the last record leaves no trailing comma,
   which JSON does not allow. */
static void record(const char* name, size_t size) {
  printf("%s\n  \"%s\": {\"size\": %zu, \"offsets\": {", first_record ? "" : ",", name, size);
  first_record = 0;
  first_member = 1;
}
static void member(const char* name, size_t offset) {
  printf("%s\"%s\": %zu", first_member ? "" : ", ", name, offset);
  first_member = 0;
}
static void end_record(void) { printf("}}"); }

/* The # operator turns the argument into the JSON key, so a key is spelled as in the header, and
   renaming a member there also renames the key the bindings look up. */
#define RECORD(type) record(#type, sizeof(type))
#define MEMBER(type, name) member(#name, offsetof(type, name))

int main(int argc, char** argv) {
  /* From here on printf writes to the named file. If it cannot be opened, the program ends with 1
     before any JSON is printed. */
  if (argc > 1 && !freopen(argv[1], "w", stdout)) return 1;
  printf("{");
  RECORD(CamSession);
  MEMBER(CamSession, device);
  MEMBER(CamSession, hostReserved);
  MEMBER(CamSession, shortCommand);
  MEMBER(CamSession, shortResponse);
  MEMBER(CamSession, longCommand);
  MEMBER(CamSession, longResponse);
  MEMBER(CamSession, shortCommandSize);
  MEMBER(CamSession, shortResponseSize);
  MEMBER(CamSession, lastCommandLength);
  MEMBER(CamSession, lastResponseLength);
  MEMBER(CamSession, longPairInUse);
  MEMBER(CamSession, exchangeStarted);
  MEMBER(CamSession, longCommandSize);
  MEMBER(CamSession, longResponseSize);
  end_record();

  RECORD(CamDataGrp1);
  MEMBER(CamDataGrp1, mask);
  MEMBER(CamDataGrp1, field0);
  MEMBER(CamDataGrp1, field1);
  MEMBER(CamDataGrp1, field2);
  MEMBER(CamDataGrp1, field3);
  MEMBER(CamDataGrp1, field4);
  MEMBER(CamDataGrp1, field5);
  MEMBER(CamDataGrp1, field6);
  MEMBER(CamDataGrp1, field7);
  MEMBER(CamDataGrp1, field8);
  MEMBER(CamDataGrp1, field9);
  MEMBER(CamDataGrp1, field10);
  MEMBER(CamDataGrp1, field11);
  MEMBER(CamDataGrp1, field12);
  MEMBER(CamDataGrp1, field13);
  MEMBER(CamDataGrp1, field14);
  MEMBER(CamDataGrp1, field15);
  end_record();

  RECORD(CamDataGrp2);
  MEMBER(CamDataGrp2, mask);
  /* An array member gets one offset, that of its first element. */
  MEMBER(CamDataGrp2, field);
  end_record();

  RECORD(CamDataGrp4);
  MEMBER(CamDataGrp4, mask);
  MEMBER(CamDataGrp4, field0);
  MEMBER(CamDataGrp4, field1);
  MEMBER(CamDataGrp4, field2);
  MEMBER(CamDataGrp4, field3);
  MEMBER(CamDataGrp4, field4);
  MEMBER(CamDataGrp4, field5);
  MEMBER(CamDataGrp4, field6);
  MEMBER(CamDataGrp4, field7);
  MEMBER(CamDataGrp4, field8);
  MEMBER(CamDataGrp4, field9);
  MEMBER(CamDataGrp4, field10);
  MEMBER(CamDataGrp4, field11);
  MEMBER(CamDataGrp4, field12);
  MEMBER(CamDataGrp4, field13);
  end_record();

  /* This record holds a pointer, so its size depends on the pointer width of the build's target. */
  RECORD(TagEntryList);
  MEMBER(TagEntryList, count);
  MEMBER(TagEntryList, entries);
  end_record();

  RECORD(CamClockAdj);
  MEMBER(CamClockAdj, adjust32);
  MEMBER(CamClockAdj, adjust16);
  end_record();

  RECORD(TagEntry);
  MEMBER(TagEntry, tag);
  MEMBER(TagEntry, type);
  MEMBER(TagEntry, count);
  MEMBER(TagEntry, value);
  end_record();

  RECORD(FileInfoRecord);
  MEMBER(FileInfoRecord, typeTag);
  MEMBER(FileInfoRecord, value32);
  MEMBER(FileInfoRecord, value64);
  MEMBER(FileInfoRecord, name);
  end_record();

  RECORD(MovieInfoRecord);
  MEMBER(MovieInfoRecord, typeTag);
  MEMBER(MovieInfoRecord, value32);
  MEMBER(MovieInfoRecord, value64);
  MEMBER(MovieInfoRecord, name);
  MEMBER(MovieInfoRecord, secondText);
  end_record();
  printf("\n}\n");
  /* The stream's error flag stays set once a write has failed, so one check here stands for the
     printf calls above, whose results are ignored. */
  return ferror(stdout) ? 1 : 0;
}
