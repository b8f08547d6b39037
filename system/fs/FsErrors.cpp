/*
 * Translates failure numbers between three spaces: Win32 errors, the fs codes of the file-system
 * layer and the program-wide system codes. The fs codes sit in the middle, so a Win32 error
 * becomes a system code by way of one. Conversions into fs codes are many-to-one and rely mainly
 * on range tables, while the way out is a switch that picks one system code per fs code. A number
 * that no rule covers turns into the unknown code of its target space. Apart from the thread's
 * last Win32 error, no state is read.
 */
#include "system/fs/FsErrors.h"

#include "platform/base/LastError.h"

namespace {

// One run of consecutive codes that map to the same result.
struct CodeRange {
  // Both ends belong to the run, and first must not exceed last, or the run matches nothing. For
  // negative codes first is therefore the one further from zero, as in { -414, -411, ... }.
  int first;
  int last;
  int result;
};

// Win32 error numbers to fs codes; every number not listed is kFsUnknown.
constexpr CodeRange kWin32ToFs[] = {
  { 0, 0, kFsOk },
  // invalid argument
  { 9, 9, kFsInvalidArgument }, { 15, 15, kFsInvalidArgument }, { 20, 20, kFsInvalidArgument },
  { 24, 24, kFsInvalidArgument }, { 51, 51, kFsInvalidArgument }, { 55, 55, kFsInvalidArgument },
  { 64, 64, kFsInvalidArgument }, { 66, 66, kFsInvalidArgument }, { 85, 85, kFsInvalidArgument },
  { 87, 87, kFsInvalidArgument }, { 118, 118, kFsInvalidArgument }, { 131, 131, kFsInvalidArgument },
  { 160, 160, kFsInvalidArgument }, { 186, 187, kFsInvalidArgument }, { 254, 255, kFsInvalidArgument },
  { 487, 487, kFsInvalidArgument }, { 1004, 1004, kFsInvalidArgument }, { 1106, 1106, kFsInvalidArgument },
  { 1132, 1132, kFsInvalidArgument }, { 1154, 1157, kFsInvalidArgument }, { 1200, 1200, kFsInvalidArgument },
  { 1203, 1204, kFsInvalidArgument }, { 1217, 1218, kFsInvalidArgument }, { 1222, 1222, kFsInvalidArgument },
  { 1241, 1241, kFsInvalidArgument }, { 1313, 1313, kFsInvalidArgument }, { 1345, 1345, kFsInvalidArgument },
  { 1361, 1361, kFsInvalidArgument }, { 1724, 1724, kFsInvalidArgument }, { 2250, 2250, kFsInvalidArgument },
  // not supported
  { 1, 1, kFsNotSupported }, { 22, 22, kFsNotSupported }, { 50, 50, kFsNotSupported }, { 58, 58, kFsNotSupported },
  { 101, 102, kFsNotSupported }, { 104, 105, kFsNotSupported }, { 117, 117, kFsNotSupported },
  { 119, 120, kFsNotSupported }, { 124, 124, kFsNotSupported }, { 132, 143, kFsNotSupported },
  { 146, 147, kFsNotSupported }, { 149, 149, kFsNotSupported }, { 157, 159, kFsNotSupported },
  { 173, 174, kFsNotSupported }, { 180, 180, kFsNotSupported }, { 182, 182, kFsNotSupported },
  { 188, 193, kFsNotSupported }, { 195, 195, kFsNotSupported }, { 197, 198, kFsNotSupported },
  { 266, 266, kFsNotSupported }, { 282, 282, kFsNotSupported }, { 535, 536, kFsNotSupported },
  { 997, 997, kFsNotSupported }, { 1113, 1113, kFsNotSupported }, { 1150, 1153, kFsNotSupported },
  { 1202, 1202, kFsNotSupported }, { 1306, 1306, kFsNotSupported }, { 1354, 1354, kFsNotSupported },
  { 1360, 1360, kFsNotSupported }, { 1368, 1369, kFsNotSupported }, { 1725, 1725, kFsNotSupported },
  // invalid name or path
  { 53, 53, kFsInvalidName }, { 67, 67, kFsInvalidName }, { 123, 123, kFsInvalidName }, { 154, 154, kFsInvalidName },
  { 161, 161, kFsInvalidName }, { 206, 206, kFsInvalidName }, { 208, 208, kFsInvalidName },
  { 267, 267, kFsInvalidName }, { 1214, 1214, kFsInvalidName },
  // invalid handle
  { 6, 6, kFsInvalidHandle }, { 114, 114, kFsInvalidHandle }, { 278, 278, kFsInvalidHandle },
  { 1006, 1006, kFsInvalidHandle }, { 1337, 1338, kFsInvalidHandle },
  // out of resources
  { 4, 4, kFsOutOfResources }, { 8, 8, kFsOutOfResources }, { 14, 14, kFsOutOfResources },
  { 35, 35, kFsOutOfResources }, { 56, 56, kFsOutOfResources }, { 61, 62, kFsOutOfResources },
  { 68, 69, kFsOutOfResources }, { 71, 71, kFsOutOfResources }, { 84, 84, kFsOutOfResources },
  { 89, 89, kFsOutOfResources }, { 100, 100, kFsOutOfResources }, { 103, 103, kFsOutOfResources },
  { 106, 106, kFsOutOfResources }, { 111, 111, kFsOutOfResources }, { 113, 113, kFsOutOfResources },
  { 122, 122, kFsOutOfResources }, { 155, 155, kFsOutOfResources }, { 164, 164, kFsOutOfResources },
  { 194, 194, kFsOutOfResources }, { 199, 199, kFsOutOfResources }, { 214, 214, kFsOutOfResources },
  { 275, 275, kFsOutOfResources }, { 298, 298, kFsOutOfResources }, { 1001, 1001, kFsOutOfResources },
  { 1130, 1130, kFsOutOfResources }, { 1142, 1142, kFsOutOfResources }, { 1220, 1220, kFsOutOfResources },
  { 1238, 1238, kFsOutOfResources }, { 1333, 1334, kFsOutOfResources }, { 1344, 1344, kFsOutOfResources },
  { 1357, 1357, kFsOutOfResources }, { 1381, 1382, kFsOutOfResources }, { 1384, 1384, kFsOutOfResources },
  { 1389, 1389, kFsOutOfResources }, { 1395, 1395, kFsOutOfResources }, { 1450, 1458, kFsOutOfResources },
  { 1721, 1721, kFsOutOfResources }, { 1723, 1723, kFsOutOfResources },
  // access denied or in use
  { 5, 5, kFsAccessDenied }, { 12, 12, kFsAccessDenied }, { 16, 17, kFsAccessDenied }, { 32, 33, kFsAccessDenied },
  { 36, 36, kFsAccessDenied }, { 52, 52, kFsAccessDenied }, { 65, 65, kFsAccessDenied }, { 82, 82, kFsAccessDenied },
  { 86, 86, kFsAccessDenied }, { 108, 108, kFsAccessDenied }, { 130, 130, kFsAccessDenied },
  { 144, 145, kFsAccessDenied }, { 148, 148, kFsAccessDenied }, { 167, 167, kFsAccessDenied },
  { 170, 170, kFsAccessDenied }, { 212, 212, kFsAccessDenied }, { 288, 288, kFsAccessDenied },
  { 994, 994, kFsAccessDenied }, { 998, 998, kFsAccessDenied }, { 1108, 1109, kFsAccessDenied },
  { 1209, 1210, kFsAccessDenied }, { 1212, 1213, kFsAccessDenied }, { 1215, 1216, kFsAccessDenied },
  { 1219, 1219, kFsAccessDenied }, { 1221, 1221, kFsAccessDenied }, { 1226, 1226, kFsAccessDenied },
  { 1229, 1230, kFsAccessDenied }, { 1239, 1240, kFsAccessDenied }, { 1244, 1245, kFsAccessDenied },
  { 1300, 1304, kFsAccessDenied }, { 1307, 1308, kFsAccessDenied }, { 1310, 1310, kFsAccessDenied },
  { 1314, 1332, kFsAccessDenied }, { 1335, 1335, kFsAccessDenied }, { 1341, 1343, kFsAccessDenied },
  { 1346, 1347, kFsAccessDenied }, { 1351, 1351, kFsAccessDenied }, { 1355, 1356, kFsAccessDenied },
  { 1362, 1367, kFsAccessDenied }, { 1371, 1374, kFsAccessDenied }, { 1376, 1380, kFsAccessDenied },
  { 1385, 1388, kFsAccessDenied }, { 1390, 1390, kFsAccessDenied }, { 1394, 1394, kFsAccessDenied },
  { 1459, 1459, kFsAccessDenied }, { 1786, 1794, kFsAccessDenied }, { 1807, 1811, kFsAccessDenied },
  { 1816, 1816, kFsAccessDenied }, { 1898, 1898, kFsAccessDenied }, { 1907, 1907, kFsAccessDenied },
  { 1909, 1909, kFsAccessDenied }, { 2202, 2202, kFsAccessDenied }, { 2401, 2402, kFsAccessDenied },
  { 2404, 2404, kFsAccessDenied },
  // write protected
  { 19, 19, kFsWriteProtected },
  // input or output failure
  { 29, 31, kFsIoFailure }, { 54, 54, kFsIoFailure }, { 57, 57, kFsIoFailure }, { 59, 60, kFsIoFailure },
  { 70, 70, kFsIoFailure }, { 72, 72, kFsIoFailure }, { 83, 83, kFsIoFailure }, { 88, 88, kFsIoFailure },
  { 110, 110, kFsIoFailure }, { 121, 121, kFsIoFailure }, { 240, 240, kFsIoFailure }, { 299, 299, kFsIoFailure },
  { 534, 534, kFsIoFailure }, { 996, 996, kFsIoFailure }, { 999, 999, kFsIoFailure }, { 1003, 1003, kFsIoFailure },
  { 1105, 1105, kFsIoFailure }, { 1117, 1121, kFsIoFailure }, { 1125, 1128, kFsIoFailure },
  { 1131, 1131, kFsIoFailure }, { 1201, 1201, kFsIoFailure }, { 1236, 1237, kFsIoFailure },
  { 1311, 1312, kFsIoFailure }, { 1336, 1336, kFsIoFailure }, { 1340, 1340, kFsIoFailure },
  { 1352, 1353, kFsIoFailure }, { 1358, 1359, kFsIoFailure }, { 1370, 1370, kFsIoFailure },
  { 1383, 1383, kFsIoFailure }, { 1392, 1392, kFsIoFailure }, { 1460, 1460, kFsIoFailure },
  { 1500, 1503, kFsIoFailure },
  // device not ready or wrong medium
  { 21, 21, kFsNotReady }, { 34, 34, kFsNotReady }, { 107, 107, kFsNotReady }, { 1022, 1022, kFsNotReady },
  { 1110, 1112, kFsNotReady }, { 1785, 1785, kFsNotReady },
  // medium error
  { 23, 23, kFsMediumError }, { 25, 25, kFsMediumError }, { 27, 27, kFsMediumError }, { 276, 276, kFsMediumError },
  { 1107, 1107, kFsMediumError }, { 1122, 1123, kFsMediumError }, { 1393, 1393, kFsMediumError },
  // unrecognised volume
  { 26, 26, kFsUnrecognisedVolume }, { 1005, 1005, kFsUnrecognisedVolume },
  // not found
  { 2, 3, kFsNotFound }, { 18, 18, kFsNotFound }, { 125, 125, kFsNotFound }, { 259, 259, kFsNotFound },
  // already exists
  { 80, 80, kFsAlreadyExists }, { 183, 183, kFsAlreadyExists },
  // end of data
  { 38, 38, kFsEndOfData }, { 1100, 1100, kFsEndOfData }, { 1104, 1104, kFsEndOfData }, { 1129, 1129, kFsEndOfData },
  // disk full
  { 39, 39, kFsDiskFull }, { 112, 112, kFsDiskFull }, { 277, 277, kFsDiskFull },
  // cancelled
  { 63, 63, kFsCancelled }, { 995, 995, kFsCancelled }, { 1223, 1223, kFsCancelled }, { 1235, 1235, kFsCancelled },
};

// System codes -431 to -1 back to fs codes; every code of that span not listed is kFsUnknown.
constexpr CodeRange kSysToFs[] = {
  { -414, -411, kFsInvalidArgument }, { -334, -331, kFsInvalidArgument }, { -305, -305, kFsInvalidArgument },
  { -261, -261, kFsInvalidArgument }, { -243, -241, kFsInvalidArgument }, { -225, -223, kFsInvalidArgument },
  { -195, -191, kFsInvalidArgument }, { -186, -183, kFsInvalidArgument }, { -128, -128, kFsInvalidArgument },
  { -116, -116, kFsInvalidArgument }, { -102, -101, kFsInvalidArgument }, { -24, -24, kFsInvalidArgument },
  { -2, -1, kFsInvalidArgument },
  { -260, -260, kFsNotSupported }, { -222, -221, kFsNotSupported }, { -214, -214, kFsNotSupported },
  { -211, -211, kFsNotSupported }, { -119, -117, kFsNotSupported }, { -115, -111, kFsNotSupported },
  { -217, -216, kFsInvalidName }, { -140, -139, kFsInvalidName }, { -136, -131, kFsInvalidName },
  { -177, -176, kFsInvalidHandle }, { -172, -171, kFsInvalidHandle },
  { -233, -232, kFsOutOfResources }, { -213, -213, kFsOutOfResources }, { -178, -178, kFsOutOfResources },
  { -173, -173, kFsOutOfResources },
  { -360, -360, kFsAccessDenied }, { -307, -307, kFsAccessDenied }, { -175, -174, kFsAccessDenied },
  { -166, -164, kFsAccessDenied }, { -161, -161, kFsAccessDenied }, { -156, -154, kFsAccessDenied },
  { -151, -151, kFsAccessDenied }, { -144, -144, kFsAccessDenied }, { -138, -138, kFsAccessDenied },
  { -125, -125, kFsAccessDenied }, { -123, -122, kFsAccessDenied }, { -106, -106, kFsAccessDenied },
  { -419, -419, kFsWriteProtected }, { -325, -325, kFsWriteProtected }, { -163, -162, kFsWriteProtected },
  { -153, -152, kFsWriteProtected }, { -121, -121, kFsWriteProtected }, { -19, -19, kFsWriteProtected },
  { -429, -427, kFsIoFailure }, { -415, -415, kFsIoFailure }, { -401, -401, kFsIoFailure },
  { -352, -351, kFsIoFailure }, { -344, -341, kFsIoFailure }, { -322, -321, kFsIoFailure },
  { -315, -306, kFsIoFailure }, { -16, -16, kFsIoFailure },
  { -430, -430, kFsNotReady }, { -425, -425, kFsNotReady }, { -324, -323, kFsNotReady }, { -302, -302, kFsNotReady },
  { -22, -22, kFsNotReady }, { -20, -20, kFsNotReady },
  { -431, -431, kFsMediumError }, { -426, -426, kFsMediumError }, { -424, -421, kFsMediumError },
  { -326, -326, kFsMediumError }, { -304, -303, kFsMediumError }, { -301, -301, kFsMediumError },
  { -129, -129, kFsMediumError }, { -127, -127, kFsMediumError }, { -99, -99, kFsMediumError },
  { -21, -21, kFsMediumError }, { -18, -17, kFsMediumError },
  { -244, -244, kFsUnrecognisedVolume }, { -215, -215, kFsUnrecognisedVolume }, { -212, -212, kFsUnrecognisedVolume },
  { -105, -105, kFsUnrecognisedVolume }, { -103, -103, kFsUnrecognisedVolume },
  { -168, -167, kFsAlreadyExists }, { -160, -157, kFsAlreadyExists }, { -143, -143, kFsAlreadyExists },
  { -181, -181, kFsEndOfData },
  { -218, -218, kFsDiskFull }, { -126, -126, kFsDiskFull },
  { -227, -226, kFsSystemOnly },
  { -231, -231, kFsCancelled },
};

// Returns the first run that contains code, so a number should stand in one row: a second row for
// it further down would have no effect. N is deduced from the array, so a table needs no end
// marker and can grow without a count to update. long long holds both an unsigned 32-bit Win32
// error and a negative system code, so one routine serves both tables. When nothing matches,
// result is left as it was.
template <std::size_t N> bool Lookup(const CodeRange (&table)[N], long long code, int& result)
{
  for (const CodeRange& r : table) {
    // With { 1450, 1458, kFsOutOfResources }, code 1455 passes both tests and gives -20, while
    // 1459 fails the second and goes on to its own row, which gives -21.
    if (code >= r.first && code <= r.last) {
      result = r.result;
      return true;
    }
  }
  return false;
}

} // namespace

