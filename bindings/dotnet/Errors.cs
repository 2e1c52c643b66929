// The SDK's results as exceptions: one class per family of results, all of them
// CamsdkException, so that one catch takes every failure the SDK or a provider reports.
// Misuse the binding sees before calling C is .NET's own: ArgumentNullException,
// ArgumentOutOfRangeException, ArgumentException, ObjectDisposedException.
using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.Serialization;
using System.Security;

namespace Camsdk {

/// <summary>What every exception the binding throws for a result of the SDK or of a
/// device provider carries: the C function and its HRESULT. Most derive from
/// <see cref="CamsdkException"/>; those of a .NET family derive from its base instead
/// (<see cref="InvalidArgumentException"/> is an <see cref="ArgumentException"/>, the
/// download's file errors are <see cref="IOException"/>s), and every one is an
/// ICamsdkError: <c>catch (Exception e) when (e is ICamsdkError)</c> takes them
/// all.</summary>
public interface ICamsdkError {
  /// <summary>The C function that failed ("nxl_ConfigAPI", "camptpip_connect").</summary>
  string Operation { get; }
  /// <summary>The call's HRESULT as an unsigned number (0x80070057, ...).</summary>
  uint Result { get; }
  /// <summary>The same result as a <see cref="ResultCode"/>.</summary>
  ResultCode Code { get; }
}

/// <summary>The base of the exceptions the binding throws for a result of the SDK or of a
/// device provider other than S_OK (see <see cref="ICamsdkError"/> for the few that
/// derive from a .NET family instead). Operation names the C function, Result is its
/// HRESULT (also in <see cref="Exception.HResult"/>).</summary>
[Serializable]
public class CamsdkException : Exception, ICamsdkError {
  /// <summary>The C function that failed ("nxl_ConfigAPI", "camptpip_connect").</summary>
  public string Operation { get; private set; }
  /// <summary>The call's HRESULT as an unsigned number (0x80070057, ...).</summary>
  public uint Result { get; private set; }
  /// <summary>The same result as a <see cref="ResultCode"/>.</summary>
  public ResultCode Code { get { return (ResultCode)Result; } }

  /// <summary>A failure with no operation named (the standard constructors).</summary>
  public CamsdkException() : this("an SDK call failed") {}
  /// <summary>A failure described by message.</summary>
  public CamsdkException(string message) : this(message, (Exception)null) {}
  /// <summary>A failure described by message, caused by inner.</summary>
  public CamsdkException(string message, Exception inner) : base(message, inner) {
    Operation = "";
    Result = unchecked((uint)HResult);
  }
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

  /// <summary>Deserializes one.</summary>
  protected CamsdkException(SerializationInfo info, StreamingContext context)
      : base(info, context) {
    Operation = info.GetString("Operation");
    Result = info.GetUInt32("Result");
  }

