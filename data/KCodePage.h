#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// A single-byte code page as a table of 256 code points. Log texts are single-byte text in the
// code page of the machine that wrote the log; they are decoded only for display or export.
class CKCodePage {
 public:
  static constexpr char32_t kReplacement = 0xFFFD;

  struct Listed {
    const char* label;  // "Western (Windows-1252)"
    const char* name;   // the iconv name, "CP1252"
  };
  /// The code pages both programs offer, the default first: single-byte pages that keep ASCII
  /// as it is, since the log's digits, stamps and field separators are ASCII. (An EBCDIC page
  /// would garble them.) View > Encoding, both --encoding options and both help texts use it.
  static std::span<const Listed> List();
  /// The listed code page of that name (any case), or none. Unmapped bytes decode as U+FFFD.
  static std::optional<CKCodePage> Find(std::string_view name);
  /// Find for an --encoding value; none with `problem` set to the one message both programs give.
  static std::optional<CKCodePage> FromOption(std::string_view name, std::string& problem);
  /// The listed names, separated by ", ", in lines of at most `width` characters that begin
  /// with `indent`: for help texts.
  static std::string ListedNames(std::string_view indent, size_t width);
  /// Windows-1252, the default.
  static const CKCodePage& Default();

  const std::string& Name() const { return m_name; }
  char32_t Decode(unsigned char byte) const { return m_table[byte]; }
  const std::array<char32_t, 256>& Table() const { return m_table; }
  void AppendUtf8(std::string_view bytes, std::string& out) const;

 private:
  std::string m_name;
  std::array<char32_t, 256> m_table{};
};