// The mapping loses detail: 2 and 3 both become kFsNotFound, and 32, a sharing violation, shares
// kFsAccessDenied with 5. fs_delete_tree relies on this grouping, since it decides by
// kFsAccessDenied alone whether to skip an entry. Moving a row to another group can therefore
// change what callers do, not just what they report.
int win32_error_to_fs_error(DWORD win32Error)
{
  // Lookup writes only on a match, so an unlisted error such as 7 returns this default, and the
  // bool that Lookup returns can be ignored.
  int result = kFsUnknown;
  Lookup(kWin32ToFs, static_cast<long long>(win32Error), result);
  return result;
}

// Picks one representative system code for each fs code. The choices are tied to
// sys_error_to_fs_error, which turns each value returned here back into the fs code it came from.
// For example, kFsDiskFull gives -126, and the row { -126, -126 } leads back to kFsDiskFull. The
// reverse trip isn't exact: -218 also becomes kFsDiskFull but comes out as -126. After changing a
// value, check that the other direction still leads back.
int fs_error_to_sys_error(int fsCode)
{
  switch (fsCode) {
  case kFsOk:
    return 0;
  case kFsInvalidArgument:
    // The codes -11013 to -11017 lie outside the span of kSysToFs, so each of them needs its own
    // case in sys_error_to_fs_error.
    return -11015;
  case kFsNotSupported:
    return -11016;
  case kFsInvalidName:
    return kSysErrInvalidName;
  case kFsInvalidHandle:
    return -172;
  case kFsOutOfResources:
    return -11014;
  case kFsAccessDenied:
    return -11013;
  case kFsWriteProtected:
    return -152;
  case kFsIoFailure:
    return -11017;
  case kFsNotReady:
    return -302;
  case kFsMediumError:
    return -303;
  case kFsUnrecognisedVolume:
    return -103;
  case kFsNotFound:
    return kSysErrNotFound;
  case kFsAlreadyExists:
    return -160;
  case kFsEndOfData:
    return -181;
  case kFsDiskFull:
    return -126;
  case kFsSystemOnly:
    // No row of kWin32ToFs yields kFsSystemOnly; it stems from system code -226 or -227, and both
    // come out as -226.
    return -226;
  case kFsCancelled:
    return -231;
  default:
    // Takes kFsUnknown and any number that is no fs code. On the way back -11000 matches no case
    // and no row, so it becomes kFsUnknown again.
    return kSysErrUnknown;
  }
}

