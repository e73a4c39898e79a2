#pragma once

#include <string>
#include <vector>

#include "Tariff.h"

struct CliOptions;
class COutputTarget;

/// The tariff check uses: read from --tariff FILE, else inferred from the good records of
/// `paths` in a pass of their own (none for standard input or a FIFO, which cannot be read
/// twice, nor with --no-tariff). Returns 0 with `have` telling whether there is one, or 1 after
/// a message when the tariff file cannot be read or a log cannot be read for the inference.
int TariffForCheck(const CliOptions& options, const std::vector<std::string>& paths,
                   CKTariff& tariff, bool& have);

/// ledra-cli tariff: the tariff inferred from every FILE, in its text form.
int RunTariff(const CliOptions& options, COutputTarget& target);
