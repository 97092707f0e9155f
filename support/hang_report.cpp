#include "support/hang_report.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/kelsarn_crash.h"
#include "support/system_info.h"
#include "support/utf8_text.h"

namespace kelsarn_health {
namespace {

enum : int { kIdle, kRequested, kWriting, kDone };

// The one outstanding request. The watchdog publishes the target and the record, then the
// state; the target's handler claims the request, fills the record and marks it done.
std::atomic<int> gState{kIdle};
std::atomic<pid_t> gTarget{0};
std::atomic<ThreadSample*> gRecord{nullptr};
std::atomic<int> gSampleSignal{0};
pid_t gPid = 0;

// Reading memory through the kernel turns a bad pointer into an error instead of a fault. When
// process_vm_readv is not allowed (some sandboxes), a pipe does the same job.
std::atomic<bool> gUseVmRead{true};
int gProbePipe[2] = {-1, -1};

bool ReadWord(std::uint64_t address, std::uint64_t* out) {
  if (gUseVmRead.load(std::memory_order_relaxed)) {
    iovec local{out, sizeof *out};
    iovec remote{reinterpret_cast<void*>(address), sizeof *out};
    return ::process_vm_readv(gPid, &local, 1, &remote, 1, 0) == sizeof *out;
  }
  if (gProbePipe[1] < 0) return false;
  if (::write(gProbePipe[1], reinterpret_cast<const void*>(address), sizeof *out) != sizeof *out)
    return false;
  return ::read(gProbePipe[0], out, sizeof *out) == sizeof *out;
}

// Frames live above the stack pointer on the same stack; a frame pointer far from it is a
// register used for something else.
constexpr std::uint64_t kMaxStackSpan = std::uint64_t{256} << 20;

void WalkStack(const ucontext_t* context, ThreadSample* record) {
  std::uint64_t ip = 0, sp = 0, fp = 0, leaf = 0;
#if defined(__x86_64__)
  ip = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
  sp = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RSP]);
  fp = static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RBP]);
  // A function that built no frame yet has its return address at the stack pointer.
  if ((sp & 7) != 0 || !ReadWord(sp, &leaf)) leaf = 0;
#elif defined(__aarch64__)
  ip = context->uc_mcontext.pc;
  sp = context->uc_mcontext.sp;
  fp = context->uc_mcontext.regs[29];
  leaf = context->uc_mcontext.regs[30];
#else
  (void)context;
  record->frameCount = 0;
  return;
#endif
  int n = 0;
  if (ip != 0) record->frames[n++] = ip;
  if (leaf != 0 && n < kMaxSampledFrames) record->frames[n++] = leaf;
  bool firstLink = true;
  while (n < kMaxSampledFrames && fp != 0 && (fp & 7) == 0 && fp >= sp && fp - sp < kMaxStackSpan) {
    std::uint64_t savedFp = 0, returnAddress = 0;
    if (!ReadWord(fp, &savedFp) || !ReadWord(fp + 8, &returnAddress)) break;
    if (returnAddress == 0) break;
    if (!(firstLink && leaf != 0 && returnAddress == leaf)) record->frames[n++] = returnAddress;
    firstLink = false;
    if (savedFp <= fp) break;
    fp = savedFp;
  }
  record->frameCount = n;
}

// The unwinder reads the stack with plain loads; should a damaged stack make it fault, the crash
// handler jumps back here and the frame-pointer walk, which cannot fault, is used instead.
sigjmp_buf gUnwindEscape;
std::atomic<pid_t> gUnwinding{0};

void EscapeFromUnwinder(int) {
  if (gUnwinding.load() == static_cast<pid_t>(::syscall(SYS_gettid))) siglongjmp(gUnwindEscape, 1);
}

std::uint64_t InterruptedIp(const ucontext_t* context) {
#if defined(__x86_64__)
  return static_cast<std::uint64_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return context->uc_mcontext.pc;
#else
  (void)context;
  return 0;
#endif
}

// The call stack from the interrupted instruction on, through the unwind tables, so that library
// functions built without frame pointers are passed through. False when the interrupted
// instruction is not found among the unwinder's frames, or the unwinder faulted.
bool UnwindStack(const ucontext_t* context, ThreadSample* record, pid_t self) {
  const std::uint64_t ip = InterruptedIp(context);
  if (ip == 0) return false;
  constexpr int kHandlerFrames = 8;
  void* frames[kMaxSampledFrames + kHandlerFrames];
  int count = 0;
  gUnwinding.store(self);
  if (sigsetjmp(gUnwindEscape, 1) == 0) count = ::backtrace(frames, std::size(frames));
  gUnwinding.store(0);
  for (int i = 0; i < count && i <= kHandlerFrames; ++i) {
    if (reinterpret_cast<std::uint64_t>(frames[i]) != ip) continue;
    int n = 0;
    for (int j = i; j < count && n < kMaxSampledFrames; ++j)
      record->frames[n++] = reinterpret_cast<std::uint64_t>(frames[j]);
    record->frameCount = n;
    return true;
  }
  return false;
}

void OnSampleSignal(int, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  // Only our own watchdog's requests, and only the one meant for this thread.
  if (info && info->si_code == SI_TKILL && info->si_pid == gPid &&
      gTarget.load(std::memory_order_acquire) == static_cast<pid_t>(::syscall(SYS_gettid))) {
    int expected = kRequested;
    if (gState.compare_exchange_strong(expected, kWriting, std::memory_order_acq_rel)) {
      const auto* interrupted = static_cast<const ucontext_t*>(context);
      if (ThreadSample* record = gRecord.load(std::memory_order_acquire)) {
        if (!UnwindStack(interrupted, record, static_cast<pid_t>(::syscall(SYS_gettid))))
          WalkStack(interrupted, record);
      }
      expected = kWriting;
      gState.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel);
    }
  }
  errno = savedErrno;
}

