// Where each command runs, off the main loop: disk commands one at a time in
// arrival order on one thread (so writes to one file never overlap), engine
// commands side by side on a pool of their own (so a folder of designs being
// inspected runs on every core and never holds up a save). Knows nothing of
// the window: the bridge passes a `done` that carries the answer back to the
// main loop.
#pragma once

#include <functional>
#include <memory>

#include "commands.h"
#include "serial_queue.h"
#include "worker_pool.h"

namespace korvu {

class CommandLanes {
 public:
  // Called on the thread that ran the command.
  using Done = std::function<void(Result<Answer>)>;

  // `engineThreads` as for WorkerPool.
  CommandLanes(Launcher& launcher, std::function<UserFolders()> userFolders, unsigned engineThreads = 0);
  // Commands already posted finish first (a write in flight still lands).
  ~CommandLanes();

  void run(DiskCommand command, Done done);
  void run(EngineCommand command, Done done);

  // Where engine commands send their events (build progress). Set before the
  // first engine command runs; called on the worker threads.
  void setEngineEvents(EngineEvents events) { events_ = std::move(events); }

 private:
  Launcher& launcher_;
  std::function<UserFolders()> userFolders_;
  EngineEvents events_;
  std::unique_ptr<SerialQueue> disk_;
  std::unique_ptr<WorkerPool> engine_;
};

}  // namespace korvu
