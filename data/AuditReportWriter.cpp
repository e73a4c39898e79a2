/*
 * Turns finished audit reports into text, as one JSON array or one HTML page, appended to a string
 * the caller owns. The two public writers at the end each make one small emitter, CJson or CHtml,
 * and pass it down through functions that append one section at a time, so the order of calls is
 * the order of the output. The emitters do the escaping and decode log bytes with the caller's
 * code page; the section functions only read the report and choose what stands for a missing
 * value. CJson also carries the comma state from call to call, so its calls must follow the
 * nesting of the document. Both formats share their figure names: an HTML data-key matches the
 * JSON key for the same figure, and a change to one usually needs the same change in the other.
 */
#include "AuditReportWriter.h"

#include <algorithm>
#include <string_view>

#include "ExportText.h"
#include "FileNames.h"
#include "LogSeal.h"
#include "Numbers.h"

namespace {

// The order here is the order of the groups inside the JSON "totals" object. The HTML page doesn't
// use this array: HtmlReport calls HtmlTotals once per key, so a new key has to be added there as
// well.
constexpr TotalsKey kTotalsKeys[] = {TotalsKey::kShift, TotalsKey::kEmployee, TotalsKey::kDay};

// The largest uint64_t has 20 decimal digits, so the buffer has room for any value.
std::string Number(uint64_t value) {
  char buffer[24];
  return std::string(buffer, FormatUnsigned(value, buffer));
}

// Gives an empty string when there is no stamp. Callers rely on that to choose their own mark for
// it: StampOrNull writes null, the HTML cover writes "-".
std::string IsoStamp(const std::optional<LogDateTime>& stamp) {
  char buffer[24];
  const int size = stamp ? FormatIsoDateTime(*stamp, buffer) : 0;
  return std::string(buffer, static_cast<size_t>(size));
}

// ---- JSON ----

class CJson {
 public:
  CJson(std::string& out, const CKCodePage& codePage) : m_out(out), m_decode(codePage) {}

  // Writes the comma that parts this member from the one before, then sets the flags so that the
  // value after the colon gets none. Exactly one value, or one Open and Close pair, must follow
  // before the next Key.
  void Key(std::string_view key) {
    Comma();
    AppendJsonString(m_out, key);
    m_out += ':';
    m_first = true;  // the value takes no comma
    m_afterKey = true;
  }
  // Appends the text as it stands, without quotes or escapes, so it must already be a valid JSON
  // token such as a number, true, false or null.
  void Raw(std::string_view text) {
    Comma();
    m_out += text;
  }
  void Text(std::string_view utf8) {
    Comma();
    AppendJsonString(m_out, utf8);
  }
  // For bytes taken from the log: they are in the log's code page and must become UTF-8 before
  // they are escaped. Text that is UTF-8 already goes to Text, since decoding it a second time
  // would garble characters beyond ASCII.
  void LogText(std::string_view bytes) { Text(m_decode(bytes)); }
  // Money goes out as an unquoted JSON number. A reader that parses numbers into doubles can lose
  // the last digits of a very large sum.
  void Money(MoneySum value) { Raw(MoneyText(value)); }
  void Count(uint64_t value) { Raw(Number(value)); }
  void Bool(bool value) { Raw(value ? "true" : "false"); }
  void StampOrNull(const std::optional<LogDateTime>& stamp) {
    const std::string text = IsoStamp(stamp);
    text.empty() ? Raw("null") : Text(text);
  }
  // Line numbers are 1-based, so 0 is free to mean that there is no line; null keeps a reader from
  // taking it for a position.
  void LineOrNull(uint64_t line) { line != 0 ? Count(line) : Raw("null"); }
  /// The next item of an array begins: it takes a comma of its own.
  void Item(bool first) {
    // Item writes the comma itself, ahead of the line break, and then sets m_first so that the
    // Open that follows doesn't write a second one. Two reports thus come out as "[", line break,
    // "{...},", line break, "{...}]".
    if (!first) m_out += ',';
    m_out += '\n';
    m_first = true;
  }
  void Open(char bracket) {
    Comma();
    m_out += bracket;
    m_first = true;
  }
  // One flag is enough for any depth: whatever was just closed is itself an item of the enclosing
  // object or array, so the next thing written there needs a comma. This holds for an empty "[]"
  // or "{}" too.
  void Close(char bracket) {
    m_out += bracket;
    m_first = false;
  }

