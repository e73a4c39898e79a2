#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CommandLineInfo.h"
#include "FileName.h"
#include "FileReport.h"
#include "KCodePage.h"
#include "LedraApp.h"
#include "MainFrame.h"
#include "SettingsFile.h"
#include "TemporaryFiles.h"
#include "WorkerThreads.h"

namespace {

// False when the text could not be written (a full disk, a closed pipe).
bool Write(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
         std::fflush(stream) == 0;
}

int WriteOut(const QString& program, const QString& text) {
  if (Write(stdout, text)) return 0;
  Write(stderr, QStringLiteral("%1: write error: %2\n")
                    .arg(program, QString::fromLocal8Bit(std::strerror(errno))));
  return CLedraApp::kExitCannotOpen;
}

// `ledra --report OUT.pdf FILE`: the audit report of FILE, with the bounds of the settings.
int WriteReport(const QString& program, const CCommandLineInfo& cmdInfo) {
  PlausibleBounds bounds;
  if (CSettingsFile::Check()) {
    QSettings settings;
    bounds = CLedraApp::ReadBounds(settings);
  }
  std::string problem;
  const std::optional<CKCodePage> codePage =
      cmdInfo.m_strEncoding.isEmpty()
          ? std::optional<CKCodePage>(CKCodePage::Default())
          : CKCodePage::FromOption(cmdInfo.m_strEncoding.toStdString(), problem);
  QString error;
  const bool ok = codePage && CFileReport::Write(cmdInfo.m_strFileName, cmdInfo.m_strReport, bounds,
                                                 *codePage, error);
  CSettingsFile::Release();
  if (ok) return 0;
  Write(stderr, QStringLiteral("%1: %2: %3\n")
                    .arg(program, PrintableFileName(cmdInfo.m_strFileName),
                         codePage ? error : QString::fromStdString(problem)));
  return CLedraApp::kExitCannotOpen;
}

}  // namespace

int main(int argc, char* argv[]) {
  // A write beyond the file size limit (the seen logs, a report, the settings) fails with EFBIG
  // and is reported as a failed write, instead of killing the program.
  std::signal(SIGXFSZ, SIG_IGN);
  BoundMemoryArenas();
  // Read before QApplication exists: --help, --version and a wrong command line need no display.
  // Every argument keeps its bytes: a file name need not be valid text.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(FileNameFromBytes(QByteArray(argv[i])));
  const QString program = QFileInfo(arguments.value(0, QStringLiteral("ledra"))).fileName();
  CCommandLineInfo cmdInfo;
  if (!cmdInfo.ParseCommandLine(arguments)) {
    Write(stderr, QStringLiteral("%1: %2\n").arg(program, cmdInfo.m_strError));
    Write(stderr, CCommandLineInfo::Usage(program));
    return CCommandLineInfo::kExitUsage;
  }
  if (cmdInfo.m_nShellCommand == CCommandLineInfo::Help) {
    return WriteOut(program, CCommandLineInfo::Usage(program));
  }
  if (cmdInfo.m_nShellCommand == CCommandLineInfo::Version) {
    return WriteOut(program, CCommandLineInfo::VersionText());
  }

  if (const QString note = cmdInfo.IgnoredFilesNote(); !note.isEmpty())
    Write(stderr, QStringLiteral("%1: %2\n").arg(program, note));

  if (cmdInfo.m_nShellCommand == CCommandLineInfo::Report) {
    // No window: a script may run it where no display is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    CLedraApp::SetApplicationIdentity();
    return WriteReport(program, cmdInfo);
  }

  QApplication application(argc, argv);
  CLedraApp::SetApplicationIdentity();
  CLedraApp app;
  if (!app.InitInstance(cmdInfo)) {
    app.ExitInstance();
    return CLedraApp::kExitCannotOpen;
  }
  QObject::connect(app.GetMainWnd(), &CMainFrame::closed, &application, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  const int status = QApplication::exec();
  const int exitStatus = app.ExitInstance();
  const int result = status != 0 ? status : exitStatus;
  // Everything worth keeping is saved. The process ends here instead of taking the document, its
  // records and the windows apart piece by piece, which for a large log would keep it running
  // long after its window closed; and a loader that may still wait in a read of a stalled file
  // must neither keep the program alive nor run while the objects it reports to are destroyed.
  // A seal still being written by a worker would stay behind half-made: it goes first.
  CKTemporaryFiles::RemoveAll();
  std::fflush(nullptr);
  std::_Exit(result);
}
