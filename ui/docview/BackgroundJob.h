#pragma once

#include <atomic>
#include <functional>
#include <memory>

// The one kind of background work of the document and its views (loads, tails, the integrity
// rescan, the shown rows, find, totals, export, evidence): work on a detached thread of its own,
// its result applied on the GUI thread.
//
// Threads: Start, Cancel, IsRunning and the destructor belong to the GUI thread. The work runs
// on a detached thread, checks the cancel flag it is given now and then, and returns what is to
// be done with its result on the GUI thread. Cancel raises the flag and returns at once: it
// never waits for the thread, which may sit in a read or a write of a stalled disk for as long
// as that lasts. A result reaches the GUI thread with the generation it was started in and is
// dropped when a newer Start or a Cancel came meanwhile or the job is gone. A thread that
// cannot start is a result too: Start says so, and nothing runs. The work owns what it reads
// (a snapshot, a copy), so nothing it reads changes or goes while it runs.
class CBackgroundJob {
 public:
  /// Run on the GUI thread with the result; may be empty (nothing to do).
  using Apply = std::function<void()>;
  struct Context {
    const std::atomic<bool>& cancelled;
    /// Sends a result ahead of the last one (e.g. the first match, before the count), dropped
    /// as the last one would be.
    std::function<void(Apply)> post;
  };
  using Work = std::function<Apply(const Context& context)>;

  CBackgroundJob();
  ~CBackgroundJob();  // cancels
  CBackgroundJob(const CBackgroundJob&) = delete;
  CBackgroundJob& operator=(const CBackgroundJob&) = delete;

  /// Cancels the running work, if any, then starts `work`. False, with the cause in `error`,
  /// when no thread can be started. `work` must not throw.
  bool Start(Work work, int* error = nullptr);
  void Cancel();
  /// Started and neither applied, dropped nor cancelled.
  bool IsRunning() const;

  /// Background work of every kind whose thread has not ended or whose result is still on its
  /// way to the GUI thread; tests wait for none.
  static int RunningCount();
  /// The primitive under every job: `work` on a detached thread, then `done` on the GUI thread
  /// (never, when the application has gone first). False with `error` when no thread can be
  /// started. Neither may throw. GUI thread.
  static bool RunDetached(std::function<void()> work, std::function<void()> done, int& error);
  /// For work on a thread of the caller's own (one that needs Qt's timers): PrepareDelivery on
  /// the GUI thread before that thread starts, then PostToGuiThread from it runs `call` on the
  /// GUI thread later, or never when the application has gone first. `call` must not throw.
  static void PrepareDelivery();
  static void PostToGuiThread(std::function<void()> call);
  /// For tests: from now on no thread starts, as if the system had none left (`error`, e.g.
  /// EAGAIN); 0 lets them start again.
  static void FailStartsForTests(int error);

 private:
  struct Token;
  std::shared_ptr<Token> m_token;  // GUI thread only; the thread merely carries it
  std::shared_ptr<std::atomic<bool>> m_cancel;
};
