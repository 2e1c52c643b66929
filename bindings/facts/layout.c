/* Prints, as JSON, the size of every record a binding declares and the offset of each of
 * its members, as this build's C compiler lays them out: camsdk.h's records, and those of
 * camptp.h, camtransport.h, camptpip.h and camusb.h that a binding reads or fills. The
 * bindings compare their own declarations of the records against these numbers. Writes
 * to the file named by its argument, or to standard output. */
#include <stddef.h>
#include <stdio.h>

#include "camsdk.h"
#include "camtransport.h"
#include "ptp/camptp.h"
#include "ptpip/camptpip.h"
#include "usb/camusb.h"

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
  RECORD(CamPtpDeviceInfo);
  MEMBER(CamPtpDeviceInfo, standardVersion);
  MEMBER(CamPtpDeviceInfo, vendorExtensionVersion);
  MEMBER(CamPtpDeviceInfo, vendorExtensionId);
  MEMBER(CamPtpDeviceInfo, vendorExtensionDesc);
  MEMBER(CamPtpDeviceInfo, functionalMode);
  MEMBER(CamPtpDeviceInfo, reserved);
  MEMBER(CamPtpDeviceInfo, operationCount);
  MEMBER(CamPtpDeviceInfo, operations);
  MEMBER(CamPtpDeviceInfo, eventCount);
  MEMBER(CamPtpDeviceInfo, propertyCount);
  MEMBER(CamPtpDeviceInfo, events);
  MEMBER(CamPtpDeviceInfo, properties);
  MEMBER(CamPtpDeviceInfo, captureFormatCount);
  MEMBER(CamPtpDeviceInfo, imageFormatCount);
  MEMBER(CamPtpDeviceInfo, captureFormats);
  MEMBER(CamPtpDeviceInfo, imageFormats);
  MEMBER(CamPtpDeviceInfo, manufacturer);
  MEMBER(CamPtpDeviceInfo, model);
  MEMBER(CamPtpDeviceInfo, deviceVersion);
  MEMBER(CamPtpDeviceInfo, serialNumber);
  end_record();

  RECORD(CamPtpObjectInfo);
  MEMBER(CamPtpObjectInfo, storageId);
  MEMBER(CamPtpObjectInfo, objectFormat);
  MEMBER(CamPtpObjectInfo, protectionStatus);
  MEMBER(CamPtpObjectInfo, compressedSize);
  MEMBER(CamPtpObjectInfo, thumbFormat);
  MEMBER(CamPtpObjectInfo, associationType);
  MEMBER(CamPtpObjectInfo, thumbCompressedSize);
  MEMBER(CamPtpObjectInfo, thumbPixWidth);
  MEMBER(CamPtpObjectInfo, thumbPixHeight);
  MEMBER(CamPtpObjectInfo, imagePixWidth);
  MEMBER(CamPtpObjectInfo, imagePixHeight);
  MEMBER(CamPtpObjectInfo, imageBitDepth);
  MEMBER(CamPtpObjectInfo, parentObject);
  MEMBER(CamPtpObjectInfo, associationDesc);
  MEMBER(CamPtpObjectInfo, sequenceNumber);
  MEMBER(CamPtpObjectInfo, filename);
  MEMBER(CamPtpObjectInfo, captureDate);
  MEMBER(CamPtpObjectInfo, modificationDate);
  MEMBER(CamPtpObjectInfo, keywords);
  end_record();

  RECORD(CamPtpDownloadOptions);
  MEMBER(CamPtpDownloadOptions, size);
  MEMBER(CamPtpDownloadOptions, flags);
  MEMBER(CamPtpDownloadOptions, chunkSize);
  MEMBER(CamPtpDownloadOptions, deadlineMs);
  MEMBER(CamPtpDownloadOptions, progress);
  MEMBER(CamPtpDownloadOptions, context);
  MEMBER(CamPtpDownloadOptions, stop);
  end_record();

  RECORD(CamPtpTetherCounts);
  MEMBER(CamPtpTetherCounts, announced);
  MEMBER(CamPtpTetherCounts, duplicates);
  MEMBER(CamPtpTetherCounts, dropped);
  MEMBER(CamPtpTetherCounts, queued);
  MEMBER(CamPtpTetherCounts, expected);
  MEMBER(CamPtpTetherCounts, completed);
  MEMBER(CamPtpTetherCounts, timedOut);
  MEMBER(CamPtpTetherCounts, otherEvents);
  end_record();

  RECORD(CamEvent);
  MEMBER(CamEvent, code);
  MEMBER(CamEvent, reserved);
  MEMBER(CamEvent, transactionId);
  MEMBER(CamEvent, numParams);
  MEMBER(CamEvent, params);
  end_record();

  RECORD(CamPtpIpIdentity);
  MEMBER(CamPtpIpIdentity, guid);
  MEMBER(CamPtpIpIdentity, name);
  MEMBER(CamPtpIpIdentity, protocolVersion);
  end_record();

  RECORD(CamPtpIpTxtEntry);
  MEMBER(CamPtpIpTxtEntry, size);
  MEMBER(CamPtpIpTxtEntry, text);
  end_record();

  RECORD(CamPtpIpCamera);
  MEMBER(CamPtpIpCamera, instance);
  MEMBER(CamPtpIpCamera, hostName);
  MEMBER(CamPtpIpCamera, port);
  MEMBER(CamPtpIpCamera, ipv4Count);
  MEMBER(CamPtpIpCamera, ipv4);
  MEMBER(CamPtpIpCamera, ipv6Count);
  MEMBER(CamPtpIpCamera, ipv6);
  MEMBER(CamPtpIpCamera, txtCount);
  MEMBER(CamPtpIpCamera, txt);
  end_record();

  RECORD(CamUsbDevice);
  MEMBER(CamUsbDevice, bus);
  MEMBER(CamUsbDevice, address);
  MEMBER(CamUsbDevice, portCount);
  MEMBER(CamUsbDevice, ports);
  MEMBER(CamUsbDevice, vendorId);
  MEMBER(CamUsbDevice, productId);
  MEMBER(CamUsbDevice, manufacturer);
  MEMBER(CamUsbDevice, product);
  MEMBER(CamUsbDevice, serial);
  end_record();
  printf("\n}\n");
  return ferror(stdout) ? 1 : 0;
}
