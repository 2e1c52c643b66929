// The SDK's results as exceptions: one class per family of results, all of them
// CamsdkException, so that one catch takes every failure the SDK or a provider reports.
// Misuse the binding sees before calling C is .NET's own: ArgumentNullException,
// ArgumentOutOfRangeException, ArgumentException, ObjectDisposedException.
using System;
using System.Collections.Generic;

namespace Camsdk {

/// <summary>The base of every exception the binding throws for a result of the SDK or of
/// a device provider other than S_OK: <c>catch (CamsdkException)</c> takes them all.
/// Operation names the C function, Result is its HRESULT (also in
/// <see cref="Exception.HResult"/>).</summary>
public class CamsdkException : Exception {
  /// <summary>The C function that failed ("nxl_ConfigAPI", "camptpip_connect").</summary>
  public string Operation { get; private set; }
  /// <summary>The call's HRESULT as an unsigned number (0x80070057, ...).</summary>
  public uint Result { get; private set; }
  /// <summary>A failure of operation with result; detail is a few words on it.</summary>
  public CamsdkException(string operation, uint result, string detail)
      : base(Results.Message(operation, result, detail)) {
    Operation = operation;
    Result = result;
    HResult = unchecked((int)result);
  }

  /// <summary>A failure of the binding's own with result named name (a result no C
  /// function returns).</summary>
  protected CamsdkException(string operation, uint result, string name, string detail)
      : base(string.Format("{0}: {1} (0x{2:X8}): {3}", operation, name, result, detail)) {
    Operation = operation;
    Result = result;
    HResult = unchecked((int)result);
  }
}

/// <summary>The camera answered with a PTP response code other than OK (0x2001).</summary>
public class CameraRefusedException : CamsdkException {
  /// <summary>The camera's response code.</summary>
  public ushort ResponseCode { get; private set; }
  /// <summary>The code's ISO 15740 name ("Device Busy").</summary>
  public string ResponseName { get; private set; }
  /// <summary>A refusal: result is 0xA0000000 | the response code.</summary>
  public CameraRefusedException(string operation, uint result)
      : base(operation, result, string.Format("camera: 0x{0:X4} {1}", result & 0xFFFF,
                                              Results.ResponseName((ushort)result))) {
    ResponseCode = (ushort)result;
    ResponseName = Results.ResponseName(ResponseCode);
  }
}

/// <summary>E_CAM_CHECKSUM: the answer's checksum byte does not match (a refusal with the
/// response code 0xA081 gives the same result and comes out as this).</summary>
public class ChecksumException : CamsdkException {
  /// <summary>A checksum failure.</summary>
  public ChecksumException(string operation, uint result) : base(operation, result, "checksum") {}
}

/// <summary>E_CAM_MALFORMED: the answer reaches outside the bytes received.</summary>
public class MalformedAnswerException : CamsdkException {
  /// <summary>A malformed answer.</summary>
  public MalformedAnswerException(string operation, uint result)
      : base(operation, result, "malformed answer") {}
}

/// <summary>Escape itself failed; Result is its own HRESULT.</summary>
public class EscapeFailedException : CamsdkException {
  /// <summary>A failed Escape.</summary>
  public EscapeFailedException(string operation, uint result)
      : base(operation, result, "Escape failed") {}
  /// <summary>A failed Escape, with a detail of its own.</summary>
  protected EscapeFailedException(string operation, uint result, string detail)
      : base(operation, result, detail) {}
}

/// <summary>E_CAM_INSUFFICIENT_BUFFER (0x8007007A): the camera's answer did not fit the
/// response buffer of the pair in use; nothing was decoded. For the long pair (the tag
/// lists, the file listing) give the session a larger LongResponseSize: 30 bytes plus the
/// longest read data the camera sends. ResponseSize is the buffer's size at the call.</summary>
public class ResponseBufferTooSmallException : EscapeFailedException {
  /// <summary>The response buffer's recorded size at the call, in bytes.</summary>
  public uint ResponseSize { get; private set; }
  /// <summary>An answer longer than the responseSize bytes of the buffer.</summary>
  public ResponseBufferTooSmallException(string operation, uint result, uint responseSize)
      : base(operation, result,
             string.Format("the answer did not fit the response buffer of {0} bytes", responseSize)) {
    ResponseSize = responseSize;
  }
}

/// <summary>Escape succeeded with S_FALSE (or another success code other than S_OK): the
/// SDK decoded nothing. Thrown so that such a call is never taken for a full success.</summary>
public class EscapeSFalseException : CamsdkException {
  /// <summary>A success code other than S_OK.</summary>
  public EscapeSFalseException(string operation, uint result)
      : base(operation, result, "S_FALSE: nothing decoded") {}
}

/// <summary>E_NOINTERFACE: the session has no device.</summary>
public class NoDeviceException : CamsdkException {
  /// <summary>No device.</summary>
  public NoDeviceException(string operation, uint result) : base(operation, result, "no device") {}
}

/// <summary>E_FAIL before the exchange: a buffer of the pair is too small.</summary>
public class BuffersTooSmallException : CamsdkException {
  /// <summary>A buffer too small.</summary>
  public BuffersTooSmallException(string operation, uint result)
      : base(operation, result, "a buffer of the pair is too small") {}
}

/// <summary>E_INVALIDARG: the SDK (or a provider) refused an argument before anything was
/// sent.</summary>
public class InvalidArgumentException : CamsdkException {
  /// <summary>An argument the C side refused.</summary>
  public InvalidArgumentException(string operation, uint result)
      : base(operation, result, "invalid argument") {}
}

/// <summary>E_OUTOFMEMORY: a task allocation failed, or the camera's tag list held no
/// entries (the SDK's result for an empty list, on which callers rely: reading the movie
/// data group or the configuration list from a camera that sends none throws this, not an
/// empty list). Nothing is held.</summary>
public class CamsdkOutOfMemoryException : CamsdkException {
  /// <summary>An allocation of the C side failed.</summary>
  public CamsdkOutOfMemoryException(string operation, uint result)
      : base(operation, result, "out of memory, or the camera's list held no entries") {}
}

/// <summary>The libraries found are not this binding's: another ABI version
/// (libNEXAL_&lt;Op&gt;.so.1.0 where the binding needs .so.0.0), or a layout file beside
/// them whose records differ from the binding's. Operation names the file; Result is
/// 0x8007000B (ERROR_BAD_FORMAT).</summary>
public class LibraryMismatchException : CamsdkException {
  /// <summary>A library or layout file the binding refuses.</summary>
  public LibraryMismatchException(string file, string detail)
      : base(file, 0x8007000B, "library mismatch", detail) {}
}

/// <summary>The result codes and their classification.</summary>
public static class Results {
#pragma warning disable 1591  // the header's names, documented there
  public const uint S_OK = 0, S_FALSE = 1, E_INVALIDARG = 0x80070057, E_NOINTERFACE = 0x80004002,
                    E_FAIL = 0x80004005, E_OUTOFMEMORY = 0x8007000E, E_CAM_CHECKSUM = 0xA000A081,
                    E_CAM_MALFORMED = 0x8007000D, E_CAM_INSUFFICIENT_BUFFER = 0x8007007A;
#pragma warning restore 1591

