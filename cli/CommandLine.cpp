/*
 * Turns the arguments of ledra-cli into one CliOptions value, or into a message saying what is
 * wrong with them, and builds the help texts. ParseCommandLine first looks for a request for help
 * or the version, then fixes the command from the first word, reads the remaining words in one
 * loop, and last tests the combinations that depend on several options. The loop's index is shared
 * with the helpers that read option values, which move it on when a value stands in the next word.
 * CommandHelp cuts one command's help out of the same two constant texts that make up the whole
 * help, so their indentation is read by code as well as by people. File names are stored here
 * without being opened.
 */
#include "CommandLine.h"

#include "ColumnTexts.h"
#include "KCodePage.h"

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <string_view>
#include <vector>

namespace {

// CommandHelp searches this text line by line. A command's entry starts on a line holding
// "ledra-cli " followed by its name and a space, and the lines after it without "ledra-cli " count
// as its continuation. A command may have several entries, as check has. The closing [COMMAND]
// line matches no name and so ends the entry before it.
constexpr const char kSynopsis[] =
    "Usage: ledra-cli dump [--format csv|tsv|jsonl] [--encoding NAME] [FILTERS]\n"
    "                      [OUTPUT] [--sort-by-time] FILE...\n"
    "       ledra-cli check [--format text|jsonl] [--strict] [BOUNDS] [FILTERS]\n"
    "                       [OUTPUT] [--sort-by-time] FILE...\n"
    "       ledra-cli check --follow [--exit-on-evidence] [--format text|jsonl]\n"
    "                       [--strict] [BOUNDS] [OUTPUT] FILE\n"
    "       ledra-cli totals --by KEY[,KEY] [--format table|csv|tsv|jsonl]\n"
    "                        [--encoding NAME] [BOUNDS] [FILTERS] [OUTPUT] FILE...\n"
    "       ledra-cli export [--format csv|jsonl] [--encoding NAME] [FILTERS]\n"
    "                        [OUTPUT] FILE...\n"
    "       ledra-cli seal FILE -o SEAL [--sign SECRET-KEY [--comment TEXT]]\n"
    "                      [--after PREVIOUS-SEAL]\n"
    "       ledra-cli verify --seal SEAL [--key KEY]... [--expect CODE]\n"
    "                        [--format text|jsonl] FILE\n"
    "       ledra-cli verify --chain [--key KEY]... [--expect CODE]... SEAL... FILE\n"
    "       ledra-cli key new -o SECRET-KEY [--comment TEXT]\n"
    "       ledra-cli prove --seal SEAL --line N\n"
    "       ledra-cli verify-line [--seal SEAL] PROOF\n"
    "       ledra-cli diff [--format text|jsonl] OLD NEW\n"
    "       ledra-cli schema --for duckdb|sqlite|pandas|spark [CSV]\n"
    "       ledra-cli report [--format json|html] [-o OUT] [--seal SEAL]\n"
    "                        [--encoding NAME] [BOUNDS] FILE...\n"
    "       ledra-cli tariff [--tariff-share SHARE] FILE...\n"
    "       ledra-cli [COMMAND] --help | --version\n";

// The layout matters to CommandHelp. Exactly two spaces, the command's name and a space open that
// command's paragraph, deeper indentation continues it, and an empty line or another line indented
// by two ends it. An explanation inside a paragraph must therefore be indented by three spaces or
// more, or the rest of the paragraph drops out of the command's own help.
constexpr const char kDetails[] =
    "\n"
    "Reads a usage log; never writes to it.\n"
    "\n"
    "Commands:\n"
    "  dump   Writes every record in file order: a title line (Status and the 28\n"
    "         column titles), then per record its line status (0 good, 1 length\n"
    "         field does not match, 2 checksum does not match) and its 28 column\n"
    "         texts as the viewer shows them.\n"
    "  check  Counts the records, the good ones and those whose length field or\n"
    "         checksum does not match, totals the amount of the good ones, and\n"
    "         lists every bad record with its line number and index. It also\n"
    "         looks for what the line check cannot see: a count line per kind\n"
    "         found, then one line per bad record and finding in file order,\n"
    "         \"line N: index M: PROBLEM: DETAIL\" (index - for a line that is no\n"
    "         record). Evidence:\n"
    "           index-gap        the Index jumps: the first and last missing\n"
    "           index-duplicate  an earlier record had the Index (its line)\n"
    "           index-backwards  the Index is lower than the record's before\n"
    "           skipped-line     a line with \"|\" that gave no record: no-hash\n"
    "                            (not \"#\" first), too-few-fields, over-long\n"
    "                            (the rest of a line over 2047 characters)\n"
    "           no-records       not empty, yet no record at all\n"
    "           amount-unreadable  the Amount is no plain decimal number (abc,\n"
    "                            1e999, nan, 0x10, empty); it counts 0\n"
    "           checksum-restored  a bad line's checksum fits the tariff's amount\n"
    "                            for the session: what the line said before (or\n"
    "                            \"2 candidates fit\", no restoration)\n"
    "           amount-off-tariff  (also a notice) the Amount is not the tariff's\n"
    "                            for the service, Duration, hour and member:\n"
    "                            evidence when the line is bad or the written\n"
    "                            amount keeps the checksum (the line check cannot\n"
    "                            see that edit)\n"
    "         Notices: text-line (no \"|\"), end-before-start, duration-mismatch\n"
    "         (Duration and End - Start differ by over 60 s), invalid-stamp (out\n"
    "         of the calendar), station-overlap (two good records of one Client\n"
    "         overlap by over 60 s), negative-amount, amount-implausible (beyond\n"
    "         --max-amount either way; it counts 0), duration-implausible (a\n"
    "         Duration above --max-duration), incomplete-last-line (the file ends\n"
    "         without a line feed: its last line may be half written).\n"
    "  tariff Infers the tariff from the good records of all FILEs and prints it\n"
    "         as text that check --tariff reads back: per service the price of a\n"
    "         started unit of time and the unit (or a fixed price per session), by\n"
    "         hours of Start, member type and unlimited flag where the amounts say\n"
    "         so, with the sessions each rule explains. A service whose rules\n"
    "         explain less than --tariff-share of its sessions has no single\n"
    "         tariff (none), one of under 20 sessions too few (too-few); neither\n"
    "         gets findings.\n"
    "  totals Totals the records of all FILEs per group of KEY (or per pair of\n"
    "         keys): records, good, bad, amount (of the good records),\n"
    "         bad_amount (of the others), duration_s (of the good records, in\n"
    "         seconds). Amounts are added exactly as written (to the millionth)\n"
    "         and printed with two decimals or more when they need them; an\n"
    "         unreadable or implausible amount counts 0. Groups come out in key\n"
    "         order. KEY is one of\n"
    "           shift     Shift ID.\n"
    "           employee  Emp. ID., labelled with the Emp. User and Emp. Name of\n"
    "                     its first record\n"
    "           day       the date of Start, YYYY-MM-DD (empty when the stamp is\n"
    "                     no real date-time)\n"
    "           station   Client\n"
    "           service   the service number, labelled with its name\n"
    "           month     Monthly ID.\n"
    "  export Writes the records of all FILEs with typed values for other tools,\n"
    "         always as UTF-8, with the columns file, line, status, log_index,\n"
    "         start_time, end_time, client, ip, mac, acc, duration_s, amount,\n"
    "         service_no, service, member_id, member_name, gender, age, type,\n"
    "         is_foreign, is_unlimited, has_timer, card_id, address, zip,\n"
    "         province, country, monthly_id, shift_id, emp_id, emp_user, emp_name\n"
    "         (no name that SQL reserves). status is good, length-mismatch or\n"
    "         checksum-mismatch; stamps are ISO 8601 (2010-05-03T08:00:46); amount\n"
    "         is the written amount exactly, with at least two decimals; flags are\n"
    "         true or false; gender male or female. A missing or unreadable value\n"
    "         is empty in CSV and null in JSON (check names the finding).\n"
    "  schema Prints what a tool needs to load the CSV export (at CSV, by default\n"
    "         export.csv) with the right types: --for duckdb (CREATE TABLE and\n"
    "         COPY), sqlite (CREATE TABLE with 0/1 flags and an import for the\n"
    "         sqlite3 shell), pandas (read_csv with dtypes), spark (the DDL\n"
    "         string for spark.read.schema).\n"
    "  seal   Writes a seal of FILE as it is now to SEAL (-o is required; never\n"
    "         the log itself under any name): the size and SHA-256 of its bytes,\n"
    "         its lines, a fingerprint per line (64 bits of the line's SHA-256),\n"
    "         the time of sealing in UTC and the version of ledra-cli, and a\n"
    "         checksum of the seal, and the head of a Merkle tree over the\n"
    "         fingerprints (format 2). The seal is written to a new file in\n"
    "         SEAL's folder and renamed into place; its visit code (20 letters\n"
    "         and digits, K7Q2-M4XA-...: the first 100 bits of the SHA-256 of the\n"
    "         seal file) is printed, for the auditor to note and take away.\n"
    "         README tells its format.\n"
    "  verify Compares FILE with its seal: \"sealed part unchanged; N lines\n"
    "         appended since DATE\" when the sealed bytes are all there (lines\n"
    "         appended after them are fine), else a count line per kind found\n"
    "         and one line per finding in file order, \"line N: sealed line M:\n"
    "         PROBLEM: DETAIL\" (- where the line is on one side only):\n"
    "           line-edited    a sealed line has another text now (shown)\n"
    "           line-removed   a sealed line is not in the file\n"
    "           line-inserted  a line among the sealed ones that was not sealed\n"
    "           file-shorter   the file ends inside or before that sealed line\n"
    "         A damaged seal, or a seal of another log (no line in common), is\n"
    "         refused; so is, with status 3, a seal whose header does not agree\n"
    "         with its lines (their SHA-256, size or count) or names no time.\n"
    "         A signed seal is checked first: verify says who signed it and\n"
    "         when (\"seal CODE: signed by NAME, key ID, at TIME\", the last line),\n"
    "         or that it is not signed.\n"
    "  diff   Compares NEW with the older copy OLD as verify does, with \"old line\"\n"
    "         in place of \"sealed line\" and the old and new texts in the detail.\n"
    "  report Writes an audit report of each FILE, read once: its name, size\n"
    "         and SHA-256, its first and last Start, the time of the report and\n"
    "         the version; the summary of check; the findings (evidence first,\n"
    "         then notices) and the bad lines with their line, index and text,\n"
    "         10,000 of each at most with the count of the rest; totals by\n"
    "         shift, employee and day and the money per day; with --seal, the\n"
    "         result of verify. README tells the JSON keys.\n"
    "  key    key new -o SECRET-KEY makes an Ed25519 key pair for signing seals:\n"
    "         the secret key into SECRET-KEY (mode 0600, never over a file; a\n"
    "         secret key that group or others may read is refused), the public\n"
    "         key as one line \"ledra-ed25519 BASE64 COMMENT\" printed and written\n"
    "         to SECRET-KEY.pub. The secret key is never printed.\n"
    "  prove  Prints the inclusion path of line N in the Merkle tree head of\n"
    "         SEAL: the line's fingerprint, the head and the hashes from the\n"
    "         line up (RFC 6962), so that one line can be shown without the seal.\n"
    "  verify-line Checks the path of PROOF (made by prove) from its line to\n"
    "         its tree head, with --seal that seal's head.\n"
    "\n"
    "FILE - reads standard input (not for seal, verify, diff and report); a\n"
    "FIFO or a pipe by name (<(...)) is read as a stream, rows going out as\n"
    "lines come in; a device or a directory is refused. seal, verify, diff,\n"
    "report, --sort-by-time and --status findings|evidence read a FILE twice:\n"
    "a pipe or FIFO is refused there (status 2). dump, check, totals,\n"
    "export and report read several FILEs, in the order given (dump and check\n"
    "as one log: check follows the Index across them and names both files of a\n"
    "cut); one that cannot be read is\n"
    "reported, the others are still done, and the exit status is 1. A FILE that\n"
    "changes while it is read (shorter, rewritten, replaced) ends the command\n"
    "with status 1 and \"FILE changed while it was being read\", naming the line\n"
    "from which on its rows cannot be trusted; seal, verify and diff check the\n"
    "same. Standard output, or -o, that is one of the FILEs or the SEAL (under\n"
    "any name) is refused by every command before anything is read.\n"
    "\n"
    "FILTERS of dump, export, totals and check (records must pass all given):\n"
    "  An option given again takes either value (--shift 1 --shift 2: either\n"
    "  shift; --status good --status findings: either), but every --text must\n"
    "  hold (--text sato --text printing: both). --since, --until and --column\n"
    "  are taken once each: a second is refused.\n"
    "  --since WHEN     Start at or after WHEN: 2010-05-03, 2010-05-03T08:00:00,\n"
    "                   2010-05-03 08:00:00 or 2010/05/03 08:00:00 (seconds may\n"
    "                   be left out).\n"
    "  --until WHEN     Start at or before WHEN; a date alone takes its whole day.\n"
    "  --status WHICH   good, bad (length or checksum), length, checksum,\n"
    "                   findings (records check reports a finding of) or\n"
    "                   evidence (records with evidence); the last two read a\n"
    "                   named FILE twice.\n"
    "  --member ID      Member ID. exactly as written.\n"
    "  --station N      Client N.\n"
    "  --employee N     Emp. ID. N.\n"
    "  --shift N        Shift ID. N.\n"
    "  --service N      Service number N.\n"
    "  --text TEXT      A column text holds TEXT, in any case (as the viewer's\n"
    "                   filter bar finds it, in the code page of --encoding).\n"
    "  --regex PATTERN  A column text matches the regular expression PATTERN,\n"
    "                   case and all ((?i) at its start: in any case), as the\n"
    "                   viewer's filter bar matches it.\n"
    "  --column TITLE   Every --text and --regex looks in this column only (its\n"
    "                   title, as \"Member Name\", or its number from 1).\n"
    "  --exclude        Records whose texts hold none of the TEXTs and match none\n"
    "                   of the PATTERNs.\n"
    "check with FILTERS checks the whole log and reports the chosen records\n"
    "only; its summary says \"chosen records\".\n"
    "\n"
    "OUTPUT of dump, export, totals and check:\n"
    "  -o FILE          Writes to FILE: a new file beside it, renamed into place\n"
    "                   when complete (never a FILE read, under any name); a\n"
    "                   symbolic link's target is replaced so, a device or FIFO\n"
    "                   is written directly (seal and report -o too).\n"
    "  --no-header      No title line (dump, export, totals).\n"
    "  -q               Writes nothing; the exit status tells.\n"
    "  --delimiter C    CSV of dump, export and totals: C between the fields\n"
    "                   instead of a comma (; for spreadsheets that write 3,06);\n"
    "                   a field holding C is quoted.\n"
    "  --sort-by-time   dump, check: reads the FILEs in the order of their first\n"
    "                   Start (rotated logs whose names do not sort).\n"
    "\n"
    "Options of dump:\n"
    "  --format csv     Comma-separated values (RFC 4180), the default. A field is\n"
    "                   quoted when it holds a comma, a double quote, CR or LF; a\n"
    "                   double quote inside it is doubled. Lines end in LF.\n"
    "  --format tsv     Tab-separated values. Inside a field a backslash is written\n"
    "                   as \\\\, a tab as \\t, CR as \\r and LF as \\n.\n"
    "  --format jsonl   JSON Lines: one object per record with the key \"Status\"\n"
    "                   (a number) and the 28 column titles (strings). Always UTF-8.\n"
    "  --encoding NAME  Decodes the log's texts from the single-byte code page NAME\n"
    "                   (CP1252, CP874, CP1258, KOI8-R ...) and writes UTF-8;\n"
    "                   bytes the code page does not map become U+FFFD. Without it,\n"
    "                   CSV and TSV carry the log's bytes unchanged and JSON Lines\n"
    "                   decodes CP1252.\n"
    "\n"
    "Options of check:\n"
    "  --format text    The summary and the lines above (the default).\n"
    "  --format jsonl   One object per bad record and finding in file order, with\n"
    "                   problem (length-mismatch, checksum-mismatch or a code\n"
    "                   above), line and index (numbers or null), detail, and\n"
    "                   first_missing and last_missing (index-gap), earlier_line\n"
    "                   (index-duplicate) or reason (skipped-line); then\n"
    "                   {\"summary\": {...}} with records, good, length_mismatch,\n"
    "                   checksum_mismatch, total_amount_of_good_records and the\n"
    "                   count of every problem code under findings.\n"
    "  --strict         Notices alone give exit status 3 too.\n"
    "  --follow         Reads on as lines are appended to FILE (or come in on -)\n"
    "                   and prints each bad record and finding once its line\n"
    "                   ends; follows FILE when it is copied and truncated, or\n"
    "                   renamed and made anew (lines are counted on across the\n"
    "                   files). Ctrl+C ends it with the summary so far.\n"
    "  --exit-on-evidence  With --follow: ends with status 3 at the first bad\n"
    "                   record or evidence (with --strict, at any finding).\n"
    "\n"
    "BOUNDS of check, totals and report:\n"
    "  --max-amount AMOUNT   An amount beyond it either way is a notice and counts\n"
    "                   0 (default 10000.00 per session).\n"
    "  --max-duration H[:MM[:SS]]  A Duration above it is a notice (default 24).\n"
    "\n"
    "TARIFF of check and tariff:\n"
    "  --tariff FILE    check: the tariff of FILE (as tariff prints it) instead of\n"
    "                   the one inferred from the logs in a pass before the check\n"
    "                   (standard input, FIFOs and --follow are checked without\n"
    "                   one).\n"
    "  --no-tariff      check: no tariff, no amount-off-tariff.\n"
    "  --tariff-share SHARE  The share of a service's sessions its rules must\n"
    "                   explain (default 0.95).\n"
    "\n"
    "Options of totals and export:\n"
    "  --by KEY[,KEY]   The key or pair of keys to group by (totals).\n"
    "  --format table   totals: aligned for a terminal, with a total line (the\n"
    "                   default).\n"
    "  --format csv     totals: title line KEY,label,records,good,bad,amount,\n"
    "                   bad_amount,duration_s, the first column named after the\n"
    "                   key (a pair: KEY,KEY2,label,label2,...);\n"
    "                   export: the columns above (the default).\n"
    "  --format tsv     totals: as csv, tab-separated.\n"
    "  --format jsonl   One object per group or record, with the same names.\n"
    "  --encoding NAME  Decodes the log's texts from code page NAME (CP1252 by\n"
    "                   default); the output is always UTF-8.\n"
    "\n"
    "Options of report:\n"
    "  --format json    One JSON array with an object per FILE (the default).\n"
    "  --format html    One self-contained HTML page with a section per FILE, a\n"
    "                   bar chart of the money per day, and print rules for A4\n"
    "                   and Letter; no script, no outside link.\n"
    "  -o OUT           Writes to OUT (a new file in its folder, renamed into\n"
    "                   place) instead of standard output; never a FILE.\n"
    "  --seal SEAL      Verifies the one FILE against SEAL into the report.\n"
    "  --encoding NAME  As for totals; BOUNDS as for check.\n"
    "\n"
    "Options of seal:\n"
    "  --sign SECRET-KEY  Signs the seal with the key of key new: the seal's\n"
    "                   bytes, the time of sealing, the previous seal and the\n"
    "                   comment are signed.\n"
    "  --comment TEXT   A comment signed with the seal (one line, at most 160\n"
    "                   bytes); of key new: the key's, as the name of its holder.\n"
    "  --after PREVIOUS-SEAL  The seal of the last visit: the log must still\n"
    "                   hold what it sealed (it only grew), else nothing is sealed\n"
    "                   (status 3, naming the line); its SHA-256 goes into the\n"
    "                   new seal, which so follows it.\n"
    "\n"
    "Options of verify and diff:\n"
    "  --seal SEAL      The seal to compare with (verify).\n"
    "  --key KEY        A trusted public key (verify): a file holding its line,\n"
    "                   or the line itself; may be given several times. The seal\n"
    "                   must be signed by one of them (status 4 if not, or if its\n"
    "                   signature fails). Without --key a signed seal is said to\n"
    "                   be signed, and by which key, but not checked against one.\n"
    "  --expect CODE    The seal's visit code, as noted at the visit (verify): any\n"
    "                   other seal is refused with status 5, \"this is not the\n"
    "                   seal of visit CODE\". With --chain, one per visit in order.\n"
    "  --chain SEAL... FILE  Checks the seals of the visits in order (verify): each\n"
    "                   one signed (with --key) and of its code (--expect), each\n"
    "                   made with --after the one before and holding its lines, and\n"
    "                   FILE against the last; a line per link, then which link\n"
    "                   fails first and why (a line that changed is named).\n"
    "  --format text    The lines above (the default).\n"
    "  --format jsonl   One object per finding with problem, line, sealed_line\n"
    "                   (diff: old_line) and detail, lines null where there is\n"
    "                   none; then {\"summary\": {...}} with sealed_lines (old_lines),\n"
    "                   lines, appended, sealed_at, changed and the count of every\n"
    "                   problem under findings.\n"
    "\n"
    "  --help           Shows this text; after a COMMAND, that command's part.\n"
    "  --version        Shows the version.\n"
    "\n"
    "Exit status: 0 done (check: every record is good and no evidence was found;\n"
    "verify, diff: the sealed or old part is unchanged),\n"
    "1 the file cannot be read or the output cannot be written (verify, diff:\n"
    "also a damaged seal, or another log), 2 usage error (also -o naming the\n"
    "log, or a FILE of report), 3 check found records that are not good or\n"
    "evidence (with --strict, also notices); verify and diff found a changed\n"
    "line, or verify an inconsistent seal, or verify-line a proof that does not\n"
    "hold; 4 verify found the seal not signed by a key of --key, or its\n"
    "signature fails; 5 verify found the seal not that of --expect CODE, or\n"
    "(--chain) not made after the seal before it. A write beyond the file size\n"
    "limit is status 1, \"File too large\", as a full disk is.\n";

// Splits "--name=value" and "--name value"; false when the value is missing.
bool TakeValue(std::string_view arg, std::string_view name,
               const std::vector<std::string_view>& args, size_t& i, std::string& value) {
  // The caller must have matched `arg` with IsOption already, since only the "=" is looked at
  // here. For "--format=csv" the name has 8 characters, arg[8] is "=" and the value is "csv".
  // "--format=" succeeds with an empty value, so callers for which that is no answer test
  // value.empty() themselves.
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  // With the value in the next word, `i` moves on to it so that the caller's loop does not read it
  // again as an option or a FILE. The word is taken whatever it looks like: "--text --strict"
  // searches for "--strict". When no word is left, neither `i` nor `value` changes.
  if (i + 1 >= args.size()) return false;
  value = args[++i];
  return true;
}

// True for the bare name or the name followed by "=", so an option that merely begins with
// another's name does not match: "--tariff-share=0.9" has "-" where "--tariff" would need the end
// or "=". The sizes are compared first, which keeps the index inside `arg`. "-oFILE" is not
// matched as -o, but "-o=FILE" is.
bool IsOption(std::string_view arg, std::string_view name) {
  return arg.starts_with(name) && (arg.size() == name.size() || arg[name.size()] == '=');
}

// The formats a word may name depend on the command, and each family of commands keeps its choice
// in a field of its own: "csv" sets totalsFormat for totals, exportFormat for export and format
// for dump. The command must be known before this is called. False means the word is not in that
// command's list, and `options` is then unchanged.
bool ReadFormat(CliCommand command, std::string_view value, CliOptions& options) {
  if (command == CliCommand::kReport) {
    // The comma operator does the assignment first and then yields true as the result; the returns
    // below use the same form.
    if (value == "json") return options.reportFormat = ReportFormat::kJson, true;
    if (value == "html") return options.reportFormat = ReportFormat::kHtml, true;
    return false;
  }
  if (command == CliCommand::kTotals) {
    constexpr std::pair<std::string_view, TotalsFormat> kFormats[] = {
        {"table", TotalsFormat::kTable},
        {"csv", TotalsFormat::kCsv},
        {"tsv", TotalsFormat::kTsv},
        {"jsonl", TotalsFormat::kJsonLines}};
    for (const auto& [name, format] : kFormats)
      if (value == name) return options.totalsFormat = format, true;
    return false;
  }
  if (command == CliCommand::kCheck || command == CliCommand::kVerify ||
      command == CliCommand::kDiff) {
    if (value == "text") return options.checkFormat = CheckFormat::kText, true;
    if (value == "jsonl") return options.checkFormat = CheckFormat::kJsonLines, true;
    return false;
  }
  if (command == CliCommand::kExport) {
    if (value == "csv") return options.exportFormat = TypedFormat::kCsv, true;
    if (value == "jsonl") return options.exportFormat = TypedFormat::kJsonLines, true;
    return false;
  }
  // Reached by dump, and by a command that has no branch above.
  constexpr std::pair<std::string_view, ColumnFormat> kFormats[] = {
      {"csv", ColumnFormat::kCsv},
      {"tsv", ColumnFormat::kTsv},
      {"jsonl", ColumnFormat::kJsonLines}};
  for (const auto& [name, format] : kFormats)
    if (value == name) return options.format = format, true;
  return false;
}

// "KEY" or "KEY,KEY2" with two different keys.
bool ReadKeys(std::string_view value, CliOptions& options) {
  // "shift,day" has its comma at 5, giving "shift" and "day". Without a comma find returns npos
  // and substr(0, npos) is the whole word. Only the first comma splits, so with three keys the
  // second lookup gets "day,station" as one name.
  const size_t comma = value.find(',');
  const auto first = FindTotalsKey(value.substr(0, comma));
  if (!first) return false;
  options.by = *first;
  // Clears the second key of an earlier --by, so that "--by shift,day --by month" groups by month
  // alone.
  options.by2.reset();
  if (comma == std::string_view::npos) return true;
  const auto second = FindTotalsKey(value.substr(comma + 1));
  // The same key twice is refused, since a pair of equal keys would split the groups no further
  // than one does. By now options.by has already been set, so a caller that gets false must not go
  // on with `options`.
  if (!second || *second == *first) return false;
  options.by2 = second;
  return true;
}

// Read in both directions: FindCommand goes from word to command, CommandHelp from command to
// word. A new command needs its row here to be recognized at all, and an entry in kSynopsis and
// kDetails under the same word for its own help. The values kHelp, kVersion and kNone have no row
// because no command word stands for them.
constexpr std::pair<std::string_view, CliCommand> kCommands[] = {
    {"dump", CliCommand::kDump},     {"check", CliCommand::kCheck},
    {"totals", CliCommand::kTotals}, {"export", CliCommand::kExport},
    {"schema", CliCommand::kSchema}, {"seal", CliCommand::kSeal},
    {"verify", CliCommand::kVerify}, {"diff", CliCommand::kDiff},
    {"report", CliCommand::kReport}, {"key", CliCommand::kKey},
    {"prove", CliCommand::kProve},   {"verify-line", CliCommand::kVerifyLine},
    {"tariff", CliCommand::kTariff}};

// The match is exact, case included, so "Dump" is no command. The empty result has two uses in
// ParseCommandLine: an error for the first word, or the whole help text when help was asked for.
std::optional<CliCommand> FindCommand(std::string_view word) {
  for (const auto& [name, command] : kCommands)
    if (word == name) return command;
  return std::nullopt;
}

// This one test opens several things to a command at once: the filter options, -q, -o and more
// than one FILE, as well as --no-header and --delimiter, from which check is excluded separately.
// Adding a command here gives it all of these.
bool TakesRecords(CliCommand command) {
  return command == CliCommand::kDump || command == CliCommand::kCheck ||
         command == CliCommand::kTotals || command == CliCommand::kExport;
}

// Reads plain decimal digits into 32 bits; a sign, a blank or a decimal point fails. `value` is
// written only on success.
bool ReadNumber(std::string_view text, uint32_t& value) {
  // Ten characters are enough for 4294967295, the largest value, and few enough that the 64-bit
  // sum below cannot overflow. Leading zeros count too, so an eleven-character "00000000001" is
  // refused.
  if (text.empty() || text.size() > 10) return false;
  uint64_t number = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  // Ten digits can still be too much for 32 bits: 4294967296 passes the length test and is stopped
  // here, before the cast would turn it into 0.
  if (number > UINT32_MAX) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

// A column by its title (any case, the final dot optional) or its number from 1.
int FindColumn(std::string_view name) {
  // Gives the index from 0, or -1 for no such column. A number is tried first, so "3" gives index
  // 2, while "0" and a number above kColumnCount give -1 without a look at the titles.
  uint32_t number = 0;
  if (ReadNumber(name, number)) return number >= 1 && number <= kColumnCount ? int(number) - 1 : -1;
  // Compares two titles after taking at most one final dot off each, so "member id" finds "Member
  // ID.". The dots go before the sizes are compared, as otherwise the shorter spelling would
  // already fail there. The casts to unsigned char are needed because std::tolower is undefined
  // for the negative values a plain char may have.
  const auto same = [](std::string_view a, std::string_view b) {
    if (a.ends_with('.')) a.remove_suffix(1);
    if (b.ends_with('.')) b.remove_suffix(1);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) !=
          std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  };
  for (int c = 0; c < kColumnCount; ++c)
    if (same(name, ColumnTitle(c))) return c;
  return -1;
}

// A filter option of dump, export, totals and check: true when `arg` was one (`problem` set when
// its value is wrong).
bool ReadFilterOption(std::string_view arg, const std::vector<std::string_view>& args, size_t& i,
                      CliOptions& options, std::string& problem) {
  // A name in this list needs its own branch below. The last else stores the number as a shift, so
  // a name added here alone would quietly filter by Shift ID.
  constexpr std::string_view kValued[] = {"--since",   "--until",    "--status", "--member",
                                          "--station", "--employee", "--shift",  "--service",
                                          "--text",    "--column",   "--regex"};
  RecordFilter& filter = options.filter;
  // Takes no value and is compared whole: "--exclude=x" is not matched here and ends as an unknown
  // option in ParseCommandLine. Whether there is a --text or --regex to exclude by can be told
  // only after the last argument, so that is tested there.
  if (arg == "--exclude") {
    options.excludeText = true;
    options.filtered = true;
    return true;
  }
  // At most one name fits an argument, because IsOption wants the end or "=" after it; the order
  // of the list does not matter. The body ends in a return, so the loop goes on only past names
  // that do not fit.
  for (const std::string_view name : kValued) {
    if (!IsOption(arg, name)) continue;
    std::string value;
    // An empty value is refused for each of these names, both as "--member=" and as an empty next
    // word. The result is still true, because the option was recognized; the caller learns of the
    // failure from `problem`.
    if (!TakeValue(arg, name, args, i, value) || value.empty()) {
      problem = std::string(name) + " needs a value";
      return true;
    }
    // Set for --column as well, and before the value is checked. ParseCommandLine uses it to
    // refuse filters together with --follow without asking for each one.
    options.filtered = true;
    uint32_t number = 0;
    if (name == "--since" || name == "--until") {
      // Either reading of a repeated bound (the wider range or the narrower) gives other
      // figures than the other, so neither is taken silently.
      const bool upper = name == "--until";
      // The bound itself records whether it was given: the largest 64-bit value for startMax and 0
      // for startMin count as not given yet. RecordFilter must start with just these values, or
      // the first --since or --until would be reported as a second one. ReadStartBound is told
      // which end it reads, since a date alone as the upper end means the whole day.
      uint64_t& bound = upper ? filter.startMax : filter.startMin;
      if (bound != (upper ? std::numeric_limits<uint64_t>::max() : 0))
        problem = std::string(name) + " given twice (a range is one --since and one --until)";
      else if (!ReadStartBound(value, upper, bound))
        problem = std::string(name) + " needs a date, as 2010-05-03 or 2010-05-03T08:00:00, not '" +
                  value + "'";
    } else if (name == "--status") {
      const auto choice = FindStatusChoice(value);
      if (choice) {
        // Repeated options add to a list instead of replacing the value before, here and for the
        // other list filters below. That is what makes "--shift 1 --shift 2" mean either shift.
        filter.statuses.push_back(*choice);
      } else {
        problem =
            "unknown status '" + value + "' (good, bad, length, checksum, findings, evidence)";
      }
    } else if (name == "--member") {
      filter.memberIds.push_back(value);
    } else if (name == "--text") {
      options.texts.push_back(value);
    } else if (name == "--regex") {
      // The syntax does not depend on the code page: a pattern is checked as it is read.
      const CKPatternMatcher::Compiled compiled =
          MakePatternCondition(value, CKCodePage::Default().Table(), true);
      // The pattern is compiled only to find an error early, while the message can still quote the
      // argument. The compiled form is dropped at the end of this branch and the text is stored,
      // so whoever applies the filter has to compile it again, with the code page then in force.
      if (compiled.outcome == CKPatternMatcher::Outcome::kOk)
        options.regexes.push_back(value);
      else
        problem = "--regex '" + value + "': " + compiled.error;
    } else if (name == "--column") {
      // A negative textColumn means that no column was chosen. FindColumn uses -1 for an unknown
      // one in the same way, so one test below serves to report it.
      if (options.textColumn >= 0) {
        problem =
            "--column given twice (--text and --regex look in one column, or in all without it)";
      } else {
        options.textColumn = FindColumn(value);
        if (options.textColumn < 0) problem = "unknown column '" + value + "'";
      }
    } else if (!ReadNumber(value, number) ||
               ((name == "--station" || name == "--service") && number > 255)) {
      // The number was read in the condition above, for the four numeric filters that are left:
      // --station, --service, --employee and --shift.
      problem = std::string(name) + " needs a number, not '" + value + "'";
    } else if (name == "--station") {
      // The limit of 255 in the condition above makes this cast exact, and the one for --service
      // too. Without it "--station 256" would become client 0 and choose the wrong records.
      filter.clients.push_back(static_cast<uint8_t>(number));
    } else if (name == "--service") {
      filter.serviceNos.push_back(static_cast<uint8_t>(number));
    } else if (name == "--employee") {
      filter.empIds.push_back(number);
    } else {
      filter.shiftIds.push_back(number);
    }
    // Also reached with `problem` set: true says that the argument was a filter option, not that
    // its value was good.
    return true;
  }
  return false;
}

}  // namespace

