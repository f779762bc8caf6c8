// The threads of update passes and version checks: detached, at the lowest
// priority. A pass takes its turn in the pass queue on the caller's thread,
// so passes run in the order they were asked for.
#include "engine/worker_threads.h"

#include <mutex>

#include "engine/update_pass.h"
#include "engine/version_check.h"
#include "os/worker_thread.h"
#include "core/records.h"

namespace {
void PassThread(void* argument) {
    PassThreadStart start = *static_cast<PassThreadStart*>(argument);
    delete static_cast<PassThreadStart*>(argument);
    RunUpdatePassInTurn(start.Kind, start.Turn);
}

void VersionCheckThread(void*) { RunVersionCheck(0); }
}  // namespace

void StartUpdateThread(PassKind kind) {
    auto* start = new PassThreadStart{kind, RequestPassTurn()};
    if (!OsStartLowPriorityThread(PassThread, start)) {
        // Nothing will run in that turn; later passes must not wait for it.
        EndPassTurn(start->Turn);
        delete start;
    }
}

void StartVersionCheckThread() {
    {
        std::lock_guard<std::recursive_mutex> lock(RecordsLock());
        if (Prefs.VersionCheck == 0) return;
    }
    OsStartLowPriorityThread(VersionCheckThread, nullptr);
}