  /// <summary>Serializes the operation and the result with the rest.</summary>
  [SecurityCritical]
  public override void GetObjectData(SerializationInfo info, StreamingContext context) {
    base.GetObjectData(info, context);
    info.AddValue("Operation", Operation);
    info.AddValue("Result", Result);
  }
}

/// <summary>The camera answered with a PTP response code other than OK (0x2001).</summary>
[Serializable]
public class CameraRefusedException : CamsdkException {
  /// <summary>The camera's response code.</summary>
  public ushort ResponseCode { get { return (ushort)Result; } }
  /// <summary>The code's ISO 15740 name ("Device Busy").</summary>
  public string ResponseName { get { return Results.ResponseName(ResponseCode); } }
  /// <summary>A refusal: result is 0xA0000000 | the response code.</summary>
  public CameraRefusedException(string operation, uint result)
      : base(operation, result, string.Format("camera: 0x{0:X4} {1}", result & 0xFFFF,
                                              Results.ResponseName((ushort)result))) {}
  /// <summary>The standard constructors.</summary>
  public CameraRefusedException() {}
  /// <summary>The standard constructors.</summary>
  public CameraRefusedException(string message) : base(message) {}
  /// <summary>The standard constructors.</summary>
  public CameraRefusedException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Deserializes one.</summary>
  protected CameraRefusedException(SerializationInfo info, StreamingContext context)
      : base(info, context) {}
}

/// <summary>E_CAM_CHECKSUM: the answer's checksum byte does not match (a refusal with the
/// response code 0xA081 gives the same result and comes out as this).</summary>
[Serializable]
public class ChecksumException : CamsdkException {
  /// <summary>A checksum failure.</summary>
  public ChecksumException(string operation, uint result) : base(operation, result, "checksum") {}
  /// <summary>The standard constructors.</summary>
  public ChecksumException() {}
  /// <summary>The standard constructors.</summary>
  public ChecksumException(string message) : base(message) {}
  /// <summary>The standard constructors.</summary>
  public ChecksumException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Deserializes one.</summary>
  protected ChecksumException(SerializationInfo info, StreamingContext context)
      : base(info, context) {}
}

/// <summary>E_CAM_MALFORMED: the answer reaches outside the bytes received.</summary>
[Serializable]
public class MalformedAnswerException : CamsdkException {
  /// <summary>A malformed answer.</summary>
  public MalformedAnswerException(string operation, uint result)
      : base(operation, result, "malformed answer") {}
  /// <summary>The standard constructors.</summary>
  public MalformedAnswerException() {}
  /// <summary>The standard constructors.</summary>
  public MalformedAnswerException(string message) : base(message) {}
  /// <summary>The standard constructors.</summary>
  public MalformedAnswerException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Deserializes one.</summary>
  protected MalformedAnswerException(SerializationInfo info, StreamingContext context)
      : base(info, context) {}
}

/// <summary>Escape itself failed; Result is its own HRESULT.</summary>
[Serializable]
public class EscapeFailedException : CamsdkException {
  /// <summary>A failed Escape.</summary>
  public EscapeFailedException(string operation, uint result)
      : base(operation, result, "Escape failed") {}
  /// <summary>A failed Escape, with a detail of its own.</summary>
  protected EscapeFailedException(string operation, uint result, string detail)
      : base(operation, result, detail) {}
  /// <summary>The standard constructors.</summary>
  public EscapeFailedException() {}
  /// <summary>The standard constructors.</summary>
  public EscapeFailedException(string message) : base(message) {}
  /// <summary>The standard constructors.</summary>
  public EscapeFailedException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Deserializes one.</summary>
  protected EscapeFailedException(SerializationInfo info, StreamingContext context)
      : base(info, context) {}
}

/// <summary>E_CAM_INSUFFICIENT_BUFFER (0x8007007A): the camera's answer did not fit the
/// response buffer of the pair in use; nothing was decoded. For the long pair (the tag
/// lists, the file listing) give the session a larger LongResponseSize: 30 bytes plus the
/// longest read data the camera sends. ResponseSize is the buffer's size at the call.</summary>
[Serializable]
public class ResponseBufferTooSmallException : EscapeFailedException {
  /// <summary>The response buffer's recorded size at the call, in bytes.</summary>
  public uint ResponseSize { get; private set; }
  /// <summary>An answer longer than the responseSize bytes of the buffer.</summary>
  public ResponseBufferTooSmallException(string operation, uint result, uint responseSize)
      : base(operation, result,
             string.Format("the answer did not fit the response buffer of {0} bytes", responseSize)) {
    ResponseSize = responseSize;
  }
  /// <summary>The standard constructors.</summary>
  public ResponseBufferTooSmallException() {}
  /// <summary>The standard constructors.</summary>
  public ResponseBufferTooSmallException(string message) : base(message) {}
  /// <summary>The standard constructors.</summary>
  public ResponseBufferTooSmallException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Deserializes one.</summary>
  protected ResponseBufferTooSmallException(SerializationInfo info, StreamingContext context)
      : base(info, context) {
    ResponseSize = info.GetUInt32("ResponseSize");
  }
  /// <summary>Serializes the buffer's size with the rest.</summary>
  [SecurityCritical]
  public override void GetObjectData(SerializationInfo info, StreamingContext context) {
    base.GetObjectData(info, context);
    info.AddValue("ResponseSize", ResponseSize);
  }
}

/// <summary>Escape succeeded with S_FALSE (or another success code other than S_OK): the
/// SDK decoded nothing. Thrown so that such a call is never taken for a full success.</summary>
[Serializable]
public class EscapeSFalseException : CamsdkException {
  /// <summary>A success code other than S_OK.</summary>
  public EscapeSFalseException(string operation, uint result)
      : base(operation, result, "S_FALSE: nothing decoded") {}
  /// <summary>The standard constructors.</summary>
  public EscapeSFalseException() {}
  /// <summary>The standard constructors.</summary>
  public EscapeSFalseException(string message) : base(message) {}
  /// <summary>The standard constructors.</summary>
  public EscapeSFalseException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Deserializes one.</summary>
  protected EscapeSFalseException(SerializationInfo info, StreamingContext context)
      : base(info, context) {}
}

/// <summary>E_NOINTERFACE: the session has no device.</summary>
[Serializable]
public class NoDeviceException : CamsdkException {
  /// <summary>No device.</summary>
  public NoDeviceException(string operation, uint result) : base(operation, result, "no device") {}
  /// <summary>The standard constructors.</summary>
  public NoDeviceException() {}
  /// <summary>The standard constructors.</summary>
  public NoDeviceException(string message) : base(message) {}
  /// <summary>The standard constructors.</summary>
  public NoDeviceException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Deserializes one.</summary>
  protected NoDeviceException(SerializationInfo info, StreamingContext context)
      : base(info, context) {}
}

/// <summary>E_FAIL before the exchange: a buffer of the pair is too small.</summary>
[Serializable]
public class BuffersTooSmallException : CamsdkException {
  /// <summary>A buffer too small.</summary>
  public BuffersTooSmallException(string operation, uint result)
      : base(operation, result, "a buffer of the pair is too small") {}
  /// <summary>The standard constructors.</summary>
  public BuffersTooSmallException() {}
  /// <summary>The standard constructors.</summary>
  public BuffersTooSmallException(string message) : base(message) {}
  /// <summary>The standard constructors.</summary>
  public BuffersTooSmallException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Deserializes one.</summary>
  protected BuffersTooSmallException(SerializationInfo info, StreamingContext context)
      : base(info, context) {}
}

/// <summary>E_INVALIDARG: the SDK (or a provider) refused an argument before anything was
/// sent. An <see cref="ArgumentException"/> (not a <see cref="CamsdkException"/>: .NET has
/// one base), and an <see cref="ICamsdkError"/>.</summary>
[Serializable]
public class InvalidArgumentException : ArgumentException, ICamsdkError {
  /// <summary>The C function that refused the argument.</summary>
  public string Operation { get; private set; }
  /// <summary>E_INVALIDARG (0x80070057).</summary>
  public uint Result { get; private set; }
  /// <summary>The same result as a <see cref="ResultCode"/>.</summary>
  public ResultCode Code { get { return (ResultCode)Result; } }
  /// <summary>An argument the C side refused.</summary>
  public InvalidArgumentException(string operation, uint result)
      : base(Results.Message(operation, result, "invalid argument")) {
    Operation = operation;
    Result = result;
    HResult = unchecked((int)result);
  }
  /// <summary>The standard constructors.</summary>
  public InvalidArgumentException() : this("an argument was refused") {}
  /// <summary>The standard constructors.</summary>
  public InvalidArgumentException(string message) : this(message, (Exception)null) {}
  /// <summary>The standard constructors.</summary>
  public InvalidArgumentException(string message, Exception inner) : base(message, inner) {
    Operation = "";
    Result = (uint)ResultCode.InvalidArgument;
    HResult = unchecked((int)Result);
  }
  /// <summary>Deserializes one.</summary>
  protected InvalidArgumentException(SerializationInfo info, StreamingContext context)
      : base(info, context) {
    Operation = info.GetString("Operation");
    Result = info.GetUInt32("Result");
  }
  /// <summary>Serializes the operation and the result with the rest.</summary>
  [SecurityCritical]
  public override void GetObjectData(SerializationInfo info, StreamingContext context) {
    base.GetObjectData(info, context);
    info.AddValue("Operation", Operation);
    info.AddValue("Result", Result);
  }
}

/// <summary>E_OUTOFMEMORY: a task allocation failed, or the camera's tag list held no
/// entries (the SDK's result for an empty list, on which callers rely: reading the movie
/// data group or the configuration list from a camera that sends none throws this, not an
/// empty list). Nothing is held.</summary>
[Serializable]
public class CamsdkOutOfMemoryException : CamsdkException {
  /// <summary>An allocation of the C side failed.</summary>
  public CamsdkOutOfMemoryException(string operation, uint result)
      : base(operation, result, "out of memory, or the camera's list held no entries") {}
  /// <summary>The standard constructors.</summary>
  public CamsdkOutOfMemoryException() {}
  /// <summary>The standard constructors.</summary>
  public CamsdkOutOfMemoryException(string message) : base(message) {}
  /// <summary>The standard constructors.</summary>
  public CamsdkOutOfMemoryException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Deserializes one.</summary>
  protected CamsdkOutOfMemoryException(SerializationInfo info, StreamingContext context)
      : base(info, context) {}
}

/// <summary>A download into a directory could not write its file: the base of the causes
/// camptp tells apart (each the platform's own code), an <see cref="IOException"/> with
/// the directory in Path. Nothing of the download is left in the directory.</summary>
[Serializable]
public class CamsdkIOException : IOException, ICamsdkError {
  /// <summary>The C function that failed.</summary>
  public string Operation { get; private set; }
  /// <summary>Its HRESULT.</summary>
  public uint Result { get; private set; }
  /// <summary>The same result as a <see cref="ResultCode"/>.</summary>
  public ResultCode Code { get { return (ResultCode)Result; } }
  /// <summary>The directory the download was to write into.</summary>
  public string Path { get; private set; }
  /// <summary>operation's failure with result, about path; detail says what it means.</summary>
  public CamsdkIOException(string operation, uint result, string path, string detail)
      : base(Results.Message(operation, result, detail + ": " + path), unchecked((int)result)) {
    Operation = operation;
    Result = result;
    Path = path;
  }
  /// <summary>The standard constructors.</summary>
  public CamsdkIOException() : this("a download could not write its file") {}
  /// <summary>The standard constructors.</summary>
  public CamsdkIOException(string message) : this(message, (Exception)null) {}
  /// <summary>The standard constructors.</summary>
  public CamsdkIOException(string message, Exception inner) : base(message, inner) {
    Operation = "";
    Path = "";
    Result = (uint)ResultCode.PtpWrite;
  }
  /// <summary>Deserializes one.</summary>
  protected CamsdkIOException(SerializationInfo info, StreamingContext context) : base(info, context) {
    Operation = info.GetString("Operation");
    Result = info.GetUInt32("Result");
    Path = info.GetString("Path");
  }
  /// <summary>Serializes the operation, the result and the path with the rest.</summary>
  [SecurityCritical]
  public override void GetObjectData(SerializationInfo info, StreamingContext context) {
    base.GetObjectData(info, context);
    info.AddValue("Operation", Operation);
    info.AddValue("Result", Result);
    info.AddValue("Path", Path);
  }