const char* UsageSynopsis() {
  return kSynopsis;
}

// The text is put together on the first call and kept in a static string that is never changed, so
// the returned pointer stays valid for later callers. The code page names come from CKCodePage,
// which keeps the list in step with what it offers.
const char* UsageText() {
  static const std::string text = std::string(kSynopsis) + kDetails +
                                  "\nCode pages of --encoding:\n" +
                                  CKCodePage::ListedNames("  ", 79);
  return text.c_str();
}

// Makes two passes, one over kSynopsis for the usage lines and one over kDetails for the
// descriptions, carrying flags from line to line that say whether the current line belongs to the
// command. A change to the wording of either text shows up here without a change to this code, as
// long as the layout stays.
std::string CommandHelp(CliCommand command) {
  std::string_view name;
  for (const auto& [word, known] : kCommands)
    if (known == command) name = word;
  // A value without a row in kCommands, such as kNone for a bare --help, gets the whole text.
  if (name.empty()) return UsageText();
  // The pieces are views into the constant texts, which live as long as the program, so they may
  // be returned and kept. A line feed at the very end adds no empty last line, but an empty line
  // in the middle is kept, and the second pass needs it to see where a part ends.
  const auto lines = [](std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
      const size_t end = text.find('\n');
      out.push_back(text.substr(0, end));
      text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return out;
  };
  // Finds `word` where no letter touches it on either side, so "seal" is not found in "sealed". A
  // hyphen is not a letter, so "verify" is found in "verify-line". After a hit inside a longer
  // word the search goes on one character further, as a free-standing one may follow in the same
  // line.
  const auto hasWord = [](std::string_view line, std::string_view word) {
    for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
      const bool startOk = at == 0 || !std::isalpha(static_cast<unsigned char>(line[at - 1]));
      const size_t after = at + word.size();
      const bool endOk =
          after == line.size() || !std::isalpha(static_cast<unsigned char>(line[after]));
      if (startOk && endOk) return true;
    }
    return false;
  };
  std::string help;
  // The synopsis of the command, with its continuation lines.
  bool inCommand = false;
  for (std::string_view line : lines(kSynopsis)) {
    const size_t at = line.find("ledra-cli ");
    if (at != std::string_view::npos) {
      // "ledra-cli " is 10 characters long, so `rest` starts at the command word. The space wanted
      // after the name keeps the entry of verify-line out of the help of verify. A line that names
      // another command sets inCommand to false, and its continuation lines are then skipped as
      // well.
      const std::string_view rest = line.substr(at + 10);
      inCommand = rest.starts_with(name) && rest.size() > name.size() && rest[name.size()] == ' ';
      if (inCommand) line = line.substr(at);
      // "Usage: " and the blanks that replace it are both seven characters wide. The entry is cut
      // at "ledra-cli" and put behind either of them, so its continuation lines, copied with their
      // own indentation, still line up even if the command was not the first in kSynopsis.
      if (inCommand) help += help.empty() ? "Usage: " : "       ";
      if (inCommand) help.append(line) += '\n';
    } else if (inCommand) {
      help.append(line.substr(std::min<size_t>(line.size(), 0))) += '\n';
    }
  }
  // Its paragraph under "Commands:", then every section that names it, and the exit statuses.
  bool inParagraph = false;
  bool inSection = false;
  for (std::string_view line : lines(kDetails)) {
    // Exactly two leading spaces, as the third character must not be a blank. The option lines of
    // the later sections have this form too, which does no harm: they can only end a paragraph,
    // not open one, because no command name starts with a hyphen.
    const bool commandLine = line.size() > 2 && line.starts_with("  ") && line[2] != ' ';
    if (commandLine && line.substr(2).starts_with(name) && line.size() > name.size() + 2 &&
        line[name.size() + 2] == ' ' && !line.substr(2).starts_with("--")) {
      // The name has to be followed by a space, at position name.size() + 2: for "  key    key
      // new" that is position 5. So the line of verify-line does not open a paragraph for verify,
      // but closes the one that is open.
      inParagraph = true;
      help += "\n";
    } else if (commandLine || line.empty()) {
      inParagraph = false;
    }
    if (inParagraph) help.append(line) += '\n';
    const bool heading =
        !line.empty() && line[0] != ' ' && line.find(':') != std::string_view::npos;
    if (heading) {
      inSection = (line.find(" of ") != std::string_view::npos && hasWord(line, name)) ||
                  line.starts_with("Exit status");
      if (inSection) help += "\n";
    } else if (line.empty()) {
      inSection = false;
    }
    if (inSection) help.append(line) += '\n';
  }
  return help;
}