 private:
  // Each key and each value passes through here before it is written. In {"a":1,"b":2} the first
  // key finds m_first set by Open, the 1 finds both flags set by Key, and the second key finds
  // both cleared by the 1, so only that one gets a comma.
  void Comma() {
    if (!m_first && !m_afterKey) m_out += ',';
    m_first = false;
    m_afterKey = false;
  }

  std::string& m_out;
  CKUtf8Decoder m_decode;
  bool m_first = true;
  bool m_afterKey = false;
};

// Writes members only, with no braces of its own: the caller must have an object open. So the same
// six figures can follow "label" in a group and stand alone in "all".
void JsonSums(CJson& json, const TotalsSums& sums) {
  json.Key("records");
  json.Count(sums.records);
  json.Key("good");
  json.Count(sums.good);
  json.Key("bad");
  json.Count(sums.bad);
  json.Key("amount");
  json.Money(sums.amount);
  json.Key("bad_amount");
  json.Money(sums.badAmount);
  json.Key("duration_s");
  json.Count(sums.durationSeconds);
}

// `withEvidence` is false for the bad lines: they are evidence by definition, so the flag would
// say nothing there.
void JsonLines(CJson& json, const std::vector<AuditLine>& lines, bool withEvidence) {
  json.Open('[');
  for (const AuditLine& line : lines) {
    json.Open('{');
    json.Key("problem");
    json.Text(line.code);
    if (withEvidence) {
      json.Key("evidence");
      json.Bool(line.evidence);
    }
    json.Key("line");
    json.LineOrNull(line.line);
    json.Key("index");
    // Whether there is an Index is told by the flag alone. An index of 0 with `hasIndex` set is
    // written as 0, not as null.
    line.hasIndex ? json.Count(line.index) : json.Raw("null");
    json.Key("detail");
    json.LogText(line.detail);
    json.Key("text");
    json.LogText(line.text);
    json.Key("text_cut");
    json.Bool(line.textCut);
    json.Close('}');
  }
  json.Close(']');
}

// The "comparison" key is present in the JSON either way; null says that none was made. Fields
// that only a seal has are kept for an older copy as well, as null, so a reader finds the same
// keys for both kinds.
void JsonComparison(CJson& json, const std::optional<AuditComparison>& comparison) {
  if (!comparison) {
    json.Raw("null");
    return;
  }
  const AuditComparison& c = *comparison;
  const bool seal = c.kind == AuditComparison::Kind::kSeal;
  json.Open('{');
  json.Key("kind");
  json.Text(seal ? "seal" : "older-copy");
  json.Key("against");
  // File names are not text of the log, so they go through Utf8FileName and not through the log's
  // code page.
  json.Text(Utf8FileName(c.against));
  json.Key("sealed_at");
  c.sealedAt.empty() ? json.Raw("null") : json.Text(c.sealedAt);
  json.Key("sealed_size");
  seal ? json.Count(c.sealedSize) : json.Raw("null");
  json.Key("sealed_sha256");
  c.sealedSha256 ? json.Text(CKSha256::Hex(*c.sealedSha256)) : json.Raw("null");
  json.Key("seal_code");
  c.sealCode.empty() ? json.Raw("null") : json.Text(c.sealCode);
  json.Key("signer");
  c.signer.empty() ? json.Raw("null") : json.Text(c.signer);
  json.Key("after_code");
  c.afterCode.empty() ? json.Raw("null") : json.Text(c.afterCode);
  json.Key("old_lines");
  json.Count(c.oldLines);
  json.Key("lines");
  json.Count(c.lines);
  json.Key("appended");
  json.Count(c.appended);
  json.Key("changed");
  json.Bool(c.Changed());
  json.Key("counts");
  json.Open('{');
  // Each of the four kinds gets its key, also with a count of 0. The bound must stay equal to the
  // size of AuditComparison::counts, and the numbers 0 to 3 must be the values of LineChangeKind.
  for (int k = 0; k < 4; ++k) {
    json.Key(LineChangeCode(static_cast<LineChangeKind>(k)));
    json.Count(c.counts[static_cast<size_t>(k)]);
  }
  json.Close('}');
  json.Key("changes");
  json.Open('[');
  for (const AuditComparison::Change& change : c.changes) {
    json.Open('{');
    json.Key("problem");
    json.Text(LineChangeCode(change.kind));
    json.Key("line");
    json.LineOrNull(change.line);
    json.Key("old_line");
    json.LineOrNull(change.oldLine);
    json.Key("text");
    // A removed line has no line in the file, hence no text: null tells it from a line that is
    // there but empty, which gives "".
    change.line != 0 ? json.LogText(change.text) : json.Raw("null");
    json.Close('}');
  }
  json.Close(']');
  json.Key("changes_not_listed");
  json.Count(c.changesNotListed);
  json.Close('}');
}

void JsonReport(CJson& json, const CKAuditReport& report) {
  const AuditCover& cover = report.GetCover();
  const AuditSummary& s = report.GetSummary();
  json.Open('{');
  json.Key("format_version");
  json.Count(kAuditJsonFormatVersion);
  json.Key("file");
  json.Open('{');
  json.Key("name");
  json.Text(Utf8FileName(cover.fileName));
  json.Key("size");
  json.Count(cover.fileSize);
  json.Key("sha256");
  json.Text(CKSha256::Hex(cover.sha256));
  json.Close('}');
  json.Key("first_start");
  json.StampOrNull(cover.firstStart);
  json.Key("last_start");
  json.StampOrNull(cover.lastStart);
  json.Key("report_time");
  json.Text(CKLogSeal::FormatTime(cover.reportTime));
  json.Key("ledra_version");
  json.Text(cover.ledraVersion);
  json.Key("bounds");
  json.Open('{');
  json.Key("max_amount");
  json.Money(report.GetBounds().maxAmountMicros);
  json.Key("max_duration_s");
  json.Count(report.GetBounds().maxDurationSeconds);
  json.Close('}');

  json.Key("summary");
  json.Open('{');
  // "bad" is not stored in the summary but added up here, from the records whose length field
  // doesn't match and those whose checksum doesn't. The HTML summary makes the same sum, and the
  // two must stay alike.
  const std::pair<const char*, uint64_t> counts[] = {{"records", s.records},
                                                     {"good", s.good},
                                                     {"bad", s.lengthMismatch + s.checksumMismatch},
                                                     {"length_mismatch", s.lengthMismatch},
                                                     {"checksum_mismatch", s.checksumMismatch}};
  for (const auto& [key, value] : counts) {
    json.Key(key);
    json.Count(value);
  }
  json.Key("total_amount_of_good_records");
  json.Money(s.goodAmount);
  const std::pair<const char*, uint64_t> more[] = {{"evidence", s.evidence},
                                                   {"notices", s.notices},
                                                   {"gaps", s.gaps},
                                                   {"missing_indexes", s.missingIndexes},
                                                   {"skipped_lines", s.skippedLines}};
  for (const auto& [key, value] : more) {
    json.Key(key);
    json.Count(value);
  }
  // These are counts by finding code, complete even when the list of findings is capped. The key
  // "findings" further down, outside "summary", is the list itself.
  json.Key("findings");
  json.Open('{');
  for (int k = 0; k < kFindingKindCount; ++k) {
    json.Key(FindingCode(static_cast<FindingKind>(k)));
    json.Count(s.findings[static_cast<size_t>(k)]);
  }
  json.Close('}');
  json.Close('}');

  json.Key("findings");
  JsonLines(json, report.GetFindings(), true);
  json.Key("findings_not_listed");
  json.Count(report.GetFindingsNotListed());

  json.Key("totals");
  json.Open('{');
  for (const TotalsKey key : kTotalsKeys) {
    json.Key(TotalsKeyName(key));
    json.Open('[');
    for (const TotalsGroup& group : report.GetTotals(key)) {
      json.Open('{');
      json.Key(TotalsKeyName(key));
      // The groups here are made by a single key, so only the first element of `key` and of
      // `label` is used. Shift and employee values go out as bare numbers; a day is quoted, and
      // the group of records without a usable date, whose key text is empty, gets null.
      const std::string text = CKTotals::KeyText(key, group.key[0]);
      if (key != TotalsKey::kDay)
        json.Raw(text);
      else
        text.empty() ? json.Raw("null") : json.Text(text);
      json.Key("label");
      json.LogText(group.label[0]);
      JsonSums(json, group.sums);
      json.Close('}');
    }
    json.Close(']');
  }
  json.Key("all");
  json.Open('{');
  JsonSums(json, report.GetTotal());
  json.Close('}');
  json.Close('}');

  json.Key("money_per_day");
  json.Open('[');
  // Days without a record are in the list with amount 0 and records 0, so a reader can draw the
  // series without filling in dates.
  for (const AuditDay& day : report.GetDays()) {
    json.Open('{');
    json.Key("day");
    json.Text(CKTotals::KeyText(TotalsKey::kDay, day.date));
    json.Key("amount");
    json.Money(day.amount);
    json.Key("records");
    json.Count(day.records);
    json.Close('}');
  }
  json.Close(']');

  json.Key("bad_lines");
  JsonLines(json, report.GetBadLines(), false);
  json.Key("bad_lines_not_listed");
  json.Count(report.GetBadLinesNotListed());

  json.Key("comparison");
  JsonComparison(json, report.GetComparison());
  json.Close('}');
}

// ---- HTML ----

// Fits A4 (210 mm) and Letter (216 mm) alike: the page's margins are the printer's paper's, and
// nothing is wider than the narrower sheet. Line texts break anywhere rather than run off.
constexpr const char kStyle[] = R"(
body{font-family:sans-serif;font-size:10pt;color:#000;background:#fff;margin:1.5em;max-width:60em}
h1{font-size:16pt;margin:0 0 .5em}
h2{font-size:12pt;margin:1.2em 0 .4em;border-bottom:1px solid #888}
table{border-collapse:collapse;width:100%;margin:.3em 0}
th,td{border:1px solid #bbb;padding:2px 4px;text-align:left;vertical-align:top}
th{background:#eee}
td.n{text-align:right;white-space:nowrap}
td.t,td.h{font-family:monospace;font-size:8pt;word-break:break-all}
table.cover th{width:10em}
.evidence td:first-child{border-left:3px solid #c00}
.note{font-style:italic}
svg{width:100%;height:auto;border:1px solid #bbb}
svg rect.bar{fill:#2a6ebb}
svg text{font-family:sans-serif;font-size:10px;fill:#000}
section.report+section.report{break-before:page}
thead{display:table-header-group}
tr{break-inside:avoid}
h2{break-after:avoid}
@page{margin:15mm}
@media print{body{margin:0;max-width:none;font-size:9pt}th{background:#eee;-webkit-print-color-adjust:exact;print-color-adjust:exact}}
)";

class CHtml {
 public:
  CHtml(std::string& out, const CKCodePage& codePage) : m_out(out), m_decode(codePage) {}

  void Raw(std::string_view text) { m_out += text; }
  // Makes UTF-8 fit for element content and for attribute values in double quotes. A single quote
  // is passed through, so an attribute that takes its value from here must not be written with
  // single quotes.
  void Text(std::string_view utf8) {
    for (const char c : utf8) {
      switch (c) {
        case '&':
          m_out += "&amp;";
          break;
        case '<':
          m_out += "&lt;";
          break;
        case '>':
          m_out += "&gt;";
          break;
        case '"':
          m_out += "&quot;";
          break;
        // The cast below is needed where char is signed: bytes of 0x80 and above are negative
        // there and would all count as control characters, which would break every non-ASCII
        // letter. What is replaced becomes U+FFFD, line breaks included.
        default:
          // Control characters (but tab) would make the page invalid.
          if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            m_out += "\xEF\xBF\xBD";
          else
            m_out += c;
      }
    }
  }
  void LogText(std::string_view bytes) { Text(m_decode(bytes)); }
  // A cell with a figure: data-key names it as the JSON does.
  void Figure(std::string_view key, std::string_view value) {
    // The key is appended without escaping, so it must be a fixed name from the code, never text
    // from a log. The value is escaped.
    m_out += "<td class=\"n\" data-key=\"";
    m_out += key;
    m_out += "\">";
    Text(value);
    m_out += "</td>";
  }
  void Cell(std::string_view utf8, const char* cls = nullptr) {
    m_out += cls ? std::string("<td class=\"") + cls + "\">" : std::string("<td>");
    Text(utf8);
    m_out += "</td>";
  }
  // Titles are appended as markup, unescaped. The style sheet sets thead to table-header-group,
  // which lets a browser repeat this row on each printed page of a long table.
  void Head(std::initializer_list<const char*> titles) {
    m_out += "<thead><tr>";
    for (const char* title : titles) {
      m_out += "<th>";
      m_out += title;
      m_out += "</th>";
    }
    m_out += "</tr></thead>";
  }

 private:
  std::string& m_out;
  CKUtf8Decoder m_decode;
};

void HtmlLines(CHtml& html, const std::vector<AuditLine>& lines, uint64_t notListed,
               const char* key, const char* none) {
  // An empty list gives a sentence instead of a table with no rows, so the reader sees that the
  // check was made and found nothing.
  if (lines.empty()) {
    html.Raw(std::string("<p class=\"note\">") + none + "</p>\n");
    return;
  }
  html.Raw(std::string("<table data-key=\"") + key + "\">");
  html.Head({"Line", "Index", "Problem", "Detail", "Text"});
  html.Raw("<tbody>\n");
  for (const AuditLine& line : lines) {
    html.Raw(line.evidence ? "<tr class=\"evidence\">" : "<tr>");
    html.Figure("line", line.line != 0 ? Number(line.line) : "-");
    html.Figure("index", line.hasIndex ? Number(line.index) : "-");
    html.Cell(line.code);
    html.Cell(line.detail);
    // The cell is written piece by piece, not with Cell, because the ellipsis of a cut line must
    // stand inside it as an entity. Passed through Text, its ampersand would be escaped and the
    // entity shown literally.
    html.Raw("<td class=\"t\">");
    html.LogText(line.text);
    if (line.textCut) html.Raw("&hellip;");
    html.Raw("</td></tr>\n");
  }
  html.Raw("</tbody></table>\n");
  if (notListed != 0)
    html.Raw("<p class=\"note\"><span data-key=\"" + std::string(key) + "_not_listed\">" +
             Number(notListed) + "</span> more not listed.</p>\n");
}

void HtmlTotals(CHtml& html, const CKAuditReport& report, TotalsKey key, const char* title) {
  html.Raw(std::string("<h2>Totals by ") + title + "</h2>\n<table data-key=\"" +
           TotalsKeyName(key) + "\">");
  html.Head(
      {TotalsKeyTitle(key), "Label", "Records", "Good", "Bad", "Amount", "Bad amount", "Duration"});
  html.Raw("<tbody>\n");
  // Writes the cells in the order of the titles above; a new column has to be added in both
  // places. The duration is shown as hours for people, while data-value keeps the exact seconds
  // for programs that read the page.
  const auto row = [&](const std::string& name, std::string_view label, const TotalsSums& s) {
    html.Raw("<tr>");
    html.Figure(TotalsKeyName(key), name);
    html.Raw("<td>");
    html.LogText(label);
    html.Raw("</td>");
    html.Figure("records", Number(s.records));
    html.Figure("good", Number(s.good));
    html.Figure("bad", Number(s.bad));
    html.Figure("amount", MoneyText(s.amount));
    html.Figure("bad_amount", MoneyText(s.badAmount));
    html.Raw("<td class=\"n\" data-key=\"duration_s\" data-value=\"" + Number(s.durationSeconds) +
             "\">" + FormatHours(s.durationSeconds) + "</td></tr>\n");
  };
  for (const TotalsGroup& group : report.GetTotals(key)) {
    std::string name = CKTotals::KeyText(key, group.key[0]);
    row(name.empty() && key == TotalsKey::kDay ? "(no date)" : name, group.label[0], group.sums);
  }
  html.Raw("</tbody></table>\n");
}

void HtmlChart(CHtml& html, const std::vector<AuditDay>& days) {
  html.Raw("<h2>Money per day</h2>\n");
  if (days.empty()) {
    html.Raw("<p class=\"note\">No record with a real date.</p>\n");
    return;
  }
  // Starting at 0 keeps the scale sound when no day has a positive amount: `top` stays 0 and the
  // bars get height 0, with no division by zero.
  MoneySum top = 0;
  for (const AuditDay& day : days) top = std::max(top, day.amount);
  // Units of the viewBox, which the style sheet scales to the width of the page. The plot is 700 -
  // 60 - 10 = 630 wide and 220 - 30 - 10 = 180 high, with its base line at y = 190. Thirty days
  // give a step of 21 each.
  constexpr int kWidth = 700, kHeight = 220, kLeft = 60, kBottom = 30, kTop = 10;
  const int plotWidth = kWidth - kLeft - 10;
  const int plotHeight = kHeight - kBottom - kTop;
  const double step = static_cast<double>(plotWidth) / static_cast<double>(days.size());
  char number[64];
  const auto fixed = [&](double value) {
    snprintf(number, sizeof number, "%.2f", value);
    return std::string(number);
  };
  html.Raw("<svg viewBox=\"0 0 " + Number(kWidth) + " " + Number(kHeight) +
           "\" role=\"img\" aria-label=\"Money per day\">\n");
  html.Raw("<line x1=\"" + Number(kLeft) + "\" y1=\"" + Number(kTop + plotHeight) + "\" x2=\"" +
           Number(kWidth - 10) + "\" y2=\"" + Number(kTop + plotHeight) + "\" stroke=\"#000\"/>\n");
  html.Raw("<text x=\"" + Number(kLeft - 4) + "\" y=\"" + Number(kTop + 10) +
           "\" text-anchor=\"end\">" + MoneyText(top) + "</text>\n");
  html.Raw("<text x=\"" + Number(kLeft - 4) + "\" y=\"" + Number(kTop + plotHeight) +
           "\" text-anchor=\"end\">0</text>\n");
  // SVG's y axis points down, so a bar starts at the base line less its height: a day with half
  // the top amount is 90 high and starts at y = 100. Days of zero or negative money get no visible
  // bar, but their title still carries the amount. A bar takes 0.8 of its step and at least 0.5
  // units, which takes effect above 1008 days and keeps bars visible.
  for (size_t i = 0; i < days.size(); ++i) {
    const AuditDay& day = days[i];
    // Heights are drawing only: the figures are written exactly beside them.
    const double share =
        top > 0 && day.amount > 0 ? static_cast<double>(day.amount) / static_cast<double>(top) : 0;
    const double height = share * plotHeight;
    html.Raw("<rect class=\"bar\" x=\"" + fixed(kLeft + step * static_cast<double>(i)) + "\" y=\"" +
             fixed(kTop + plotHeight - height) + "\" width=\"" + fixed(std::max(step * 0.8, 0.5)) +
             "\" height=\"" + fixed(height) + "\"><title>" +
             CKTotals::KeyText(TotalsKey::kDay, day.date) + ": " + MoneyText(day.amount) +
             "</title></rect>\n");
  }
  const size_t labels = std::min<size_t>(days.size(), 6);
  for (size_t k = 0; k < labels; ++k) {
    // Spreads at most six labels evenly, with the first and the last day among them: 30 days give
    // the positions 0, 5, 11, 17, 23 and 29. Up to six days are all labelled. A single day is
    // handled apart because the divisor would be 0.
    const size_t i = labels == 1 ? 0 : k * (days.size() - 1) / (labels - 1);
    // The offset of 0.4 steps is half a bar's width, so the label is centred under its bar.
    html.Raw("<text x=\"" + fixed(kLeft + step * (static_cast<double>(i) + 0.4)) + "\" y=\"" +
             Number(kHeight - 12) + "\" text-anchor=\"middle\">" +
             CKTotals::KeyText(TotalsKey::kDay, days[i].date) + "</text>\n");
  }
  html.Raw("</svg>\n");
}

void HtmlComparison(CHtml& html, const std::optional<AuditComparison>& comparison) {
  html.Raw("<h2>Seal or comparison</h2>\n");
  if (!comparison) {
    html.Raw("<p class=\"note\" data-key=\"comparison\">None was made.</p>\n");
    return;
  }
  const AuditComparison& c = *comparison;
  const bool seal = c.kind == AuditComparison::Kind::kSeal;
  html.Raw("<table class=\"cover\" data-key=\"comparison\"><tbody>\n<tr><th>");
  html.Raw(seal ? "Seal" : "Older copy");
  html.Raw("</th>");
  html.Cell(Utf8FileName(c.against));
  html.Raw("</tr>\n");
  if (seal) {
    html.Raw("<tr><th>Sealed at</th>");
    html.Cell(c.sealedAt);
    html.Raw("</tr>\n<tr><th>Sealed bytes</th>");
    html.Figure("sealed_size", Number(c.sealedSize));
    html.Raw("</tr>\n");
    // Parts of a seal that may be absent are left out as whole rows here, where the JSON has null.
    // The signer is shown only together with a seal code.
    if (c.sealedSha256) {
      html.Raw("<tr><th>Sealed SHA-256</th>");
      html.Cell(CKSha256::Hex(*c.sealedSha256), "h");
      html.Raw("</tr>\n");
    }
    if (!c.sealCode.empty()) {
      html.Raw("<tr><th>Seal code</th>");
      html.Cell(c.sealCode, "h");
      html.Raw("</tr>\n<tr><th>Seal signed</th>");
      html.Cell(c.signer);
      html.Raw("</tr>\n");
    }
    if (!c.afterCode.empty()) {
      html.Raw("<tr><th>Sealed after</th>");
      html.Cell(c.afterCode, "h");
      html.Raw("</tr>\n");
    }
  }
  html.Raw(std::string("<tr><th>") + (seal ? "Sealed lines" : "Old lines") + "</th>");
  html.Figure("old_lines", Number(c.oldLines));
  html.Raw("</tr>\n<tr><th>Lines appended</th>");
  html.Figure("appended", Number(c.appended));
  html.Raw("</tr>\n<tr><th>Result</th>");
  // Changed() looks at the four change counts and not at `appended`, so a log that has only grown
  // since it was sealed or copied still reads as unchanged.
  html.Cell(c.Changed() ? (seal ? "The sealed part changed" : "The old part changed")
                        : (seal ? "The sealed part is unchanged" : "The old part is unchanged"));
  html.Raw("</tr>\n");
  for (int k = 0; k < 4; ++k) {
    const char* code = LineChangeCode(static_cast<LineChangeKind>(k));
    html.Raw(std::string("<tr><th>") + code + "</th>");
    html.Figure(code, Number(c.counts[static_cast<size_t>(k)]));
    html.Raw("</tr>\n");
  }
  html.Raw("</tbody></table>\n");
  // Without listed changes the section ends with the counts. Otherwise the table shows the lines
  // as they are in the file now, with "-" for a number that doesn't exist on one side.
  if (c.changes.empty()) return;
  html.Raw("<table data-key=\"changes\">");
  html.Head({"Line", seal ? "Sealed line" : "Old line", "Problem", "Text now"});
  html.Raw("<tbody>\n");
  for (const AuditComparison::Change& change : c.changes) {
    html.Raw("<tr class=\"evidence\">");
    html.Figure("line", change.line != 0 ? Number(change.line) : "-");
    html.Figure("old_line", change.oldLine != 0 ? Number(change.oldLine) : "-");
    html.Cell(LineChangeCode(change.kind));
    html.Raw("<td class=\"t\">");
    html.LogText(change.text);
    if (change.textCut) html.Raw("&hellip;");
    html.Raw("</td></tr>\n");
  }
  html.Raw("</tbody></table>\n");
  if (c.changesNotListed != 0)
    html.Raw("<p class=\"note\"><span data-key=\"changes_not_listed\">" +
             Number(c.changesNotListed) + "</span> more not listed.</p>\n");
}

void HtmlReport(CHtml& html, const CKAuditReport& report) {
  const AuditCover& cover = report.GetCover();
  const AuditSummary& s = report.GetSummary();
  // Everything of one report stays inside this section element. The style sheet starts a new page
  // at a section.report that directly follows another one, so no other element may be put between
  // two reports.
  html.Raw("<section class=\"report\">\n<h1>Audit report: ");
  html.Text(Utf8FileName(cover.fileName));
  html.Raw("</h1>\n<table class=\"cover\" data-key=\"file\"><tbody>\n<tr><th>File</th>");
  html.Raw("<td data-key=\"name\">");
  html.Text(Utf8FileName(cover.fileName));
  html.Raw("</td></tr>\n<tr><th>Size in bytes</th>");
  html.Figure("size", Number(cover.fileSize));
  html.Raw("</tr>\n<tr><th>SHA-256</th><td class=\"h\" data-key=\"sha256\">" +
           CKSha256::Hex(cover.sha256) + "</td></tr>\n<tr><th>First Start</th>");
  const auto stamp = [](const std::optional<LogDateTime>& value) {
    const std::string text = IsoStamp(value);
    return text.empty() ? std::string("-") : text;
  };
  html.Figure("first_start", stamp(cover.firstStart));
  html.Raw("</tr>\n<tr><th>Last Start</th>");
  html.Figure("last_start", stamp(cover.lastStart));
  html.Raw("</tr>\n<tr><th>Report made</th>");
  html.Figure("report_time", CKLogSeal::FormatTime(cover.reportTime));
  html.Raw("</tr>\n<tr><th>Ledra version</th>");
  html.Figure("ledra_version", cover.ledraVersion);
  html.Raw("</tr>\n</tbody></table>\n");

  html.Raw("<h2>Summary</h2>\n<table class=\"cover\" data-key=\"summary\"><tbody>\n");
  // Title and key are fixed texts of the code; only the value is escaped. The findings by code
  // pass the code for both, so the row shows the same word that the JSON uses as key.
  const auto figure = [&](const char* title, const char* key, const std::string& value) {
    html.Raw(std::string("<tr><th>") + title + "</th>");
    html.Figure(key, value);
    html.Raw("</tr>\n");
  };
  figure("Records", "records", Number(s.records));
  figure("Good", "good", Number(s.good));
  figure("Bad", "bad", Number(s.lengthMismatch + s.checksumMismatch));
  figure("Length field does not match", "length_mismatch", Number(s.lengthMismatch));
  figure("Checksum does not match", "checksum_mismatch", Number(s.checksumMismatch));
  figure("Total amount of good records", "total_amount_of_good_records", MoneyText(s.goodAmount));
  figure("Evidence", "evidence", Number(s.evidence));
  figure("Notices", "notices", Number(s.notices));
  figure("Gaps of the Index", "gaps", Number(s.gaps));
  figure("Missing Index values", "missing_indexes", Number(s.missingIndexes));
  figure("Skipped lines", "skipped_lines", Number(s.skippedLines));
  html.Raw("</tbody></table>\n<table class=\"cover\" data-key=\"findings_by_code\"><tbody>\n");
  for (int k = 0; k < kFindingKindCount; ++k) {
    const auto kind = static_cast<FindingKind>(k);
    figure(FindingCode(kind), FindingCode(kind), Number(s.findings[static_cast<size_t>(k)]));
  }
  html.Raw("</tbody></table>\n");

  html.Raw("<h2>Findings</h2>\n");
  HtmlLines(html, report.GetFindings(), report.GetFindingsNotListed(), "findings", "No finding.");
  HtmlTotals(html, report, TotalsKey::kShift, "shift");
  HtmlTotals(html, report, TotalsKey::kEmployee, "employee");
  HtmlTotals(html, report, TotalsKey::kDay, "day");
  HtmlChart(html, report.GetDays());
  html.Raw("<h2>Bad lines</h2>\n");
  HtmlLines(html, report.GetBadLines(), report.GetBadLinesNotListed(), "bad_lines",
            "No bad line: every length field and checksum matches.");
  HtmlComparison(html, report.GetComparison());
  html.Raw("</section>\n");
}

}  // namespace

// The result is an array even for a single report, and "[]" when there are none. One CJson serves
// all reports, because the comma state has to run on from one to the next. `out` is appended to,
// not cleared, and the pointers must not be null.
void WriteAuditJson(std::span<const CKAuditReport* const> reports, const CKCodePage& codePage,
                    std::string& out) {
  CJson json(out, codePage);
  json.Open('[');
  for (size_t i = 0; i < reports.size(); ++i) {
    json.Item(i == 0);
    JsonReport(json, *reports[i]);
  }
  json.Close(']');
  out += '\n';
}

void WriteAuditHtml(std::span<const CKAuditReport* const> reports, const CKCodePage& codePage,
                    std::string& out) {
  CHtml html(out, codePage);
  html.Raw("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>");
  html.Raw("Audit report");
  // The page title names the log only when there is a single one; with several, each section's
  // heading does it.
  if (reports.size() == 1) {
    html.Raw(": ");
    html.Text(Utf8FileName(reports[0]->GetCover().fileName));
  }
  html.Raw("</title>\n<style>");
  // The style sheet must go in through Raw: browsers don't decode entities inside a style element,
  // so an escaped ">" would break the selectors.
  html.Raw(kStyle);
  html.Raw("</style>\n</head>\n<body>\n");
  for (const CKAuditReport* report : reports) HtmlReport(html, *report);
  html.Raw("</body>\n</html>\n");
}
