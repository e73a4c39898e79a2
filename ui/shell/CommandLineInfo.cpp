/*
 * Turns the argument list into one shell command plus its file, encoding and report path.
 * ParseCommandLine sorts arguments into values, switches and paths and hands them to ParseParam,
 * which may leave a name in m_pendingSwitch so that the next argument is taken as its value.
 * Checks that depend on the whole line, such as a report needing exactly one file, wait until the
 * loop is done. The members are not reset at the start, so each parse needs a new object.
 */
#include "CommandLineInfo.h"

#include <array>
#include <string_view>

#include "KCodePage.h"
#include "LedraVersion.h"

namespace {

// Options that QApplication takes out of the command line itself; the value-taking ones take the
// argument after them too.
constexpr std::array<std::string_view, 14> kQtOptionsWithValue = {
    "platform",        "platformpluginpath",
    "platformtheme",   "plugin",
    "qmljsdebugger",   "style",
    "stylesheet",      "session",
    "qwindowgeometry", "qwindowicon",
    "qwindowtitle",    "display",
    "geometry",        "title"};
// Compared with the whole name, so "-reverse=1" does not match and ends as an unknown option.
constexpr std::array<std::string_view, 5> kQtOptionsAlone = {"reverse", "widgetcount", "nograb",
                                                             "dograb", "sync"};

bool IsOneOf(const QString& name, auto const& table) {
  for (std::string_view entry : table) {
    if (name == QLatin1String(entry.data(), qsizetype(entry.size()))) return true;
  }
  return false;
}

}  // namespace

bool CCommandLineInfo::ParseCommandLine(const QStringList& arguments) {
  bool switchesEnded = false;
  // Stops at the first error, so m_strError keeps the earliest reason.
  for (qsizetype i = 1; i < arguments.size() && m_nShellCommand != Error; ++i) {
    const QString& argument = arguments[i];
    // Comes first, so a waiting switch takes even an argument with dashes: in "--report --help"
    // the value is "--help".
    if (!m_pendingSwitch.isEmpty()) {
      ParseParam(argument, false);
    } else if (!switchesEnded && argument == QLatin1String("--")) {
      switchesEnded = true;
    } else if (!switchesEnded && argument.startsWith(QLatin1Char('-'))) {
      // One dash or two make no difference. A lone "-" leaves an empty name, which nothing
      // matches, so it is an unknown option.
      const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
      const bool joinedValue = name.contains(QLatin1Char('='));
      if (IsOneOf(name.section(QLatin1Char('='), 0, 0), kQtOptionsWithValue)) {
        if (!joinedValue) ++i;  // "-style fusion"; "-style=fusion" is one argument
      } else if (!IsOneOf(name, kQtOptionsAlone) && !ParseParam(name, true)) {
        Fail(QStringLiteral("unknown option '%1'").arg(argument));
      }
    } else {
      ParseParam(argument, false);
    }
  }
  if (m_nShellCommand != Error && !m_pendingSwitch.isEmpty()) {
    Fail(QStringLiteral("option '--%1' needs a value").arg(m_pendingSwitch));
  }
  // Waits for the end because FILE may stand before or after --report. Help and Version win over a
  // report.
  if (m_nShellCommand != Error && !m_strReport.isEmpty() && m_nShellCommand != Help &&
      m_nShellCommand != Version) {
    if (m_strFileName.isEmpty())
      Fail(QStringLiteral("--report needs a FILE to report on"));
    else if (!m_ignoredFiles.isEmpty())
      Fail(QStringLiteral("--report takes one FILE"));
    else
      m_nShellCommand = Report;
  }
  return m_nShellCommand != Error;
}

// True means the argument was understood, even when its value was bad: Fail has then set the
// message, and false would make the caller replace it with "unknown option".
bool CCommandLineInfo::ParseParam(const QString& param, bool flag) {
  if (m_pendingSwitch == QLatin1String("report")) {
    m_strReport = param;
    m_pendingSwitch.clear();
    return true;
  }
  if (!m_pendingSwitch.isEmpty()) {
    std::string problem;
    if (!CKCodePage::FromOption(param.toStdString(), problem)) {
      Fail(QString::fromStdString(problem));
      return true;
    }
    m_strEncoding = param;
    m_pendingSwitch.clear();
    return true;
  }
  if (flag) {
    const qsizetype equals = param.indexOf(QLatin1Char('='));
    // Without "=", equals is -1 and left(-1) gives the whole string.
    const QString name = param.left(equals);
    if (name == QLatin1String("encoding") || name == QLatin1String("report")) {
      m_pendingSwitch = name;
      // The recursive call finds m_pendingSwitch set and takes the value at once. Only the first
      // "=" splits, so "report=a=b.pdf" gives "a=b.pdf".
      if (equals >= 0) ParseParam(param.mid(equals + 1), false);
    } else if (equals < 0 && (name == QLatin1String("help") || name == QLatin1String("h"))) {
      // Of help and version, the first one given wins.
      if (m_nShellCommand != Version) m_nShellCommand = Help;
    } else if (equals < 0 && name == QLatin1String("version")) {
      if (m_nShellCommand != Help) m_nShellCommand = Version;
    } else {
      return false;
    }
    return true;
  }
  if (!m_strFileName.isEmpty()) {
    // The first path opens, as from a file manager that hands over several.
    m_ignoredFiles.append(param);
    return true;
  }
  m_strFileName = param;
  // A path only turns FileNew into FileOpen; Help or Version asked for earlier stays.
  if (m_nShellCommand == FileNew) m_nShellCommand = FileOpen;
  return true;
}

void CCommandLineInfo::Fail(const QString& error) {
  m_nShellCommand = Error;
  m_strError = error;
}

QString CCommandLineInfo::IgnoredFilesNote() const {
  QStringList quoted;
  for (const QString& path : m_ignoredFiles) quoted.append(QStringLiteral("'%1'").arg(path));
  // The two-argument arg() fills both places in one pass, so a "%2" inside a path is not taken for
  // a place marker.
  return m_ignoredFiles.isEmpty()
             ? QString()
             : QStringLiteral("one log file at a time: opening '%1', ignoring %2")
                   .arg(m_strFileName, quoted.join(QStringLiteral(", ")));
}

QString CCommandLineInfo::Usage(const QString& programName) {
  return QStringLiteral(
             "Usage: %1 [OPTION]... [FILE]...\n"
             "Show the records of a usage log FILE; without FILE, start with an empty window.\n"
             "Of several FILEs only the first opens.\n"
             "\n"
             "  --encoding NAME  decode the log's texts with the single-byte code page NAME\n"
             "                   (CP1252 by default), one of:\n"
             "%2"
             "  --report OUT.pdf write the audit report of FILE to OUT.pdf and exit, without\n"
             "                   a window (status 0, or 1 with the reason on stderr)\n"
             "  --help           show this help and exit\n"
             "  --version        show the version and exit\n"
             "\n"
             "Exit status: 0 when the window was closed, 1 when FILE cannot be opened,\n"
             "2 when the command line is wrong.\n")
      .arg(programName, QString::fromStdString(CKCodePage::ListedNames("                   ", 79)));
}

QString CCommandLineInfo::VersionText() {
  return QStringLiteral("Ledra " LEDRA_VERSION "\n");
}