// Returns true with `options` ready for the command, or false with `problem` holding one message
// for the user. After false, `options` may be partly filled and must not be used. `problem` must
// be empty on entry: the loop takes any text in it after a filter option for an error, and success
// does not clear it.
bool ParseCommandLine(int argc, const char* const* argv, CliOptions& options,
                      std::string& problem) {
  // Skips the program's name, so argc must be at least 1. The views borrow the characters of argv,
  // which have to stay in place during the call.
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  // Help and version are looked for before anything is checked, so "ledra-cli dump --nonsense
  // --help" still shows the help of dump. The first of them in the line wins. They count even
  // where the word would be another option's value; "--text=--help" or a "--" before it keeps such
  // a word from being taken so.
  for (std::string_view arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      options.command = CliCommand::kHelp;
      // The command is looked up in the first word only. "dump --help" gives the help of dump;
      // "--help" alone, or "--help dump", gives kNone and so the whole text.
      if (!args.empty()) options.helpFor = FindCommand(args[0]).value_or(CliCommand::kNone);
      return true;
    }
    if (arg == "--version") {
      options.command = CliCommand::kVersion;
      return true;
    }
  }
  if (args.empty()) {
    problem = "no command given";
    return false;
  }
  // The command has to come first, because the meaning of the options after it depends on it. An
  // option in front of it is reported as an unknown command.
  if (const auto command = FindCommand(args[0])) {
    options.command = *command;
  } else {
    problem = "unknown command '" + std::string(args[0]) + "'";
    return false;
  }

  // Words that are not options are gathered here for each command alike, and what they mean is
  // settled after the loop: logs, the seals of a chain, a proof, the CSV name of schema or the
  // action of key.
  std::vector<std::string_view> files;
  bool optionsEnded = false;
  bool haveKeys = false;
  bool delimiterGiven = false;
  // `i` is handed by reference to TakeValue and ReadFilterOption, which may move it on by one; the
  // increment here then steps past the value.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    // "-" alone is standard input.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      // Options and files may be mixed, as reading does not stop at the first file. After "--" a
      // name such as "-old.log" lands here too. An empty argument also counts as a file name,
      // being shorter than two characters.
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // The branches below test the command together with the option, so an option that belongs to
    // another command mostly falls through to the last else and is reported as unknown. Where two
    // branches could fit the same argument, the earlier one wins, which makes their order count.
    const CliCommand command = options.command;
    std::string value;
    const bool evidence = command == CliCommand::kSeal || command == CliCommand::kVerify ||
                          command == CliCommand::kDiff;
    const bool report = command == CliCommand::kReport;
    if (TakesRecords(command) && ReadFilterOption(arg, args, i, options, problem)) {
      // ReadFilterOption returned true, so the argument is used up. An empty `problem` means its
      // value was stored, and the loop goes on.
      if (!problem.empty()) return false;
    } else if (TakesRecords(command) && arg == "--no-header" && command != CliCommand::kCheck) {
      options.noHeader = true;
    } else if (TakesRecords(command) && arg == "-q") {
      options.quiet = true;
    } else if ((command == CliCommand::kDump || command == CliCommand::kCheck) &&
               arg == "--sort-by-time") {
      options.sortByTime = true;
    } else if (command == CliCommand::kCheck && arg == "--follow") {
      options.follow = true;
    } else if (command == CliCommand::kCheck && arg == "--exit-on-evidence") {
      options.exitOnEvidence = true;
    } else if (TakesRecords(command) && command != CliCommand::kCheck &&
               IsOption(arg, "--delimiter")) {
      // One byte that cannot be part of a quoted field's syntax.
      if (!TakeValue(arg, "--delimiter", args, i, value) || value.size() != 1 || value[0] == '"' ||
          value[0] == '\r' || value[0] == '\n') {
        problem = "--delimiter needs one character other than a double quote, CR or LF, not '" +
                  value + "'";
        return false;
      }
      // The size was tested in bytes, so a character that takes several bytes in UTF-8 is refused
      // rather than cut to its first byte.
      options.delimiter = value[0];
      // Whether the output is CSV cannot be told yet, as --format may still follow. The flag
      // carries the question to the test after the loop.
      delimiterGiven = true;
    } else if (command == CliCommand::kKey && IsOption(arg, "--comment")) {
      if (!TakeValue(arg, "--comment", args, i, options.comment)) {
        problem = "--comment needs a value";
        return false;
      }
      options.commentGiven = true;
    } else if (command == CliCommand::kSeal && IsOption(arg, "--comment")) {
      if (!TakeValue(arg, "--comment", args, i, options.comment)) {
        problem = "--comment needs a value";
        return false;
      }
      // An empty comment, "--comment=", is accepted, so the text alone could not show that the
      // option was there. The flag does, and lets the test after the loop refuse a comment without
      // --sign.
      options.commentGiven = true;
    } else if (command == CliCommand::kSeal &&
               (IsOption(arg, "--sign") || IsOption(arg, "--after"))) {
      const std::string_view name = IsOption(arg, "--sign") ? "--sign" : "--after";
      // Both options share this code through a reference to their field. A field that is not empty
      // means the option was given before; this holds because an empty value is refused below.
      std::string& into = name == "--sign" ? options.signKey : options.after;
      if (!into.empty()) {
        problem = std::string(name) + " given twice";
        return false;
      }
      if (!TakeValue(arg, name, args, i, into) || into.empty()) {
        problem = std::string(name) + " needs a value";
        return false;
      }
    } else if (command == CliCommand::kVerify && IsOption(arg, "--key")) {
      if (!TakeValue(arg, "--key", args, i, value) || value.empty()) {
        problem = "--key needs a value";
        return false;
      }
      // Gathered in a list, since a seal may be signed by any one of several trusted keys.
      options.keys.push_back(value);
    } else if (command == CliCommand::kVerify && IsOption(arg, "--expect")) {
      if (!TakeValue(arg, "--expect", args, i, value) || value.empty()) {
        problem = "--expect needs a value";
        return false;
      }
      // The order given is kept. With --chain the codes belong to the visits in order, so sorting
      // or removing duplicates here would attach them to the wrong seals.
      options.expects.push_back(value);
    } else if (command == CliCommand::kVerify && arg == "--chain") {
      options.chain = true;
    } else if (command == CliCommand::kProve && IsOption(arg, "--line")) {
      uint32_t number = 0;
      // Lines count from 1. Refusing 0 also keeps it free to mean that --line was not given, which
      // the check of prove after the loop relies on.
      if (!TakeValue(arg, "--line", args, i, value) || !ReadNumber(value, number) || number == 0) {
        problem = "--line needs a line number from 1";
        return false;
      }
      options.line = number;
    } else if ((command == CliCommand::kSeal || command == CliCommand::kKey || report ||
                TakesRecords(command)) &&
               IsOption(arg, "-o")) {
      if (!TakeValue(arg, "-o", args, i, value) || value.empty()) {
        problem = "-o needs a value";
        return false;
      }
      // A repeated -o replaces the one before without a message, as --seal does below, unlike
      // --sign and --after, which are refused the second time.
      options.output = value;
    } else if ((command == CliCommand::kVerify || command == CliCommand::kProve ||
                command == CliCommand::kVerifyLine || report) &&
               IsOption(arg, "--seal")) {
      if (!TakeValue(arg, "--seal", args, i, value) || value.empty()) {
        problem = "--seal needs a value";
        return false;
      }
      options.seal = value;
    } else if (command == CliCommand::kSeal && IsOption(arg, "--format")) {
      // Must stay before the general --format branch, which takes the option for whatever command
      // is left and would otherwise swallow it for seal.
      problem = "unknown option '" + std::string(arg) + "'";
      return false;
    } else if (IsOption(arg, "--format")) {
      if (!TakeValue(arg, "--format", args, i, value)) {
        problem = "--format needs a value";
        return false;
      }
      // An empty value needs no test of its own, because it is in none of the lists and is
      // reported as an unknown format.
      if (!ReadFormat(command, value, options)) {
        problem = "unknown format '" + value + "'";
        return false;
      }
    } else if (command != CliCommand::kCheck && !evidence && IsOption(arg, "--encoding")) {
      if (!TakeValue(arg, "--encoding", args, i, value) || value.empty()) {
        problem = "--encoding needs a value";
        return false;
      }
      // Only a missing or empty name is caught here. Whether a code page of that name exists is
      // not asked, so a wrong one passes the parser.
      options.encoding = value;
    } else if (command == CliCommand::kCheck && arg == "--strict") {
      options.strict = true;
    } else if ((command == CliCommand::kCheck || command == CliCommand::kTotals || report) &&
               IsOption(arg, "--max-amount")) {
      if (!TakeValue(arg, "--max-amount", args, i, value) ||
          !ReadAmountBound(value, options.bounds.maxAmountMicros)) {
        // One message covers both a missing value and one that ReadAmountBound does not accept.
        // The && in the condition makes sure that no bound is read from a value that was not
        // there.
        problem = "--max-amount needs a decimal amount, not negative";
        return false;
      }
    } else if ((command == CliCommand::kCheck || command == CliCommand::kTotals || report) &&
               IsOption(arg, "--max-duration")) {
      if (!TakeValue(arg, "--max-duration", args, i, value) ||
          !ReadDurationBound(value, options.bounds.maxDurationSeconds)) {
        problem = "--max-duration needs hours, H:MM or H:MM:SS";
        return false;
      }
    } else if (command == CliCommand::kCheck && IsOption(arg, "--tariff") &&
               !IsOption(arg, "--tariff-share")) {
      if (!TakeValue(arg, "--tariff", args, i, value) || value.empty()) {
        problem = "--tariff needs a value";
        return false;
      }
      options.tariffFile = value;
    } else if (command == CliCommand::kCheck && arg == "--no-tariff") {
      options.noTariff = true;
    } else if ((command == CliCommand::kCheck || command == CliCommand::kTariff) &&
               IsOption(arg, "--tariff-share")) {
      char* end = nullptr;
      // strtod is called only when there is a value to read. Otherwise `end` stays null, and that
      // is what the test below recognizes as missing.
      const double share = TakeValue(arg, "--tariff-share", args, i, value) && !value.empty()
                               ? strtod(value.c_str(), &end)
                               : -1;
      // *end is the first character strtod did not use, so "0.9x" and "abc" fail on it. The range
      // is written as a negated condition on purpose: a NaN makes both comparisons false and is
      // refused, where "share <= 0 || share > 1" would let it through. A percentage such as 95 is
      // refused as well, while 1 is allowed.
      if (end == nullptr || *end != '\0' || !(share > 0 && share <= 1)) {
        problem = "--tariff-share needs a number above 0 and at most 1";
        return false;
      }
      options.tariffShare = share;
    } else if (command == CliCommand::kSchema && IsOption(arg, "--for")) {
      if (!TakeValue(arg, "--for", args, i, value)) {
        problem = "--for needs a value";
        return false;
      }
      const auto target = FindSchemaTarget(value);
      if (!target) {
        problem = "unknown tool '" + value + "' (duckdb, sqlite, pandas, spark)";
        return false;
      }
      options.schemaTarget = target;
    } else if (command == CliCommand::kTotals && IsOption(arg, "--by")) {
      if (!TakeValue(arg, "--by", args, i, value) || value.empty()) {
        problem = "--by needs a value";
        return false;
      }
      if (!ReadKeys(value, options)) {
        problem = "unknown key '" + value + "' (shift, employee, day, station, service, month)";
        return false;
      }
      // Remembers that a key was read, so that totals without --by can be refused once all the
      // arguments are in.
      haveKeys = true;
    } else {
      problem = "unknown option '" + std::string(arg) + "'";
      return false;
    }
  }
  // From here on the tests concern several options together. They wait until the loop is over, so
  // that "--column 3 --text sato" and "--text sato --column 3" are treated alike.
  if (options.textColumn >= 0 && options.texts.empty() && options.regexes.empty()) {
    problem = "--column needs --text or --regex";
    return false;
  }
  if (options.excludeText && options.texts.empty() && options.regexes.empty()) {
    problem = "--exclude needs --text or --regex";
    return false;
  }
  // Picks the format field that belongs to the command. The last arm stands for totals, because
  // dump, export and totals are the only commands that can have set delimiterGiven; for others the
  // result is not used.
  const bool csv = options.command == CliCommand::kDump ? options.format == ColumnFormat::kCsv
                   : options.command == CliCommand::kExport
                       ? options.exportFormat == TypedFormat::kCsv
                       : options.totalsFormat == TotalsFormat::kCsv;
  if (delimiterGiven && !csv) {
    problem = "--delimiter is for --format csv";
    return false;
  }
  if (options.exitOnEvidence && !options.follow) {
    problem = "--exit-on-evidence needs --follow";
    return false;
  }
  // The single FILE may be "-", since standard input can be followed too. options.filtered covers
  // each filter option at once, so a new filter that sets it is refused here without a change.
  if (options.follow && (files.size() != 1 || options.filtered || options.sortByTime)) {
    problem = "--follow takes one FILE and no filter";
    return false;
  }
  if (options.command == CliCommand::kTotals && !haveKeys) {
    problem = "totals needs --by KEY";
    return false;
  }
  // schema, key, prove and verify-line are finished in their own blocks and return early. They
  // must come before the general count of files, which would refuse schema without a CSV name and
  // prove without a FILE.
  if (options.command == CliCommand::kSchema) {
    if (!options.schemaTarget) {
      problem = "schema needs --for duckdb|sqlite|pandas|spark";
      return false;
    }
    if (files.size() > 1) {
      problem = "more than one CSV given";
      return false;
    }
    // The word is the name of the CSV to load. Only `path` is set on this way out, not `paths`.
    options.path = files.empty() ? "export.csv" : files[0];
    return true;
  }
  if (options.command == CliCommand::kKey) {
    // "new" does not begin with a hyphen, so the loop has put it among the files. It is compared
    // here as the action, and a missing, different or additional word is refused.
    if (files.size() != 1 || files[0] != "new") {
      problem = "key takes one action: key new -o SECRET-KEY";
      return false;
    }
    if (options.output.empty()) {
      problem = "key new needs -o SECRET-KEY";
      return false;
    }
    options.path = files[0];
    return true;
  }
  if (options.command == CliCommand::kProve) {
    // options.line is 0 only when --line was absent, as the loop refuses 0 as a value.
    if (options.seal.empty() || options.line == 0 || !files.empty()) {
      problem = "prove needs --seal SEAL and --line N, and no FILE";
      return false;
    }
    return true;
  }
  if (options.command == CliCommand::kVerifyLine) {
    if (files.size() != 1 || files[0] == "-") {
      problem = "verify-line needs one PROOF file";
      return false;
    }
    options.path = files[0];
    options.paths.assign(files.begin(), files.end());
    return true;
  }
  // Asks commentGiven and not the text, so that an empty comment without --sign is refused like
  // any other.
  if (options.command == CliCommand::kSeal && options.commentGiven && options.signKey.empty()) {
    problem = "--comment is for a signed seal (--sign SECRET-KEY)";
    return false;
  }
  if (options.command == CliCommand::kVerify && options.chain) {
    // A chain needs at least two names, one seal and the log at the end. --seal is refused beside
    // them, because the seals already come as plain words.
    if (!options.seal.empty() || files.size() < 2) {
      problem =
          "verify --chain takes the seals in the order of the visits, then FILE, and no "
          "--seal";
      return false;
    }
    if (options.checkFormat == CheckFormat::kJsonLines) {
      problem = "verify --chain writes text only (a line per link)";
      return false;
    }
    // All names but the last are seals: with three seals and the log, files.size() is 4 and up to
    // three codes fit. Fewer codes than seals are accepted here.
    if (options.expects.size() > files.size() - 1) {
      problem = "more --expect codes than seals";
      return false;
    }
  } else if (options.command == CliCommand::kVerify && options.expects.size() > 1) {
    problem = "--expect given twice (one seal has one code; --chain takes one per visit)";
    return false;
  }
  if (options.command == CliCommand::kSeal && options.output.empty()) {
    problem = "seal needs -o SEAL";
    return false;
  }
  if (options.command == CliCommand::kVerify && options.seal.empty() && !options.chain) {
    problem = "verify needs --seal SEAL";
    return false;
  }
  // Needs its own exact count, because the general test below lets diff through with any number of
  // files from one up.
  if (options.command == CliCommand::kDiff && files.size() != 2) {
    problem = "diff needs OLD and NEW";
    return false;
  }
  // A seal describes one log, so a report on several has nothing to match it with. No file at all
  // is left to the general test below, which has the clearer message.
  if (options.command == CliCommand::kReport && !options.seal.empty() && files.size() > 1) {
    problem = "--seal takes one FILE";
    return false;
  }
  // options.chain can be set by verify only, so verify takes several names with --chain and
  // exactly one without it, as seal does.
  const bool severalFiles = TakesRecords(options.command) || options.command == CliCommand::kDiff ||
                            options.command == CliCommand::kReport ||
                            options.command == CliCommand::kTariff || options.chain;
  // Past this point `files` is not empty, which the uses of files[0] and files.back() at the end
  // depend on.
  if (files.empty() || (files.size() > 1 && !severalFiles)) {
    problem = files.empty() ? "no FILE given" : "more than one FILE given";
    return false;
  }
  const bool evidence = options.command == CliCommand::kSeal ||
                        options.command == CliCommand::kVerify ||
                        options.command == CliCommand::kDiff;
  // With --chain this goes over the seals as well as the log, so none of them can be standard
  // input. The commands not tested here may be given "-".
  for (std::string_view file : files) {
    // A seal or a comparison reads a file more than once.
    if (evidence && file == "-") {
      problem = "seal, verify and diff read named files, not standard input";
      return false;
    }
    // A report names its file, its size and its hash.
    if (options.command == CliCommand::kReport && file == "-") {
      problem = "report reads named files, not standard input";
      return false;
    }
  }
  // In a chain the log is the last name and the seals stand before it. For diff, `path` is OLD,
  // and NEW is found as the second of `paths`.
  options.path = options.chain ? files.back() : files[0];
  // Keeps the names in the order they were given, with repeated ones left in. Putting logs in
  // order of time is not done here; sortByTime only passes the wish on.
  options.paths.assign(files.begin(), files.end());
  return true;
}