  // The headers' names: CamResultName's for the SDK's results, CamPtpIpResultName's for
  // the transport's.
  static readonly Dictionary<uint, string> resultNames = new Dictionary<uint, string> {
    {S_OK, "S_OK"}, {S_FALSE, "S_FALSE"}, {E_INVALIDARG, "E_INVALIDARG"},
    {E_NOINTERFACE, "E_NOINTERFACE"}, {E_FAIL, "E_FAIL"}, {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_CAM_CHECKSUM, "E_CAM_CHECKSUM"}, {E_CAM_MALFORMED, "E_CAM_MALFORMED"},
    {E_CAM_INSUFFICIENT_BUFFER, "E_CAM_INSUFFICIENT_BUFFER"},
    {0x8007003A, "CAMPTPIP_E_PROTOCOL"}, {0x800704CA, "CAMPTPIP_E_CLOSED"},
    {0x800705B4, "CAMPTPIP_E_TIMEOUT"}, {0x800710E0, "CAMPTPIP_E_INIT_FAIL"},
    {0x800704C9, "CAMPTPIP_E_CONNECT_REFUSED"}, {0x80072AF9, "CAMPTPIP_E_HOST_NOT_FOUND"},
  };

  /// <summary>The name of a result as the headers give it ("E_CAM_MALFORMED", "Device
  /// Busy" for a refusal, "CAMPTPIP_E_CONNECT_REFUSED"); "Escape failure" otherwise.</summary>
  public static string Name(uint result) {
    string name;
    if (resultNames.TryGetValue(result, out name)) return name;
    if ((result & 0xFFFF0000) == 0xA0000000) return ResponseName((ushort)result);
    return result >= 0x80000000 ? "Escape failure" : "Escape success other than S_OK";
  }