  // The causes, each with its words: the table the exceptions below are made from.
  static readonly Dictionary<ResultCode, KeyValuePair<string, Func<string, uint, string, Exception>>> causes =
      new Dictionary<ResultCode, KeyValuePair<string, Func<string, uint, string, Exception>>> {
    {ResultCode.PtpFileExists, Cause("a file of the camera's name exists (overwrite not asked for) in",
                                     (o, r, p) => new FileExistsException(o, r, p))},
    {ResultCode.PtpPathNotFound, Cause("no such directory",
                                       (o, r, p) => new DownloadDirectoryNotFoundException(o, r, p))},
    {ResultCode.PtpNotADirectory, Cause("not a directory", (o, r, p) => new NotADirectoryException(o, r, p))},
    {ResultCode.PtpAccessDenied, Cause("no permission to write in",
                                       (o, r, p) => new DownloadAccessDeniedException(o, r, p))},
    {ResultCode.PtpWriteProtected, Cause("a read-only medium",
                                         (o, r, p) => new WriteProtectedException(o, r, p))},
    {ResultCode.PtpDiskFull, Cause("the disk is full", (o, r, p) => new DiskFullException(o, r, p))},
    {ResultCode.PtpFileSystemLimit, Cause("the file is larger than the file system takes",
                                          (o, r, p) => new FileSystemLimitException(o, r, p))},
    {ResultCode.PtpWrite, Cause("the file could not be written",
                                (o, r, p) => new CamsdkIOException(o, r, p, "the file could not be written"))},
  };
  static KeyValuePair<string, Func<string, uint, string, Exception>> Cause(
      string words, Func<string, uint, string, Exception> make) {
    return new KeyValuePair<string, Func<string, uint, string, Exception>>(words, make);
  }
  internal static string Words(uint result) { return causes[(ResultCode)result].Key; }

