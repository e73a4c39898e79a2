#include "BackgroundJob.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <cerrno>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#define LEDRA_TSAN 1
#endif

namespace {

// Results travel to the GUI thread through one object that lives as long as the application.
// A thread that ends after the application is gone has no one to tell, and cleans up alone.
std::mutex g_deliveryMutex;
QObject* g_deliveryTarget = nullptr;
std::atomic<int> g_running{0};
std::atomic<int> g_failStarts{0};

QEvent::Type CallEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// A call for the GUI thread, posted as an event: Qt deletes it there, once delivered or with its
// target, so that what the call holds is let go on the GUI thread too. (A queued invokeMethod
// keeps a reference of the posting thread, which then may be the last to let go.)
class CCallEvent : public QEvent {
 public:
  explicit CCallEvent(std::function<void()> call)
      : QEvent(CallEventType()), m_call(std::move(call)) {
#ifdef LEDRA_TSAN
    // Qt is not instrumented: the hand-over through its event queue is invisible to the
    // sanitizer unless told. Told of this event only, so that receiving it orders nothing else.
    __tsan_release(this);
#endif
  }
  ~CCallEvent() override {
#ifdef LEDRA_TSAN
    __tsan_acquire(this);  // also when dropped undelivered, with its target
#endif
  }
  void Run() { m_call(); }

 private:
  std::function<void()> m_call;
};

class CDeliveryTarget : public QObject {
 public:
  using QObject::QObject;
  ~CDeliveryTarget() override {
    const std::lock_guard lock(g_deliveryMutex);
    g_deliveryTarget = nullptr;
  }
  bool event(QEvent* event) override {
    if (event->type() != CallEventType()) return QObject::event(event);
    static_cast<CCallEvent*>(event)->Run();
    return true;
  }
};

#ifdef LEDRA_TSAN
// Runs as each event is sent, before any event filter: a filter of the application reads a posted
// call before its target does. The event is not read here: the acquire is of its address, which
// only a posted call has released.
bool AcquireBeforeFilters(void** data) {
  __tsan_acquire(data[1]);
  return false;  // delivered as usual
}
#endif

void EnsureDeliveryTarget() {
  CallEventType();
#ifdef LEDRA_TSAN
  static const bool hooked =
      QInternal::registerCallback(QInternal::EventNotifyCallback, AcquireBeforeFilters);
  Q_UNUSED(hooked);
#endif
  const std::lock_guard lock(g_deliveryMutex);
  if (g_deliveryTarget == nullptr) g_deliveryTarget = new CDeliveryTarget(QCoreApplication::instance());
}

}  // namespace

struct CBackgroundJob::Token {
  unsigned generation = 0;
  bool running = false;
};

CBackgroundJob::CBackgroundJob() : m_token(std::make_shared<Token>()) {}

CBackgroundJob::~CBackgroundJob() {
  Cancel();
}

bool CBackgroundJob::Start(Work work, int* error) {
  Cancel();
  int cause = 0;
  try {
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<Apply>();
    const unsigned generation = ++m_token->generation;
    const auto post = [token = m_token, generation](Apply apply) {
      PostToGuiThread([token, generation, apply = std::move(apply)] {
        if (token->generation == generation) apply();
      });
    };
    const bool started = RunDetached(
        [work = std::move(work), cancel, result, post] {
          *result = work(Context{*cancel, post});
        },
        [token = m_token, generation, result] {
          if (token->generation != generation) return;
          token->running = false;
          if (*result) (*result)();
        },
        cause);
    if (started) {
      m_cancel = std::move(cancel);
      m_token->running = true;
      return true;
    }
  } catch (const std::bad_alloc&) {
    cause = ENOMEM;
  }
  if (error != nullptr) *error = cause;
  return false;
}

void CBackgroundJob::Cancel() {
  if (m_cancel) std::exchange(m_cancel, nullptr)->store(true);
  if (m_token->running) {
    m_token->running = false;
    ++m_token->generation;
  }
}

bool CBackgroundJob::IsRunning() const {
  return m_token->running;
}

void CBackgroundJob::FailStartsForTests(int error) {
  g_failStarts = error;
}

int CBackgroundJob::RunningCount() {
  return g_running.load();
}

void CBackgroundJob::PrepareDelivery() {
  EnsureDeliveryTarget();
}

void CBackgroundJob::PostToGuiThread(std::function<void()> call) {
  const std::lock_guard lock(g_deliveryMutex);
  if (g_deliveryTarget == nullptr) return;
  QCoreApplication::postEvent(g_deliveryTarget, new CCallEvent(std::move(call)));
}

bool CBackgroundJob::RunDetached(std::function<void()> work, std::function<void()> done,
                                 int& error) {
  EnsureDeliveryTarget();
  try {
    ++g_running;
    if (const int fail = g_failStarts.load(); fail != 0)
      throw std::system_error(fail, std::generic_category());
    std::thread([work = std::move(work), done = std::move(done)]() mutable {
      work();
      std::unique_lock lock(g_deliveryMutex);
      if (g_deliveryTarget == nullptr) {
        --g_running;
        return;
      }
      QCoreApplication::postEvent(g_deliveryTarget, new CCallEvent([done = std::move(done)] {
                                    done();
                                    // Only now is the work over for whoever waits for it.
                                    --g_running;
                                  }));
    }).detach();
    return true;
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  } catch (const std::system_error& failure) {
    error = failure.code().value() != 0 ? failure.code().value() : EAGAIN;
  }
  --g_running;
  return false;
}
