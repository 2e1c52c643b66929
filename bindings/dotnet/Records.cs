// The caller records: the settings groups and the clock adjustment as the header's
// packed structures, the lists and the file listing as managed objects.
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace Camsdk {

/// <summary>Settings group 1: mask bit i marks field i present.</summary>
[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct CamDataGrp1 {
  public ushort mask;
  public byte field0, field1, field2, field3, field4, field5, field6, field7, field8;
  public ushort field9;
  public byte field10;
  public ushort field11;
  public byte field12, field13, field14, field15;
}

/// <summary>Settings group 2: field[i] (16 bytes) is the field of mask bit i.</summary>
[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct CamDataGrp2 {
  public ushort mask;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 16)] public byte[] field;
}

/// <summary>Settings group 4; mask bits 14 and 15 have no field. field11 is 6 bytes.</summary>
[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct CamDataGrp4 {
  public ushort mask;
  public byte field0, field1, field2, field3, field4, field5, field6, field7, field8, field9,
      field10;
  [MarshalAs(UnmanagedType.ByValArray, SizeConst = 6)] public byte[] field11;
  public byte field12, field13;
}

/// <summary>The clock adjustment, sent unchanged.</summary>
[StructLayout(LayoutKind.Sequential, Pack = 1)]
public struct CamClockAdj {
  public uint adjust32;
  public ushort adjust16;
}

/// <summary>Element types of a tagged entry (the TIFF field types).</summary>
public enum TagType : ushort {
  Byte = 1, Ascii, Short, Long, Rational, SByte, Undefined, SShort, SLong, SRational, Float,
  Double
}

/// <summary>One tagged entry: Count elements of Type in Value (little-endian bytes, Count *
/// element size of them; null when there are none).</summary>
public sealed class TagEntry {
  public ushort Tag;
  public ushort Type;
  public uint Count;
  public byte[] Value;

  public TagEntry(ushort tag, ushort type, uint count, byte[] value) {
    Tag = tag; Type = type; Count = count; Value = value;
  }

  /// <summary>Element sizes of the types 0 to 12.</summary>
  public static readonly int[] ElementSizes = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

  /// <summary>Count * element size: the bytes of the value (0 for a type above 12).</summary>
  public long ValueSize {
    get { return Type < ElementSizes.Length ? (long)Count * ElementSizes[Type] : 0; }
  }

  public override string ToString() {
    return string.Format("tag 0x{0:X4} type {1} count {2} value {3}", Tag, Type, Count,
                         Value == null ? "null" : BitConverter.ToString(Value));
  }
}

/// <summary>One file of the camera's file listing. Texts are Latin-1, up to their NUL.</summary>
public sealed class FileInfo {
  public string TypeTag;
  public uint Value32;
  public ulong Value64;
  public string Name;

  internal static string Text(byte[] field) {
    int end = Array.IndexOf(field, (byte)0);
    return Encoding.GetEncoding(28591).GetString(field, 0, end < 0 ? field.Length : end);
  }
}

/// <summary>Extra detail of a movie file ("MOV").</summary>
public sealed class MovieInfo {
  public string TypeTag;
  public uint Value32;
  public ulong Value64;
  public string Name;
  public string SecondText;
}

/// <summary>The answer to a file listing. Count is the number of files the camera said it
/// has (it may exceed the capacity asked for, or be 0 or negative); Files holds the first
/// min(Count, capacity); Movies[i] is the movie record of Files[i] when it is a movie and
/// movie records were asked for, else null; Raw is a copy of the raw answer.</summary>
public sealed class FileListing {
  public int Count;
  public FileInfo[] Files;
  public MovieInfo[] Movies;
  public byte[] Raw;
}

}  // namespace Camsdk