  /// <summary>The exception of a directory download's result about path; null for a result
  /// that is not one of the file's causes.</summary>
  internal static Exception For(string operation, uint result, string path) {
    KeyValuePair<string, Func<string, uint, string, Exception>> cause;
    return causes.TryGetValue((ResultCode)result, out cause) ? cause.Value(operation, result, path) : null;
  }
}

#pragma warning disable 1591  // the standard constructors, as on their base
/// <summary>CAMPTP_E_FILE_EXISTS: a file of the final name exists.</summary>
[Serializable]
public class FileExistsException : CamsdkIOException {
  /// <summary>A file of the final name exists in path.</summary>
  public FileExistsException(string operation, uint result, string path)
      : base(operation, result, path, Words(result)) {}
  public FileExistsException() {}
  public FileExistsException(string message) : base(message) {}
  public FileExistsException(string message, Exception inner) : base(message, inner) {}
  protected FileExistsException(SerializationInfo info, StreamingContext context) : base(info, context) {}
}

/// <summary>CAMPTP_E_PATH_NOT_FOUND: the directory, or one above it, does not exist.</summary>
[Serializable]
public class DownloadDirectoryNotFoundException : CamsdkIOException {
  /// <summary>No directory path.</summary>
  public DownloadDirectoryNotFoundException(string operation, uint result, string path)
      : base(operation, result, path, Words(result)) {}
  public DownloadDirectoryNotFoundException() {}
  public DownloadDirectoryNotFoundException(string message) : base(message) {}
  public DownloadDirectoryNotFoundException(string message, Exception inner) : base(message, inner) {}
  protected DownloadDirectoryNotFoundException(SerializationInfo info, StreamingContext context)
      : base(info, context) {}
}

/// <summary>CAMPTP_E_NOT_A_DIRECTORY: the path names a file that is not a directory.</summary>
[Serializable]
public class NotADirectoryException : CamsdkIOException {
  /// <summary>path is not a directory.</summary>
  public NotADirectoryException(string operation, uint result, string path)
      : base(operation, result, path, Words(result)) {}
  public NotADirectoryException() {}
  public NotADirectoryException(string message) : base(message) {}
  public NotADirectoryException(string message, Exception inner) : base(message, inner) {}
  protected NotADirectoryException(SerializationInfo info, StreamingContext context) : base(info, context) {}
}

/// <summary>CAMPTP_E_ACCESS_DENIED: no permission to create or rename a file there.</summary>
[Serializable]
public class DownloadAccessDeniedException : CamsdkIOException {
  /// <summary>No permission in path.</summary>
  public DownloadAccessDeniedException(string operation, uint result, string path)
      : base(operation, result, path, Words(result)) {}
  public DownloadAccessDeniedException() {}
  public DownloadAccessDeniedException(string message) : base(message) {}
  public DownloadAccessDeniedException(string message, Exception inner) : base(message, inner) {}
  protected DownloadAccessDeniedException(SerializationInfo info, StreamingContext context)
      : base(info, context) {}
}

/// <summary>CAMPTP_E_WRITE_PROTECTED: the directory is on a read-only medium.</summary>
[Serializable]
public class WriteProtectedException : CamsdkIOException {
  /// <summary>path is read-only.</summary>
  public WriteProtectedException(string operation, uint result, string path)
      : base(operation, result, path, Words(result)) {}
  public WriteProtectedException() {}
  public WriteProtectedException(string message) : base(message) {}
  public WriteProtectedException(string message, Exception inner) : base(message, inner) {}
  protected WriteProtectedException(SerializationInfo info, StreamingContext context) : base(info, context) {}
}

/// <summary>CAMPTP_E_DISK_FULL: the disk, or the user's quota, is full.</summary>
[Serializable]
public class DiskFullException : CamsdkIOException {
  /// <summary>No room in path.</summary>
  public DiskFullException(string operation, uint result, string path)
      : base(operation, result, path, Words(result)) {}
  public DiskFullException() {}
  public DiskFullException(string message) : base(message) {}
  public DiskFullException(string message, Exception inner) : base(message, inner) {}
  protected DiskFullException(SerializationInfo info, StreamingContext context) : base(info, context) {}
}

/// <summary>CAMPTP_E_FILE_SYSTEM_LIMIT: the file is larger than the file system or the
/// process allows (FAT32's 4 GiB, a file size limit).</summary>
[Serializable]
public class FileSystemLimitException : CamsdkIOException {
  /// <summary>Too large for path's file system.</summary>
  public FileSystemLimitException(string operation, uint result, string path)
      : base(operation, result, path, Words(result)) {}
  public FileSystemLimitException() {}
  public FileSystemLimitException(string message) : base(message) {}
  public FileSystemLimitException(string message, Exception inner) : base(message, inner) {}
  protected FileSystemLimitException(SerializationInfo info, StreamingContext context) : base(info, context) {}
}

/// <summary>CAMPTP_E_DEADLINE: the download's deadline passed before its last byte; the
/// connection is in sync. A <see cref="TimeoutException"/>.</summary>
[Serializable]
public class DownloadDeadlineException : TimeoutException, ICamsdkError {
  /// <summary>The C function that failed.</summary>
  public string Operation { get; private set; }
  /// <summary>CAMPTP_E_DEADLINE.</summary>
  public uint Result { get; private set; }
  /// <summary>The same result as a <see cref="ResultCode"/>.</summary>
  public ResultCode Code { get { return (ResultCode)Result; } }
  /// <summary>operation's deadline passed.</summary>
  public DownloadDeadlineException(string operation, uint result)
      : base(Results.Message(operation, result, "the download's deadline passed")) {
    Operation = operation;
    Result = result;
    HResult = unchecked((int)result);
  }
  public DownloadDeadlineException() : this("a download's deadline passed") {}
  public DownloadDeadlineException(string message) : this(message, (Exception)null) {}
  public DownloadDeadlineException(string message, Exception inner) : base(message, inner) {
    Operation = "";
    Result = (uint)ResultCode.PtpDeadline;
  }
  protected DownloadDeadlineException(SerializationInfo info, StreamingContext context)
      : base(info, context) {
    Operation = info.GetString("Operation");
    Result = info.GetUInt32("Result");
  }
  /// <summary>Serializes the operation and the result with the rest.</summary>
  [SecurityCritical]
  public override void GetObjectData(SerializationInfo info, StreamingContext context) {
    base.GetObjectData(info, context);
    info.AddValue("Operation", Operation);
    info.AddValue("Result", Result);
  }
}
#pragma warning restore 1591

/// <summary>The libraries found are not this binding's: another ABI version
/// (libNEXAL_&lt;Op&gt;.so.1.0 where the binding needs .so.0.0), or a layout file beside
/// them whose records differ from the binding's. Operation names the file; Result is
/// 0x8007000B (ERROR_BAD_FORMAT).</summary>
[Serializable]
public class LibraryMismatchException : CamsdkException {
  /// <summary>A library or layout file the binding refuses.</summary>
  public LibraryMismatchException(string file, string detail)
      : base(file, 0x8007000B, "library mismatch", detail) {}
  /// <summary>The standard constructors.</summary>
  public LibraryMismatchException() {}
  /// <summary>The standard constructors.</summary>
  public LibraryMismatchException(string message) : base(message) {}
  /// <summary>The standard constructors.</summary>
  public LibraryMismatchException(string message, Exception inner) : base(message, inner) {}
  /// <summary>Deserializes one.</summary>
  protected LibraryMismatchException(SerializationInfo info, StreamingContext context)
      : base(info, context) {}
}

/// <summary>The results the SDK's functions return (the headers' HRESULTs: camsdk.h,
/// camtransport.h, camptpip.h, camusb.h, camptp.h). A camera's refusal is
/// 0xA0000000 | its response code (<see cref="CameraRefusedException"/>), not a member.
/// Members that share a value name the same result of two headers.</summary>
public enum ResultCode : uint {
  /// <summary>S_OK.</summary>
  Ok = 0,
  /// <summary>S_FALSE: the escape succeeded with nothing decoded.</summary>
  False = 1,
  /// <summary>E_INVALIDARG.</summary>
  InvalidArgument = 0x80070057,
  /// <summary>E_NOINTERFACE: no device.</summary>
  NoInterface = 0x80004002,
  /// <summary>E_FAIL: a buffer of the pair is missing or too small.</summary>
  Fail = 0x80004005,
  /// <summary>E_OUTOFMEMORY (also an empty tag list).</summary>
  OutOfMemory = 0x8007000E,
  /// <summary>E_NOTIMPL (camtransport.h).</summary>
  NotImplemented = 0x80004001,
  /// <summary>E_CAM_CHECKSUM.</summary>
  Checksum = 0xA000A081,
  /// <summary>E_CAM_MALFORMED.</summary>
  Malformed = 0x8007000D,
  /// <summary>E_CAM_INSUFFICIENT_BUFFER (also CAM_TRANSPORT_E_INSUFFICIENT_BUFFER).</summary>
  InsufficientBuffer = 0x8007007A,
  /// <summary>CAM_TRANSPORT_E_PROTOCOL (CAMPTPIP_E_PROTOCOL, CAMUSB_E_PROTOCOL).</summary>
  TransportProtocol = 0x8007003A,
  /// <summary>CAM_TRANSPORT_E_CLOSED (CAMPTPIP_E_CLOSED, CAMUSB_E_CLOSED).</summary>
  TransportClosed = 0x800704CA,
  /// <summary>CAM_TRANSPORT_E_TIMEOUT (CAMPTPIP_E_TIMEOUT, CAMUSB_E_TIMEOUT).</summary>
  TransportTimeout = 0x800705B4,
  /// <summary>CAMPTPIP_E_INIT_FAIL.</summary>
  PtpIpInitFail = 0x800710E0,
  /// <summary>CAMPTPIP_E_CONNECT_REFUSED.</summary>
  PtpIpConnectRefused = 0x800704C9,
  /// <summary>CAMPTPIP_E_HOST_NOT_FOUND.</summary>
  PtpIpHostNotFound = 0x80072AF9,
  /// <summary>CAMPTPIP_E_NO_NETWORK: discovery has no multicast DNS socket or route.</summary>
  PtpIpNoNetwork = 0x800704CF,
  /// <summary>CAMUSB_E_NO_CAMERA.</summary>
  UsbNoCamera = 0x80070037,
  /// <summary>CAMUSB_E_ACCESS.</summary>
  UsbAccess = 0x80070005,
  /// <summary>CAMUSB_E_BUSY.</summary>
  UsbBusy = 0x800700AA,
  /// <summary>CAMUSB_E_NO_USB.</summary>
  UsbNoUsb = 0x80070032,
  /// <summary>CAMPTP_E_STOPPED: the host stopped a download (also CAM_TRANSPORT_E_CANCELLED,
  /// CAMPTPIP_E_CANCELLED, CAMUSB_E_CANCELLED: the host told the transport to give up).</summary>
  PtpStopped = 0x800704C7,
  /// <summary>CAMPTP_E_TOO_LARGE.</summary>
  PtpTooLarge = 0x800700DF,
  /// <summary>CAMPTP_E_DEADLINE: the download's deadline passed.</summary>
  PtpDeadline = 0x80070102,
  /// <summary>CAMPTP_E_FILE_EXISTS.</summary>
  PtpFileExists = 0x80070050,
  /// <summary>CAMPTP_E_PATH_NOT_FOUND: the directory does not exist.</summary>
  PtpPathNotFound = 0x80070003,
  /// <summary>CAMPTP_E_NOT_A_DIRECTORY.</summary>
  PtpNotADirectory = 0x8007010B,
  /// <summary>CAMPTP_E_ACCESS_DENIED (the value of E_ACCESSDENIED and CAMUSB_E_ACCESS).</summary>
  PtpAccessDenied = 0x80070005,
  /// <summary>CAMPTP_E_WRITE_PROTECTED: a read-only medium.</summary>
  PtpWriteProtected = 0x80070013,
  /// <summary>CAMPTP_E_DISK_FULL.</summary>
  PtpDiskFull = 0x80070070,
  /// <summary>CAMPTP_E_FILE_SYSTEM_LIMIT: the file too large for the file system.</summary>
  PtpFileSystemLimit = 0x80070299,
  /// <summary>CAMPTP_E_WRITE: any other failure to write the file.</summary>
  PtpWrite = 0x8007001D,
  /// <summary>CAMPTP_E_NO_PICTURE: the capture a tether tracker expected announced no
  /// object by its deadline.</summary>
  PtpNoPicture = 0x80070079,
}

/// <summary>The results' names and their classification.</summary>
public static class Results {
#pragma warning disable 1591  // the header's names, documented there
  [Obsolete("Use ResultCode.Ok")] public const uint S_OK = 0;
  [Obsolete("Use ResultCode.False")] public const uint S_FALSE = 1;
  [Obsolete("Use ResultCode.InvalidArgument")] public const uint E_INVALIDARG = 0x80070057;
  [Obsolete("Use ResultCode.NoInterface")] public const uint E_NOINTERFACE = 0x80004002;
  [Obsolete("Use ResultCode.Fail")] public const uint E_FAIL = 0x80004005;
  [Obsolete("Use ResultCode.OutOfMemory")] public const uint E_OUTOFMEMORY = 0x8007000E;
  [Obsolete("Use ResultCode.Checksum")] public const uint E_CAM_CHECKSUM = 0xA000A081;
  [Obsolete("Use ResultCode.Malformed")] public const uint E_CAM_MALFORMED = 0x8007000D;
  [Obsolete("Use ResultCode.InsufficientBuffer")]
  public const uint E_CAM_INSUFFICIENT_BUFFER = 0x8007007A;
#pragma warning restore 1591

