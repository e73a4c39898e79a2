/*
 * Applies a price list to sessions and turns it into text and back. A lookup goes from the
 * service's name to the first of its rules that fits the session, and that rule then gives the
 * amount. Write leaves out the conditions that hold their defaults, and Read starts each rule from
 * the same defaults, so the two must change together. Read works line by line: the header comes
 * first, and a rule belongs to the service line last read.
 */
#include "Tariff.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "Money.h"

bool TariffRule::Covers(uint8_t hour) const {
  if (AllDay()) return true;
  if (fromHour < toHour) return hour >= fromHour && hour < toHour;
  // The hours run across midnight: 22-06 covers 23 and 3 but not 6. One of the two bounds is
  // enough here, where the case above needs both.
  return hour >= fromHour || hour < toHour;
}

int64_t TariffRule::Amount(uint32_t seconds) const {
  // A full unit starts the next one: 3600 seconds at 1800 a unit make 3600 / 1800 + 1 = 3 units,
  // so three times the price. The cast makes the product 64 bits wide.
  return priceMicros * static_cast<int64_t>(Units(seconds));
}

const TariffService* CKTariff::Find(std::string_view name) const {
  // The first service of a name wins, as Read does not refuse a second one. The pointer leads into
  // the vector and is valid only until that changes.
  for (const TariffService& service : services)
    if (service.name == name) return &service;
  return nullptr;
}

const TariffRule* CKTariff::Match(const TariffSession& session) const {
  const TariffService* service = Find(session.service);
  if (service == nullptr || service->verdict != TariffVerdict::kSingle) return nullptr;
  // Order decides: a rule for any type, placed before one for type 2 with the same flag and hours,
  // takes the sessions of type 2 as well.
  for (const TariffRule& rule : service->rules)
    if ((rule.type < 0 || rule.type == session.type) && (rule.unl < 0 || rule.unl == session.unl) &&
        rule.Covers(session.hour))
      return &rule;
  return nullptr;
}

namespace {

void AppendQuoted(std::string& out, std::string_view name) {
  out += '"';
  for (const char c : name) {
    // Words undoes exactly this: it drops the backslash and takes the next character as it stands,
    // so a quote inside a name does not end it.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

const char* VerdictWord(TariffVerdict verdict) {
  switch (verdict) {
    case TariffVerdict::kSingle:
      return "single";
    case TariffVerdict::kNoSingle:
      return "none";
    case TariffVerdict::kTooFew:
      return "too-few";
  }
  return "";
}

// Splits a line into words; a quoted word keeps its blanks. False on an unclosed quote.
bool Words(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    // Taking the carriage return as a blank lets lines that end in CR LF read like the others.
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '"') {
      std::string word;
      for (++i;; ++i) {
        if (i >= line.size()) return false;
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i];
      }
      ++i;
      // Only the opening quote is kept, so "Internet" becomes a word of nine characters and an
      // empty name is still a word of one. A quoted keyword therefore never equals the bare one.
      words.push_back("\"" + word);  // the mark tells a quoted word
    } else {
      const size_t end = line.find_first_of(" \t\r", i);
      words.emplace_back(line.substr(i, end == std::string_view::npos ? end : end - i));
      i = end == std::string_view::npos ? line.size() : end;
    }
  }
  return true;
}

bool ReadCount(const std::string& word, uint64_t& value) {
  // Nineteen digits reach at most 10^19 - 1, which is below 2^64, so the sum cannot overflow. A
  // failure part way leaves the digits read so far in value.
  if (word.empty() || word.size() > 19) return false;
  value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

bool ReadHours(const std::string& word, uint8_t& from, uint8_t& to) {
  uint64_t a = 0, b = 0;
  const size_t dash = word.find('-');
  // The end of the day is written 24, not 0, and equal hours are refused, since Covers would take
  // them for the whole day. "22-06" gives 22 and 6, "0-24" the whole day.
  if (dash == std::string::npos || !ReadCount(word.substr(0, dash), a) ||
      !ReadCount(word.substr(dash + 1), b) || a > 23 || b > 24 || b == 0 || a == b)
    return false;
  from = static_cast<uint8_t>(a);
  to = static_cast<uint8_t>(b);
  return true;
}

}  // namespace

std::string CKTariff::Write() const {
  std::string out = "ledra-tariff 1\n";
  char text[64];
  snprintf(text, sizeof text, "share %.4g\n", share);
  out += text;
  for (const TariffService& service : services) {
    out += "service ";
    AppendQuoted(out, service.name);
    out += " sessions " + std::to_string(service.sessions) + " explained " +
           std::to_string(service.explained) + " " + VerdictWord(service.verdict) + "\n";
    // The rules are written in their order, which is part of their meaning: the first that applies
    // wins.
    for (const TariffRule& rule : service.rules) {
      out += rule.unitSeconds == 0 ? std::string("rule fixed")
                                   : "rule per " + std::to_string(rule.unitSeconds);
      out += " price " + MoneyText(rule.priceMicros);
      // -1 stands for any and has no text form; a condition left out reads back as -1.
      if (rule.type >= 0) out += " type " + std::to_string(rule.type);
      if (rule.unl >= 0) out += " unlimited " + std::to_string(rule.unl);
      if (!rule.AllDay()) {
        snprintf(text, sizeof text, " hours %02u-%02u", unsigned{rule.fromHour},
                 unsigned{rule.toHour});
        out += text;
      }
      out += " sessions " + std::to_string(rule.sessions) + "\n";
    }
  }
  return out;
}

