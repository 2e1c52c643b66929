// The caller records: the settings groups and the clock adjustment as the header's
// packed structures (their members as properties), the lists and the file listing as
// immutable managed objects.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

namespace Camsdk {

/// <summary>Settings group 1 (CamDataGrp1): mask bit i marks field i present.</summary>
[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct CamDataGrp1 {
  ushort mask;
  byte field0;
  byte field1;
  byte field2;
  byte field3;
  byte field4;
  byte field5;
  byte field6;
  byte field7;
  byte field8;
  ushort field9;
  byte field10;
  ushort field11;
  byte field12;
  byte field13;
  byte field14;
  byte field15;

  /// <summary>CamDataGrp1 member mask.</summary>
  public ushort Mask { get { return mask; } set { mask = value; } }
  /// <summary>CamDataGrp1 member field0.</summary>
  public byte Field0 { get { return field0; } set { field0 = value; } }
  /// <summary>CamDataGrp1 member field1.</summary>
  public byte Field1 { get { return field1; } set { field1 = value; } }
  /// <summary>CamDataGrp1 member field2.</summary>
  public byte Field2 { get { return field2; } set { field2 = value; } }
  /// <summary>CamDataGrp1 member field3.</summary>
  public byte Field3 { get { return field3; } set { field3 = value; } }
  /// <summary>CamDataGrp1 member field4.</summary>
  public byte Field4 { get { return field4; } set { field4 = value; } }
  /// <summary>CamDataGrp1 member field5.</summary>
  public byte Field5 { get { return field5; } set { field5 = value; } }
  /// <summary>CamDataGrp1 member field6.</summary>
  public byte Field6 { get { return field6; } set { field6 = value; } }
  /// <summary>CamDataGrp1 member field7.</summary>
  public byte Field7 { get { return field7; } set { field7 = value; } }
  /// <summary>CamDataGrp1 member field8.</summary>
  public byte Field8 { get { return field8; } set { field8 = value; } }
  /// <summary>CamDataGrp1 member field9.</summary>
  public ushort Field9 { get { return field9; } set { field9 = value; } }
  /// <summary>CamDataGrp1 member field10.</summary>
  public byte Field10 { get { return field10; } set { field10 = value; } }
  /// <summary>CamDataGrp1 member field11.</summary>
  public ushort Field11 { get { return field11; } set { field11 = value; } }
  /// <summary>CamDataGrp1 member field12.</summary>
  public byte Field12 { get { return field12; } set { field12 = value; } }
  /// <summary>CamDataGrp1 member field13.</summary>
  public byte Field13 { get { return field13; } set { field13 = value; } }
  /// <summary>CamDataGrp1 member field14.</summary>
  public byte Field14 { get { return field14; } set { field14 = value; } }
  /// <summary>CamDataGrp1 member field15.</summary>
  public byte Field15 { get { return field15; } set { field15 = value; } }
}

/// <summary>Settings group 2 (CamDataGrp2): Field[i] (16 bytes) is the field of mask bit
/// i.</summary>
[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct CamDataGrp2 {
  ushort mask;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] byte[] field;

  /// <summary>CamDataGrp2 member mask.</summary>
  public ushort Mask { get { return mask; } set { mask = value; } }
  /// <summary>CamDataGrp2 member field: 16 bytes.</summary>
  public byte[] Field { get { return field; } set { field = value; } }
}

/// <summary>Settings group 4 (CamDataGrp4); mask bits 14 and 15 have no field. Field11 is
/// 6 bytes.</summary>
[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct CamDataGrp4 {
  ushort mask;
  byte field0;
  byte field1;
  byte field2;
  byte field3;
  byte field4;
  byte field5;
  byte field6;
  byte field7;
  byte field8;
  byte field9;
  byte field10;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 6)] byte[] field11;
  byte field12;
  byte field13;

  /// <summary>CamDataGrp4 member mask.</summary>
  public ushort Mask { get { return mask; } set { mask = value; } }
  /// <summary>CamDataGrp4 member field0.</summary>
  public byte Field0 { get { return field0; } set { field0 = value; } }
  /// <summary>CamDataGrp4 member field1.</summary>
  public byte Field1 { get { return field1; } set { field1 = value; } }
  /// <summary>CamDataGrp4 member field2.</summary>
  public byte Field2 { get { return field2; } set { field2 = value; } }
  /// <summary>CamDataGrp4 member field3.</summary>
  public byte Field3 { get { return field3; } set { field3 = value; } }
  /// <summary>CamDataGrp4 member field4.</summary>
  public byte Field4 { get { return field4; } set { field4 = value; } }
  /// <summary>CamDataGrp4 member field5.</summary>
  public byte Field5 { get { return field5; } set { field5 = value; } }
  /// <summary>CamDataGrp4 member field6.</summary>
  public byte Field6 { get { return field6; } set { field6 = value; } }
  /// <summary>CamDataGrp4 member field7.</summary>
  public byte Field7 { get { return field7; } set { field7 = value; } }
  /// <summary>CamDataGrp4 member field8.</summary>
  public byte Field8 { get { return field8; } set { field8 = value; } }
  /// <summary>CamDataGrp4 member field9.</summary>
  public byte Field9 { get { return field9; } set { field9 = value; } }
  /// <summary>CamDataGrp4 member field10.</summary>
  public byte Field10 { get { return field10; } set { field10 = value; } }
  /// <summary>CamDataGrp4 member field11: 6 bytes.</summary>
  public byte[] Field11 { get { return field11; } set { field11 = value; } }
  /// <summary>CamDataGrp4 member field12.</summary>
  public byte Field12 { get { return field12; } set { field12 = value; } }
  /// <summary>CamDataGrp4 member field13.</summary>
  public byte Field13 { get { return field13; } set { field13 = value; } }
}

/// <summary>The clock adjustment (CamClockAdj), sent unchanged.</summary>
[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct CamClockAdj {
  uint adjust32;
  ushort adjust16;

  /// <summary>CamClockAdj member adjust32.</summary>
  public uint Adjust32 { get { return adjust32; } set { adjust32 = value; } }
  /// <summary>CamClockAdj member adjust16.</summary>
  public ushort Adjust16 { get { return adjust16; } set { adjust16 = value; } }
}

/// <summary>Element types of a tagged entry (the TIFF field types).</summary>
public enum TagType : ushort {
  /// <summary>8-bit unsigned.</summary>
  Byte = 1,
  /// <summary>8-bit text, NUL-terminated.</summary>
  Ascii,
  /// <summary>16-bit unsigned.</summary>
  Short,
  /// <summary>32-bit unsigned.</summary>
  Long,
  /// <summary>Two 32-bit unsigned: numerator, denominator.</summary>
  Rational,
  /// <summary>8-bit signed.</summary>
  SByte,
  /// <summary>8-bit, any meaning.</summary>
  Undefined,
  /// <summary>16-bit signed.</summary>
  SShort,
  /// <summary>32-bit signed.</summary>
  SLong,
  /// <summary>Two 32-bit signed: numerator, denominator.</summary>
  SRational,
  /// <summary>32-bit IEEE float.</summary>
  Float,
  /// <summary>64-bit IEEE float.</summary>
  Double
}

/// <summary>One tagged entry: Count elements of Type in Value (little-endian bytes, Count *
/// element size of them; null when there are none).</summary>
public sealed class TagEntry {
  /// <summary>An entry; value may be null (no value).</summary>
  public TagEntry(ushort tag, ushort type, uint count, byte[] value) {
    Tag = tag; Type = type; Count = count; Value = value;
  }
  /// <summary>An entry of a known type.</summary>
  public TagEntry(ushort tag, TagType type, uint count, byte[] value)
      : this(tag, (ushort)type, count, value) {}

  /// <summary>The entry's tag.</summary>
  public ushort Tag { get; private set; }
  /// <summary>The element type (see <see cref="TagType"/>; above 12 is unknown).</summary>
  public ushort Type { get; private set; }
  /// <summary>The number of elements.</summary>
  public uint Count { get; private set; }
  /// <summary>The elements' bytes, or null.</summary>
  public byte[] Value { get; private set; }

  /// <summary>Element sizes of the types 0 to 12.</summary>
  public static int ElementSize(ushort type) {
    return type < ElementSizes.Length ? ElementSizes[type] : 0;
  }
  static readonly int[] ElementSizes = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

  // A copy of an entry the C side holds: its value's Count * element size bytes.
  internal static TagEntry Copy(Native.TagEntry e) {
    byte[] value = null;
    if (e.value != IntPtr.Zero) {
      value = new byte[(long)e.count * ElementSize(e.type)];
      Marshal.Copy(e.value, value, 0, value.Length);
    }
    return new TagEntry(e.tag, e.type, e.count, value);
  }

  /// <summary>Count * element size: the bytes of the value (0 for a type above 12).</summary>
  public long ValueSize { get { return (long)Count * ElementSize(Type); } }

  /// <summary>The entry in one line.</summary>
  public override string ToString() {
    return string.Format("tag 0x{0:X4} type {1} count {2} value {3}", Tag, Type, Count,
                         Value == null ? "null" : BitConverter.ToString(Value));
  }
}

/// <summary>One file of the camera's file listing. Texts are Latin-1, up to their NUL.
/// </summary>
public sealed class CameraFileInfo {
  internal CameraFileInfo(string typeTag, uint value32, ulong value64, string name) {
    TypeTag = typeTag; Value32 = value32; Value64 = value64; Name = name;
  }
  /// <summary>The file's type tag ("JPG", "MOV").</summary>
  public string TypeTag { get; private set; }
  /// <summary>The record's 32-bit value.</summary>
  public uint Value32 { get; private set; }
  /// <summary>The record's 64-bit value (the file's size).</summary>
  public ulong Value64 { get; private set; }
  /// <summary>The file's name.</summary>
  public string Name { get; private set; }

  internal static string Text(byte[] field) { return Text(field, 0, field.Length); }

  // The Latin-1 text of the field of size bytes at `at`, up to its NUL (each byte is the
  // character of the same number).
  internal static string Text(byte[] bytes, int at, int size) {
    int n = 0;
    while (n < size && bytes[at + n] != 0) ++n;
    if (n == 0) return "";
    var text = new char[n];
    for (int i = 0; i < n; ++i) text[i] = (char)bytes[at + i];
    return new string(text);
  }
}

// Decodes the file listing's records from their bytes, at the offsets the P/Invoke
// declarations have (which the suite checks against the C compiler's). A session owns
// one and uses it under its lock: the bytes of each listing are copied in one piece into
// its buffer, and the texts of the last listing are kept per record, so a listing that
// repeats the last one's names reuses those strings (they are immutable) instead of
// making them again.
internal sealed class ListingDecoder {
  static int FileAt(string member) { return (int)Marshal.OffsetOf(typeof(Native.FileInfoRecord), member); }
  static int MovieAt(string member) { return (int)Marshal.OffsetOf(typeof(Native.MovieInfoRecord), member); }
  internal static readonly int FileSize = Marshal.SizeOf(typeof(Native.FileInfoRecord));
  internal static readonly int MovieSize = Marshal.SizeOf(typeof(Native.MovieInfoRecord));
  static readonly int TypeTagAt = FileAt("typeTag"), Value32At = FileAt("value32"),
                      Value64At = FileAt("value64"), NameAt = FileAt("name"),
                      MovieTypeTagAt = MovieAt("typeTag"), MovieValue32At = MovieAt("value32"),
                      MovieValue64At = MovieAt("value64"), MovieNameAt = MovieAt("name"),
                      SecondTextAt = MovieAt("secondText");
  const int TypeTagSize = 4, TextSize = 128;

  byte[] bytes = new byte[0];
  readonly string[][] texts = new string[5][];  // [field][record]: the last listing's

  /// <summary>The first count records of size bytes at records, copied into the buffer
  /// and zeroed where they were, as a fresh block would be.</summary>
  internal byte[] Take(IntPtr records, int count, int size) {
    int n = count * size;
    if (bytes.Length < n) bytes = new byte[n];
    Marshal.Copy(records, bytes, 0, n);
    for (int done = 0; done < n; done += zeros.Length)
      Marshal.Copy(zeros, 0, records + done, Math.Min(zeros.Length, n - done));
    return bytes;
  }
  static readonly byte[] zeros = new byte[4096];

  internal CameraFileInfo File(int i) {
    int at = i * FileSize;
    return new CameraFileInfo(Text(0, i, at + TypeTagAt, TypeTagSize),
                              BitConverter.ToUInt32(bytes, at + Value32At),
                              BitConverter.ToUInt64(bytes, at + Value64At),
                              Text(1, i, at + NameAt, TextSize));
  }

  internal CameraMovieInfo Movie(int i) {
    int at = i * MovieSize;
    return new CameraMovieInfo(Text(2, i, at + MovieTypeTagAt, TypeTagSize),
                               BitConverter.ToUInt32(bytes, at + MovieValue32At),
                               BitConverter.ToUInt64(bytes, at + MovieValue64At),
                               Text(3, i, at + MovieNameAt, TextSize),
                               Text(4, i, at + SecondTextAt, TextSize));
  }

  // The Latin-1 text of the field of size bytes at `at` (up to its NUL), the string of
  // the last listing's record when it holds the same characters.
  string Text(int field, int record, int at, int size) {
    int n = 0;
    while (n < size && bytes[at + n] != 0) ++n;
    string[] kept = texts[field];
    if (kept == null || kept.Length <= record) {
      Array.Resize(ref kept, Math.Max(record + 1, 2 * (kept == null ? 8 : kept.Length)));
      texts[field] = kept;
    }
    string last = kept[record];
    if (last != null && last.Length == n) {
      int same = 0;
      while (same < n && last[same] == (char)bytes[at + same]) ++same;
      if (same == n) return last;
    }
    return kept[record] = CameraFileInfo.Text(bytes, at, n);
  }
}

/// <summary>Extra detail of a movie file ("MOV").</summary>
public sealed class CameraMovieInfo {
  internal CameraMovieInfo(string typeTag, uint value32, ulong value64, string name,
                           string secondText) {
    TypeTag = typeTag; Value32 = value32; Value64 = value64; Name = name;
    SecondText = secondText;
  }
  /// <summary>The movie's type tag.</summary>
  public string TypeTag { get; private set; }
  /// <summary>The record's 32-bit value.</summary>
  public uint Value32 { get; private set; }
  /// <summary>The record's 64-bit value.</summary>
  public ulong Value64 { get; private set; }
  /// <summary>The movie's name.</summary>
  public string Name { get; private set; }
  /// <summary>The movie's second text.</summary>
  public string SecondText { get; private set; }
}

/// <summary>The answer to a file listing.</summary>
public sealed class FileListing {
  internal FileListing(int count, CameraFileInfo[] files, CameraMovieInfo[] movies, byte[] raw) {
    Count = count; Files = Array.AsReadOnly(files); Movies = Array.AsReadOnly(movies);
    Raw = Array.AsReadOnly(raw);
  }
  /// <summary>The number of files the camera said it has (it may exceed the capacity
  /// asked for, or be 0 or negative).</summary>
  public int Count { get; private set; }
  /// <summary>The first min(Count, capacity) files.</summary>
  public IReadOnlyList<CameraFileInfo> Files { get; private set; }
  /// <summary>Movies[i] is the movie record of Files[i] when it is a movie and movie
  /// records were asked for, else null.</summary>
  public IReadOnlyList<CameraMovieInfo> Movies { get; private set; }
  /// <summary>A copy of the raw answer (the escape's byte count less the 30 header
  /// bytes).</summary>
  public IReadOnlyList<byte> Raw { get; private set; }
}

}  // namespace Camsdk
