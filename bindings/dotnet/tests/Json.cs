// A small JSON reader for the build's fact files: objects as Dictionary<string, object>,
// arrays as List<object>, numbers as double, strings, true/false, null.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

static class Json {
  public static object Parse(string text) {
    int at = 0;
    object value = Value(text, ref at);
    Space(text, ref at);
    if (at != text.Length) throw new FormatException("JSON: text after the value at " + at);
    return value;
  }

  static void Space(string t, ref int at) {
    while (at < t.Length && char.IsWhiteSpace(t[at])) ++at;
  }

  static void Expect(string t, ref int at, char c) {
    Space(t, ref at);
    if (at >= t.Length || t[at] != c)
      throw new FormatException("JSON: '" + c + "' expected at " + at);
    ++at;
  }

  static object Value(string t, ref int at) {
    Space(t, ref at);
    if (at >= t.Length) throw new FormatException("JSON: value expected at the end");
    char c = t[at];
    if (c == '{') {
      var o = new Dictionary<string, object>();
      ++at;
      Space(t, ref at);
      if (t[at] == '}') { ++at; return o; }
      while (true) {
        Space(t, ref at);
        string key = String(t, ref at);
        Expect(t, ref at, ':');
        o[key] = Value(t, ref at);
        Space(t, ref at);
        if (t[at] == ',') { ++at; continue; }
        Expect(t, ref at, '}');
        return o;
      }
    }
    if (c == '[') {
      var a = new List<object>();
      ++at;
      Space(t, ref at);
      if (t[at] == ']') { ++at; return a; }
      while (true) {
        a.Add(Value(t, ref at));
        Space(t, ref at);
        if (t[at] == ',') { ++at; continue; }
        Expect(t, ref at, ']');
        return a;
      }
    }
    if (c == '"') return String(t, ref at);
    foreach (var word in new[] {"true", "false", "null"})
      if (string.CompareOrdinal(t, at, word, 0, word.Length) == 0) {
        at += word.Length;
        return word == "null" ? null : (object)(word == "true");
      }
    int start = at;
    while (at < t.Length && "+-0123456789.eE".IndexOf(t[at]) >= 0) ++at;
    if (start == at) throw new FormatException("JSON: value expected at " + at);
    return double.Parse(t.Substring(start, at - start), CultureInfo.InvariantCulture);
  }

  static string String(string t, ref int at) {
    Expect(t, ref at, '"');
    var s = new StringBuilder();
    while (t[at] != '"') {
      if (t[at] == '\\') {
        ++at;
        char e = t[at];
        if (e == 'u') { s.Append((char)Convert.ToInt32(t.Substring(at + 1, 4), 16)); at += 4; }
        else s.Append(e == 'n' ? '\n' : e == 't' ? '\t' : e);
      } else {
        s.Append(t[at]);
      }
      ++at;
    }
    ++at;
    return s.ToString();
  }
}
