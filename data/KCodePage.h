#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// A single-byte code page as a table of 256 code points. Log texts are single-byte text in the
// code page of the machine that wrote the log; they are decoded only for display or export.
class CKCodePage {
 public:
  static constexpr char32_t kReplacement = 0xFFFD;

  /// The code page of that name (as iconv names it: "CP1252", "CP874", "ISO-8859-1" ...), or none
  /// when the name is unknown or not a single-byte code page. Unmapped bytes decode as U+FFFD.
  static std::optional<CKCodePage> Find(std::string_view name);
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