  /// <summary>"operation: NAME (0x........): detail", the message of every exception.</summary>
  public static string Message(string operation, uint result, string detail) {
    return string.Format("{0}: {1} (0x{2:X8}){3}", operation, Name(result), result,
                         string.IsNullOrEmpty(detail) ? "" : ": " + detail);
  }

  static readonly Dictionary<ushort, string> names = new Dictionary<ushort, string> {
    {0x2001, "OK"}, {0x2002, "General Error"}, {0x2003, "Session Not Open"},
    {0x2004, "Invalid TransactionID"}, {0x2005, "Operation Not Supported"},
    {0x2006, "Parameter Not Supported"}, {0x2007, "Incomplete Transfer"},
    {0x2008, "Invalid StorageID"}, {0x2009, "Invalid ObjectHandle"},
    {0x200A, "DeviceProp Not Supported"}, {0x200B, "Invalid ObjectFormatCode"},
    {0x200C, "Store Full"}, {0x200D, "Object WriteProtected"}, {0x200E, "Store Read-Only"},
    {0x200F, "Access Denied"}, {0x2010, "No Thumbnail Present"}, {0x2011, "SelfTest Failed"},
    {0x2012, "Partial Deletion"}, {0x2013, "Store Not Available"},
    {0x2014, "Specification By Format Unsupported"}, {0x2015, "No Valid ObjectInfo"},
    {0x2016, "Invalid Code Format"}, {0x2017, "Unknown Vendor Code"},
    {0x2018, "Capture Already Terminated"}, {0x2019, "Device Busy"},
    {0x201A, "Invalid ParentObject"}, {0x201B, "Invalid DeviceProp Format"},
    {0x201C, "Invalid DeviceProp Value"}, {0x201D, "Invalid Parameter"},
    {0x201E, "Session Already Open"}, {0x201F, "Transaction Cancelled"},
    {0x2020, "Specification of Destination Unsupported"},
  };

  /// <summary>The ISO 15740 name of a PTP response code.</summary>
  public static string ResponseName(ushort code) {
    string name;
    if (names.TryGetValue(code, out name)) return name;
    return (code & 0xF000) == 0xA000 ? "vendor response" : "unknown response";
  }

  /// <summary>The exception for a result, null for S_OK. exchangeStarted (the session's
  /// member, cleared before the call) tells the SDK's own checks apart from an Escape that
  /// returned the same code; responseSize is the response buffer's size of the pair the
  /// call used.</summary>
  public static CamsdkException ErrorFor(string operation, uint result, bool exchangeStarted,
                                   uint responseSize = 0) {
    if (result == S_OK) return null;
    if (result < 0x80000000) return new EscapeSFalseException(operation, result);
    if (exchangeStarted && (result == E_FAIL || result == E_INVALIDARG || result == E_NOINTERFACE))
      return new EscapeFailedException(operation, result);
    switch (result) {
      case E_FAIL: return new BuffersTooSmallException(operation, result);
      case E_INVALIDARG: return new InvalidArgumentException(operation, result);
      case E_NOINTERFACE: return new NoDeviceException(operation, result);
      case E_OUTOFMEMORY: return new CamsdkOutOfMemoryException(operation, result);
      case E_CAM_CHECKSUM: return new ChecksumException(operation, result);
      case E_CAM_MALFORMED: return new MalformedAnswerException(operation, result);
    }
    if ((result & 0xFFFF0000) == 0xA0000000) return new CameraRefusedException(operation, result);
    if (result == E_CAM_INSUFFICIENT_BUFFER)
      return new ResponseBufferTooSmallException(operation, result, responseSize);
    return new EscapeFailedException(operation, result);
  }
}

}  // namespace Camsdk