  // The headers' names: CamResultName's for the SDK's results, the transports' and
  // camptp's for theirs. A value two families share is named by the family of the
  // function that returned it (its prefix).
  static readonly Dictionary<ResultCode, string> resultNames = new Dictionary<ResultCode, string> {
    {ResultCode.Ok, "S_OK"}, {ResultCode.False, "S_FALSE"},
    {ResultCode.InvalidArgument, "E_INVALIDARG"}, {ResultCode.NoInterface, "E_NOINTERFACE"},
    {ResultCode.Fail, "E_FAIL"}, {ResultCode.OutOfMemory, "E_OUTOFMEMORY"},
    {ResultCode.NotImplemented, "E_NOTIMPL"}, {ResultCode.Checksum, "E_CAM_CHECKSUM"},
    {ResultCode.Malformed, "E_CAM_MALFORMED"},
    {ResultCode.InsufficientBuffer, "E_CAM_INSUFFICIENT_BUFFER"},
    {ResultCode.TransportProtocol, "CAMPTPIP_E_PROTOCOL"},
    {ResultCode.TransportClosed, "CAMPTPIP_E_CLOSED"},
    {ResultCode.TransportTimeout, "CAMPTPIP_E_TIMEOUT"},
    {ResultCode.PtpIpInitFail, "CAMPTPIP_E_INIT_FAIL"},
    {ResultCode.PtpIpConnectRefused, "CAMPTPIP_E_CONNECT_REFUSED"},
    {ResultCode.PtpIpHostNotFound, "CAMPTPIP_E_HOST_NOT_FOUND"},
    {ResultCode.PtpIpNoNetwork, "CAMPTPIP_E_NO_NETWORK"},
    {ResultCode.PtpStopped, "CAMPTP_E_STOPPED"}, {ResultCode.PtpTooLarge, "CAMPTP_E_TOO_LARGE"},
    {ResultCode.PtpDeadline, "CAMPTP_E_DEADLINE"}, {ResultCode.PtpFileExists, "CAMPTP_E_FILE_EXISTS"},
    {ResultCode.PtpPathNotFound, "CAMPTP_E_PATH_NOT_FOUND"},
    {ResultCode.PtpNotADirectory, "CAMPTP_E_NOT_A_DIRECTORY"},
    {ResultCode.PtpWriteProtected, "CAMPTP_E_WRITE_PROTECTED"},
    {ResultCode.PtpDiskFull, "CAMPTP_E_DISK_FULL"},
    {ResultCode.PtpFileSystemLimit, "CAMPTP_E_FILE_SYSTEM_LIMIT"}, {ResultCode.PtpWrite, "CAMPTP_E_WRITE"},
    {ResultCode.PtpNoPicture, "CAMPTP_E_NO_PICTURE"},
    {ResultCode.UsbNoCamera, "CAMUSB_E_NO_CAMERA"}, {ResultCode.UsbBusy, "CAMUSB_E_BUSY"},
    {ResultCode.UsbNoUsb, "CAMUSB_E_NO_USB"},
    {ResultCode.PtpAccessDenied, "E_ACCESSDENIED"},  // three headers' value: by family below
  };
  static readonly Dictionary<ResultCode, string> ptpNames = new Dictionary<ResultCode, string> {
    {ResultCode.PtpAccessDenied, "CAMPTP_E_ACCESS_DENIED"},
  };
  static readonly Dictionary<ResultCode, string> ptpIpNames = new Dictionary<ResultCode, string> {
    {ResultCode.PtpStopped, "CAMPTPIP_E_CANCELLED"},
  };
  static readonly Dictionary<ResultCode, string> usbNames = new Dictionary<ResultCode, string> {
    {ResultCode.TransportProtocol, "CAMUSB_E_PROTOCOL"},
    {ResultCode.TransportClosed, "CAMUSB_E_CLOSED"}, {ResultCode.TransportTimeout, "CAMUSB_E_TIMEOUT"},
    {ResultCode.InsufficientBuffer, "CAMUSB_E_INSUFFICIENT_BUFFER"},
    {ResultCode.UsbAccess, "CAMUSB_E_ACCESS"}, {ResultCode.PtpStopped, "CAMUSB_E_CANCELLED"},
  };

