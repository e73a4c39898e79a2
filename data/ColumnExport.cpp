#include "ColumnExport.h"

#include <cstring>
#include <span>

#include "ColumnTexts.h"
#include "Numbers.h"

namespace {

constexpr char kStatusTitle[] = "Status";

// Room for the longest field: a column text of kColumnTextSize bytes, each decoded to at most
// four and escaped to six times that, with its title.
constexpr size_t kRecordBlockSize = 16 * 1024;
static_assert(JsonStringRoom(4 * kColumnTextSize) + JsonStringRoom(64) + 2 <= kRecordBlockSize);

// A record's text, made in a block on the stack and appended to the output in few pieces: an
// export writes millions of short fields.
class CRecordText {
 public:
  explicit CRecordText(std::string& out) : m_out(out) {}
  CRecordText(const CRecordText&) = delete;
  CRecordText& operator=(const CRecordText&) = delete;
  /// Hands the rest on; a destructor does not, as its append may fail for lack of memory and a
  /// destructor must not throw.
  void Finish() {
    m_out.append(m_block, m_used);
    m_used = 0;
  }

  /// Room for `size` characters (at most the block); write them, then Commit what was used.
  std::span<char> Room(size_t size) {
    if (sizeof m_block - m_used < size) {
      m_out.append(m_block, m_used);
      m_used = 0;
    }
    return {m_block + m_used, sizeof m_block - m_used};
  }
  void Commit(size_t size) { m_used += size; }
  void Put(std::string_view text) {
    std::memcpy(Room(text.size()).data(), text.data(), text.size());
    Commit(text.size());
  }
  void Put(char ch) {
    Room(1)[0] = ch;
    Commit(1);
  }

 private:
  std::string& m_out;
  size_t m_used = 0;
  char m_block[kRecordBlockSize];
};

}  // namespace

CKColumnExport::CKColumnExport(ColumnFormat format, const CKCodePage& codePage)
    : CKColumnExport(format, &codePage) {}

CKColumnExport::CKColumnExport(ColumnFormat format, const CKCodePage* codePage) : m_format(format) {
  for (int column = 0; column < kColumnCount; ++column) m_columns.push_back(column);
  if (m_format == ColumnFormat::kJsonLines && codePage == nullptr)
    codePage = &CKCodePage::Default();
  if (codePage != nullptr) m_decode.emplace(*codePage);
  if (m_format != ColumnFormat::kJsonLines) return;
  // The keys are the same in every record: encoded once.
  for (int column = 0; column < kColumnCount; ++column) {
    m_jsonKeys[column] = ',';
    AppendJsonString(m_jsonKeys[column], ColumnTitle(column));
    m_jsonKeys[column] += ':';
  }
}

void CKColumnExport::WriteHeader(std::string& out) const {
  if (m_format == ColumnFormat::kJsonLines) return;
  const bool csv = m_format == ColumnFormat::kCsv;
  out += kStatusTitle;
  for (const int column : m_columns) {
    out += csv ? m_delimiter : '\t';
    if (csv) {
      AppendCsvFieldWith(out, ColumnTitle(column), m_delimiter);
    } else {
      out += ColumnTitle(column);
    }
  }
  out += '\n';
}

void CKColumnExport::WriteRecord(std::string& out, const UsageRecord& record) {
  CRecordText line(out);
  char buffer[kColumnTextSize];
  char status[24];
  const std::string_view statusText(status, FormatUnsigned(record.status, status));
  if (m_format == ColumnFormat::kJsonLines) {
    line.Put("{\"Status\":");
    line.Put(statusText);
    for (const int column : m_columns) {
      const std::string_view key = m_jsonKeys[column];
      const std::string_view text = Decoded(ColumnText(record, column, buffer));
      std::span<char> room = line.Room(key.size() + JsonStringRoom(text.size()));
      std::memcpy(room.data(), key.data(), key.size());
      line.Commit(key.size() + PutJsonString(room.subspan(key.size()), text));
    }
    line.Put("}\n");
    line.Finish();
    return;
  }
  line.Put(statusText);
  const bool csv = m_format == ColumnFormat::kCsv;
  for (const int column : m_columns) {
    const std::string_view text = Decoded(ColumnText(record, column, buffer));
    std::span<char> room = line.Room(1 + CsvFieldRoom(text.size()));
    room[0] = csv ? m_delimiter : '\t';
    line.Commit(1 + (csv ? PutCsvFieldWith(room.subspan(1), text, m_delimiter)
                         : PutTsvField(room.subspan(1), text)));
  }
  line.Put('\n');
  line.Finish();
}