// The switch takes 0, kSysErrNotFound and the codes below the span of the table; kSysToFs takes
// the rest. Of the layer's named codes, kSysErrBadShare (-102) becomes kFsInvalidArgument,
// kSysErrBadPattern (-140) kFsInvalidName and kSysErrNoMemory (-233) kFsOutOfResources.
int sys_error_to_fs_error(int sysCode)
{
  switch (sysCode) {
  // 0 lies outside the range tested below, so without this case success would come back as
  // kFsUnknown.
  case 0:
    return kFsOk;
  // The neighbours -143 and -144 have rows in the table, but -142 has none. Without this case
  // fs_delete_tree would report a missing entry as kFsUnknown.
  case kSysErrNotFound:
    return kFsNotFound;
  // Of these three, fs_error_to_sys_error produces only -11017; -11001 and -11002 are accepted as
  // input and become -11017 if converted out again.
  case -11017:
  case -11002:
  case -11001:
    return kFsIoFailure;
  case -11016:
    return kFsNotSupported;
  case -11015:
    return kFsInvalidArgument;
  case -11014:
    return kFsOutOfResources;
  case -11013:
    return kFsAccessDenied;
  default:
    break;
  }
  int result = kFsUnknown;
  // The bounds are the outer ends of the table's runs. They only spare a scan that could not
  // match, but a row added outside them has no effect until they are widened.
  if (sysCode >= -431 && sysCode <= -1)
    Lookup(kSysToFs, sysCode, result);
  return result;
}

// The result is as coarse as the fs code in between. Win32 error 3 becomes kFsNotFound and then
// -142; 32 becomes kFsAccessDenied and then -11013; an unlisted error ends as -11000.
int win32_error_to_sys_error(DWORD win32Error) { return fs_error_to_sys_error(win32_error_to_fs_error(win32Error)); }

// Call it straight after the failed platform call, since a later call on the same thread may
// overwrite the last error. A last error of 0 gives kFsOk.
int fs_last_error() { return win32_error_to_fs_error(GetLastError()); }