  /// <summary>The name of a result as the headers give it ("E_CAM_MALFORMED", "Device
  /// Busy" for a refusal, "CAMPTPIP_E_CONNECT_REFUSED"); "Escape failure" otherwise.</summary>
  public static string Name(uint result) { return Name(result, null); }

  /// <summary>The name of a result that function `operation` returned: a value two
  /// headers share is named by that function's header ("camusb_open": CAMUSB_E_...).</summary>
  public static string Name(uint result, string operation) {
    string name;
    if (operation != null && operation.StartsWith("camusb_", StringComparison.Ordinal) &&
        usbNames.TryGetValue((ResultCode)result, out name))
      return name;
    if (operation != null && operation.StartsWith("camptpip_", StringComparison.Ordinal) &&
        ptpIpNames.TryGetValue((ResultCode)result, out name))
      return name;
    if (operation != null && operation.StartsWith("camptp_", StringComparison.Ordinal) &&
        ptpNames.TryGetValue((ResultCode)result, out name))
      return name;
    if (resultNames.TryGetValue((ResultCode)result, out name)) return name;
    if ((result & 0xFFFF0000) == 0xA0000000) return ResponseName((ushort)result);
    return result >= 0x80000000 ? "Escape failure" : "Escape success other than S_OK";
  }

