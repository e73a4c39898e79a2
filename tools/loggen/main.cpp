// ledra-loggen: writes a synthetic usage log.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "LogGenerator.h"

namespace {

// Printed to stdout for --help and to stderr for a bad command line. A new option needs a change
// both here and in the parsing in main().
constexpr const char kUsage[] =
    "Usage: ledra-loggen --records N [--seed S] [--bad-every K] [--crlf-every K]\n"
    "                    [--notice-every K] [--priced] [--plant-every K [--planted LIST]] OUT\n"
    "Writes N usage log lines to OUT. Every K-th line gets a wrong length field or a wrong\n"
    "checksum (alternately) with --bad-every, a CR LF line end with --crlf-every, a Duration\n"
    "that does not match its stamps with --notice-every. --priced bills from a price list of\n"
    "several services (units, a night band, a member discount, unlimited members at 0.00,\n"
    "fixed-price items). --plant-every edits the amount of every K-th good record, the kinds in\n"
    "turn: digit-sum (the checksum still matches), re-signed (length and checksum written anew)\n"
    "and plain (the checksum left wrong); --planted writes what was planted to LIST, one line\n"
    "each: line, kind, original amount, written amount, separated by tabs.\n";
constexpr size_t kFlushSize = size_t{1} << 20;

// Accepts a whole decimal number only: "12x" stops before the end, an empty text has no digits,
// and too large a number sets errno, which is why it is cleared first. strtoull would take "-1"
// and wrap it to a huge value, hence the check of the first character. The value is overwritten
// even on failure.
bool ReadCount(const char* text, uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  value = strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

// Exit code 2 stands for a bad command line; file errors give 1.
int Usage() {
  fputs(kUsage, stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  LogGenOptions options;
  const char* path = nullptr;
  const char* plantedPath = nullptr;
  bool haveRecords = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    uint64_t* target = arg == "--records"        ? &options.records
                       : arg == "--seed"         ? &options.seed
                       : arg == "--bad-every"    ? &options.badEvery
                       : arg == "--crlf-every"   ? &options.crlfEvery
                       : arg == "--notice-every" ? &options.noticeEvery
                       : arg == "--plant-every"  ? &options.plantEvery
                                                 : nullptr;
    if (arg == "--help") {
      fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--priced") {
      options.priced = true;
    } else if (arg == "--planted") {
      if (i + 1 >= argc) return Usage();
      plantedPath = argv[++i];
    } else if (target != nullptr) {
      if (i + 1 >= argc || !ReadCount(argv[++i], *target)) return Usage();
      // Remembers that the option was given, since a count of 0 is accepted and looks the same as
      // the default.
      haveRecords |= target == &options.records;
    } else if (arg.starts_with("-") || path != nullptr) {
      return Usage();
    } else {
      path = argv[i];
    }
  }
  if (!haveRecords || path == nullptr) return Usage();

  // Binary mode keeps the line ends as generated; a text mode that translates "\n" would spoil the
  // mix of LF and CR LF.
  FILE* file = fopen(path, "wb");
  if (file == nullptr) {
    fprintf(stderr, "ledra-loggen: %s: %s\n", path, strerror(errno));
    return 1;
  }
  FILE* planted = nullptr;
  if (plantedPath != nullptr && (planted = fopen(plantedPath, "wb")) == nullptr) {
    fprintf(stderr, "ledra-loggen: %s: %s\n", plantedPath, strerror(errno));
    fclose(file);
    return 1;
  }
  CLogGenerator generator(options);
  std::string block;
  // The extra room takes the line that crosses the flush size, so the block need not grow.
  block.reserve(kFlushSize + 4096);
  bool ok = true;
  for (uint64_t i = 0; i < options.records && ok; ++i) {
    generator.AppendLine(block);
    // The second condition writes out the last, partly filled block.
    if (block.size() >= kFlushSize || i + 1 == options.records) {
      ok = fwrite(block.data(), 1, block.size(), file) == block.size();
      block.clear();
    }
    // Taken after each line even when no list is wanted, so the edits don't pile up in the
    // generator.
    for (const PlantedEdit& edit : generator.TakePlanted())
      if (planted != nullptr)
        fprintf(planted, "%llu\t%s\t%s\t%s\n", static_cast<unsigned long long>(edit.line),
                PlantedKindCode(edit.kind), edit.original.c_str(), edit.written.c_str());
  }
  // Buffered bytes may reach the disk only on closing, so a failure here counts as a failed write.
  if (fclose(file) != 0) ok = false;
  if (planted != nullptr && fclose(planted) != 0) ok = false;
  if (!ok) {
    fprintf(stderr, "ledra-loggen: %s: %s\n", path, strerror(errno));
    return 1;
  }
  return 0;
}
