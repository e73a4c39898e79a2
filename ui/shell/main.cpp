#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

#include "CommandLineInfo.h"
#include "LedraApp.h"

namespace {

void Write(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Read before QApplication exists: --help, --version and a wrong command line need no display.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const QString program = QFileInfo(arguments.value(0, QStringLiteral("ledra"))).fileName();
  CCommandLineInfo cmdInfo;
  if (!cmdInfo.ParseCommandLine(arguments)) {
    Write(stderr, QStringLiteral("%1: %2\n").arg(program, cmdInfo.m_strError));
    Write(stderr, CCommandLineInfo::Usage(program));
    return CCommandLineInfo::kExitUsage;
  }
  if (cmdInfo.m_nShellCommand == CCommandLineInfo::Help) {
    Write(stdout, CCommandLineInfo::Usage(program));
    return 0;
  }
  if (cmdInfo.m_nShellCommand == CCommandLineInfo::Version) {
    Write(stdout, CCommandLineInfo::VersionText());
    return 0;
  }

  if (const QString note = cmdInfo.IgnoredFilesNote(); !note.isEmpty())
    Write(stderr, QStringLiteral("%1: %2\n").arg(program, note));

  QApplication application(argc, argv);
  CLedraApp::SetApplicationIdentity();
  CLedraApp app;
  if (!app.InitInstance(cmdInfo)) {
    app.ExitInstance();
    return CLedraApp::kExitCannotOpen;
  }
  const int status = QApplication::exec();
  const int exitStatus = app.ExitInstance();
  return status != 0 ? status : exitStatus;
}