  /// <summary>The name of a result (see <see cref="Name(uint)"/>).</summary>
  public static string Name(ResultCode result) { return Name((uint)result, null); }

  /// <summary>"operation: NAME (0x........): detail", the message of every exception.</summary>
  public static string Message(string operation, uint result, string detail) {
    return string.Format("{0}: {1} (0x{2:X8}){3}", operation, Name(result, operation), result,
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
  public static Exception ErrorFor(string operation, uint result, bool exchangeStarted,
                                   uint responseSize = 0) {
    var code = (ResultCode)result;
    if (code == ResultCode.Ok) return null;
    if (result < 0x80000000) return new EscapeSFalseException(operation, result);
    if (exchangeStarted && (code == ResultCode.Fail || code == ResultCode.InvalidArgument ||
                            code == ResultCode.NoInterface))
      return new EscapeFailedException(operation, result);
    switch (code) {
      case ResultCode.Fail: return new BuffersTooSmallException(operation, result);
      case ResultCode.InvalidArgument: return new InvalidArgumentException(operation, result);
      case ResultCode.NoInterface: return new NoDeviceException(operation, result);
      case ResultCode.OutOfMemory: return new CamsdkOutOfMemoryException(operation, result);
      case ResultCode.Checksum: return new ChecksumException(operation, result);
      case ResultCode.Malformed: return new MalformedAnswerException(operation, result);
    }
    if ((result & 0xFFFF0000) == 0xA0000000) return new CameraRefusedException(operation, result);
    if (code == ResultCode.InsufficientBuffer)
      return new ResponseBufferTooSmallException(operation, result, responseSize);
    return new EscapeFailedException(operation, result);
  }
}

}  // namespace Camsdk
