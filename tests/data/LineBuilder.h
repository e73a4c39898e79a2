#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "LineFormat.h"

// Builds a record line with a correct length field and checksum from the values of fields 1 on:
// "#" length "|" values... "|" checksum "|".
inline std::string MakeLine(const std::vector<std::string>& values) {
  std::string line = "#000000|";
  for (const std::string& value : values) line += value + "|";
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06zu", line.size());
  line.replace(1, 6, digits);
  const unsigned checksum = static_cast<uint8_t>(LineChecksum(line.data(), line.size()));
  std::snprintf(digits, sizeof digits, "%03u", checksum);
  return line + digits + "|";
}

// Values for fields 1 to 50 of a line of the plain layout (client not 0), every one named after
// its field so that a test sees which field a member came from.
inline std::vector<std::string> PlainValues() {
  std::vector<std::string> values;
  for (int field = 1; field <= 50; ++field)
    values.push_back(std::string(1, 'f').append(std::to_string(field)));
  values[1 - 1] = "42";                   // index
  values[3 - 1] = "7";                    // client
  values[6 - 1] = "2010/05/03 14:07:09";  // start
  values[7 - 1] = "2010/05/03 15:12:18";  // end
  values[8 - 1] = "1:05:09";              // duration
  values[9 - 1] = "00-1A-2B-3C-4D-5E";    // MAC address
  values[10 - 1] = "192.168.1.7";         // IP address
  values[31 - 1] = "31.00";               // amount: a plain decimal, as billing systems write
  values[34 - 1] = "34.00";               // amount of a line whose fields shift by 3
  return values;
}

// A plain line with Index `index`, and member name `member` when one is given.
inline std::string PlainRecordLine(int index, const char* member = nullptr) {
  auto values = PlainValues();
  values[0] = std::to_string(index);
  if (member != nullptr) values[19] = member;
  return MakeLine(values);
}
