/*
 * Provides the tariff that a check uses, or writes an inferred one out as text. RunTariff streams
 * every path into one inference and appends the result to the target, while TariffForCheck takes a
 * named tariff file first and otherwise infers from samples of the logs. Both turn a lack of
 * memory into a message and status 1.
 */
#include "TariffCommand.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "CommandLine.h"
#include "FileNames.h"
#include "LogCommand.h"
#include "OpenFile.h"
#include "OutputBuffer.h"
#include "OutputTarget.h"

namespace {

constexpr int kExitFailed = 1;

// Infers from every path in one pass each; false after a message when one cannot be read.
bool Infer(const CliOptions& options, const std::vector<std::string>& paths, CKTariff& tariff) {
  // One inference takes the records of all paths, so the tariff describes the logs together. A
  // path that fails ends the loop with `tariff` untouched.
  CKTariffInference inference;
  for (const std::string& path : paths) {
    const int result = StreamInput(path, {}, {}, [&](const CKRecordset& chunk, std::string_view) {
      inference.Add(chunk);
      return true;
    });
    if (result != 0) return false;
  }
  tariff = inference.Finish(options.tariffShare);
  return true;
}

// "-" is turned down before stat, even if a file has that name. A failed stat also counts as not
// regular.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return path != "-" && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

namespace {

int FindTariff(const CliOptions& options, const std::vector<std::string>& paths, CKTariff& tariff,
               bool& have) {
  // Cleared first, so that each early return reports no tariff; it becomes true only once `tariff`
  // is filled.
  have = false;
  if (options.noTariff) return 0;
  if (!options.tariffFile.empty()) {
    std::string text;
    std::string error;
    FILE* file = fopen(options.tariffFile.c_str(), "rb");
    if (file == nullptr) {
      fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(options.tariffFile).c_str(),
              strerror(errno));
      return kExitFailed;
    }
    char block[65536];
    // fread gives 0 both at the end and on an error, so ferror must tell them apart before fclose
    // ends the stream.
    for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) text.append(block, n);
    const bool readError = ferror(file) != 0;
    fclose(file);
    if (readError || !CKTariff::Read(text, tariff, error)) {
      fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(options.tariffFile).c_str(),
              readError ? "cannot be read" : error.c_str());
      return kExitFailed;
    }
    have = true;
    return 0;
  }
  // A single path that is not a regular file gives up the inference for all of them. A missing
  // file also ends here, with status 0 and no message.
  for (const std::string& path : paths)
    if (!IsRegularFile(path)) return 0;
  // A big log's tariff comes from a sample of it, so that the check takes little more than one
  // pass.
  CKTariffInference inference;
  for (const std::string& path : paths) {
    int error = 0;
    if (!InferFromFile(path.c_str(), kTariffSampleBytes, inference, error)) {
      fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(path).c_str(),
              LoadErrorText(error).c_str());
      return kExitFailed;
    }
  }
  tariff = inference.Finish(options.tariffShare);
  have = true;
  return 0;
}

}  // namespace

int TariffForCheck(const CliOptions& options, const std::vector<std::string>& paths,
                   CKTariff& tariff, bool& have) {
  try {
    return FindTariff(options, paths, tariff, have);
  } catch (const std::bad_alloc&) {
    have = false;
    fprintf(stderr, "ledra-cli: the tariff: %s\n", strerror(ENOMEM));
    return kExitFailed;
  }
}

int RunTariff(const CliOptions& options, COutputTarget& target) {
  try {
    CKTariff tariff;
    if (!Infer(options, options.paths, tariff)) return kExitFailed;
    target.Out().Append(tariff.Write());
    return 0;
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "ledra-cli: the tariff: %s\n", strerror(ENOMEM));
    return kExitFailed;
  }
}