bool CKTariff::Read(std::string_view text, CKTariff& tariff, std::string& error) {
  // The tariff is built here and handed over only at the end, so a failed read leaves the caller's
  // one as it was.
  CKTariff read;
  std::vector<std::string> words;
  size_t lineNumber = 0;
  bool header = false;
  const auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (!Words(line, words)) return fail("a quote is not closed");
    // Words never yields an empty word, so the first character is there to be looked at.
    if (words.empty() || words[0][0] == '#') continue;
    if (!header) {
      if (words.size() != 2 || words[0] != "ledra-tariff" || words[1] != "1")
        return fail("not a tariff: the first line must be \"ledra-tariff 1\"");
      header = true;
      continue;
    }
    if (words[0] == "share") {
      char* after = nullptr;
      const double share = words.size() == 2 ? strtod(words[1].c_str(), &after) : -1;
      // The size is tested first because after stays null unless strtod ran. The range is written
      // as a negation so that NaN, for which every comparison is false, is refused too.
      if (words.size() != 2 || *after != '\0' || !(share > 0 && share <= 1))
        return fail("share must be a number above 0 and at most 1");
      read.share = share;
    } else if (words[0] == "service") {
      if (words.size() < 2 || words[1][0] != '"') return fail("a service needs a quoted name");
      TariffService& service = read.services.emplace_back();
      service.name = words[1].substr(1);
      for (size_t k = 2; k < words.size(); ++k) {
        // The words may come in any order or be missing: the verdict is then single and the counts
        // are 0. A count that cannot be read falls through to the unknown word.
        const std::string& word = words[k];
        if (word == "single" || word == "none" || word == "too-few") {
          service.verdict = word == "single" ? TariffVerdict::kSingle
                            : word == "none" ? TariffVerdict::kNoSingle
                                             : TariffVerdict::kTooFew;
        } else if ((word == "sessions" || word == "explained") && k + 1 < words.size() &&
                   ReadCount(words[k + 1],
                             word == "sessions" ? service.sessions : service.explained)) {
          ++k;
        } else {
          return fail("unknown word \"" + word + "\"");
        }
      }
    } else if (words[0] == "rule") {
      if (read.services.empty()) return fail("a rule before the first service");
      TariffRule rule;
      size_t k = 1;
      uint64_t value = 0;
      if (k < words.size() && words[k] == "fixed") {
        ++k;
      } else if (k + 1 < words.size() && words[k] == "per" && ReadCount(words[k + 1], value) &&
                 value > 0 && value <= UINT32_MAX) {
        // The value was checked to fit 32 bits and to be above 0, because a unit of 0 would mean a
        // fixed price.
        rule.unitSeconds = static_cast<uint32_t>(value);
        k += 2;
      } else {
        return fail("a rule begins \"rule fixed\" or \"rule per SECONDS\"");
      }
      bool priced = false;
      // What follows comes in pairs of word and value, in any order; a word given twice keeps its
      // last value.
      for (; k < words.size(); k += 2) {
        const std::string& word = words[k];
        if (k + 1 >= words.size()) return fail("\"" + word + "\" needs a value");
        const std::string& next = words[k + 1];
        if (word == "price") {
          rule.priceMicros = ReadMoney(next);
          if (rule.priceMicros == kAmountUnreadable || rule.priceMicros < 0)
            return fail("price \"" + next + "\" is no amount");
          priced = true;
        } else if (word == "type" || word == "unlimited") {
          // The limit is that of the session's 8-bit fields; it also keeps the cast to int16_t
          // exact and clear of -1.
          if (!ReadCount(next, value) || value > 255) return fail(word + " must be 0 to 255");
          (word == "type" ? rule.type : rule.unl) = static_cast<int16_t>(value);
        } else if (word == "hours") {
          if (!ReadHours(next, rule.fromHour, rule.toHour))
            return fail("hours must be FROM-TO, such as 22-06");
        } else if (word == "sessions") {
          if (!ReadCount(next, rule.sessions)) return fail("sessions must be a count");
        } else {
          return fail("unknown word \"" + word + "\"");
        }
      }
      // Without this check a rule with no price would keep the default of 0 and bill nothing.
      if (!priced) return fail("a rule needs a price");
      read.services.back().rules.push_back(rule);
    } else {
      return fail("unknown word \"" + words[0] + "\"");
    }
  }
  if (!header) {
    lineNumber = 1;
    return fail("not a tariff: the first line must be \"ledra-tariff 1\"");
  }
  tariff = std::move(read);
  return true;
}