bool ProbeVmRead() {
  std::uint64_t source = 0x5157454c4d4f5241u, copy = 0;
  iovec local{&copy, sizeof copy};
  iovec remote{&source, sizeof source};
  return ::process_vm_readv(gPid, &local, 1, &remote, 1, 0) == sizeof copy && copy == source;
}

void CopyName(const std::string& name, char (&out)[48]) {
  const std::string cut = kelsarn_text::CutUtf8(name, sizeof out - 1);
  std::memcpy(out, cut.data(), cut.size());
  out[cut.size()] = '\0';
}

std::string Demangled(const char* symbol) {
  int status = 0;
  char* plain = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  std::string result = (status == 0 && plain) ? plain : symbol;
  std::free(plain);
  return result;
}

}  // namespace

bool InstallStackSampler() {
  if (gSampleSignal.load() != 0) return true;
  gPid = ::getpid();
  // The first unwind loads the unwinder; done here so the handler never allocates for it.
  void* warmUp[4];
  ::backtrace(warmUp, 4);
  kelsarn_crash::SetFaultEscape(EscapeFromUnwinder);
  if (!ProbeVmRead()) {
    gUseVmRead.store(false);
    if (gProbePipe[0] < 0 && ::pipe2(gProbePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  }
  // A real-time signal of its own, above those the C library keeps for itself.
  const int signal = SIGRTMIN + 4;
  if (signal > SIGRTMAX) return false;
  struct sigaction action {};
  action.sa_sigaction = OnSampleSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  if (::sigaction(signal, &action, nullptr) != 0) return false;
  gSampleSignal.store(signal);
  return true;
}

void TakeLook(HangLook& look, pid_t mainThread, std::chrono::milliseconds waitPerThread) {
  look.threadCount = 0;
  const pid_t self = kelsarn_system::CurrentThreadId();
  const int signal = gSampleSignal.load();
  for (const pid_t tid : kelsarn_system::ProcessThreadIds()) {
    if (look.threadCount == kMaxSampledThreads) break;
    if (tid == self) continue;
    ThreadSample& record = look.threads[look.threadCount];
    record.isMain = tid == mainThread;
    record.frameCount = 0;
    CopyName(kelsarn_system::ThreadName(tid), record.name);
    if (signal == 0 || kelsarn_system::ThreadBlocksSignal(tid, signal)) {
      ++look.threadCount;
      continue;
    }

    gRecord.store(&record, std::memory_order_release);
    gTarget.store(tid, std::memory_order_release);
    gState.store(kRequested, std::memory_order_release);
    if (::syscall(SYS_tgkill, gPid, tid, signal) != 0) {
      gState.store(kIdle);  // the thread has ended: not listed
      continue;
    }
    const auto deadline = std::chrono::steady_clock::now() + waitPerThread;
    while (gState.load(std::memory_order_acquire) != kDone &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    int expected = kRequested;
    if (gState.compare_exchange_strong(expected, kIdle)) {
      record.frameCount = 0;  // no answer in time: listed without frames
    } else {
      // The handler is walking; that is a bounded number of reads.
      const auto grace = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (gState.load(std::memory_order_acquire) == kWriting &&
             std::chrono::steady_clock::now() < grace)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    gTarget.store(0, std::memory_order_release);
    gState.store(kIdle, std::memory_order_release);
    ++look.threadCount;
  }
}

std::string DescribeFrame(int index, std::uint64_t address, bool isReturnAddress) {
  char line[1024];
  Dl_info info{};
  const std::uint64_t probe = isReturnAddress && address > 0 ? address - 1 : address;
  if (::dladdr(reinterpret_cast<void*>(probe), &info) != 0 && info.dli_fname &&
      info.dli_fname[0] != '\0') {
    const char* image = std::strrchr(info.dli_fname, '/');
    image = image ? image + 1 : info.dli_fname;
    const std::uint64_t offset = address - reinterpret_cast<std::uint64_t>(info.dli_fbase);
    const std::string symbol = info.dli_sname ? Demangled(info.dli_sname) : std::string("?");
    std::snprintf(line, sizeof line, "  %2d 0x%016llx %s + 0x%llx  %s\n", index,
                  static_cast<unsigned long long>(address), image,
                  static_cast<unsigned long long>(offset), symbol.c_str());
  } else {
    std::snprintf(line, sizeof line, "  %2d 0x%016llx ?\n", index,
                  static_cast<unsigned long long>(address));
  }
  return line;
}

std::string FormatHangReport(const std::string& header, double ageSeconds, const HangLook* looks,
                             int lookCount) {
  std::string text = header;
  char line[128];
  std::snprintf(line, sizeof line, "The app has not answered for %.0f s.\n\n", ageSeconds);
  text += line;
  for (int l = 0; l < lookCount; ++l) {
    std::snprintf(line, sizeof line, "===== look %d of %d =====\n\n", l + 1, lookCount);
    text += line;
    for (int i = 0; i < looks[l].threadCount; ++i) {
      const ThreadSample& thread = looks[l].threads[i];
      std::snprintf(line, sizeof line, "Thread %d%s%s", i, thread.isMain ? " (main)" : "",
                    thread.name[0] ? " " : "");
      text += line;
      text += thread.name;
      text += '\n';
      for (int m = 0; m < thread.frameCount; ++m) text += DescribeFrame(m, thread.frames[m], m > 0);
      text += '\n';
    }
  }
  return text;
}

}  // namespace kelsarn_health
